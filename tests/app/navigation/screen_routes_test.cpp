#include "app/navigation/screen_routes.h"

#include "app/composition/context/app_context.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"
#include "tests/support/text.h"

#include <QQuickItem>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::q;
using zorvan::test::runTask;

namespace {

struct ScreenRoutesOpened
{
    // Static because the openers are free functions that have no access to the fixture.
    inline static QStringList pages;
};

QCoro::Task<QVariant> screenRoutesPersonPage(AppContext &, QQuickItem *from, ActorMediaRequest request)
{
    ScreenRoutesOpened::pages << request.actorName + (from ? q(" over a page") : q(""));
    co_return QVariant(true);
}

QCoro::Task<QVariant> screenRoutesNumberPage(AppContext &, QQuickItem *, int number)
{
    ScreenRoutesOpened::pages << QString::number(number);
    // Doubling ties the result to the argument: 21 goes in and 42 must come out of open().
    co_return QVariant(number * 2);
}

class ScreenRoutesTest : public ::testing::Test
{
protected:
    void SetUp() override { ScreenRoutesOpened::pages.clear(); }

    zorvan::test::TempDataRoot root;
    AppContext app{root.paths()};
    ScreenRoutes routes;
};

} // namespace

TEST_F(ScreenRoutesTest, OpensTheRegisteredPageWithItsArgumentAndPassesItsResultOn)
{
    routes.add<ActorMediaRequest>(screen_route::actorMedia, &screenRoutesPersonPage);
    routes.add<int>(q("number"), &screenRoutesNumberPage);
    QQuickItem from;

    EXPECT_EQ(runTask(routes.open(screen_route::actorMedia, app, &from, ActorMediaRequest{.actorName = q("Ada")})),
              QVariant(true));
    EXPECT_EQ(runTask(routes.open(q("number"), app, nullptr, 21)), QVariant(42));
    EXPECT_EQ(ScreenRoutesOpened::pages, (QStringList{q("Ada over a page"), q("21")}));
    EXPECT_TRUE(routes.contains(screen_route::actorMedia));
    EXPECT_FALSE(routes.contains(screen_route::playlistDetail));
}

TEST_F(ScreenRoutesTest, AnUnknownNameAWrongArgumentOrNoApplicationFailsWithoutOpening)
{
    routes.add<int>(q("number"), &screenRoutesNumberPage);
    QQuickItem outsideAnyWindow;

    EXPECT_THROW(runTask(routes.open(screen_route::collectionDetail, app, nullptr, 1)), StateError);
    // The argument has to have the type given to add(); a string for an int route throws instead
    // of being converted.
    EXPECT_THROW(runTask(routes.open(q("number"), app, nullptr, q("not a number"))), StateError);
    // An item of no QML engine belongs to no application's table.
    EXPECT_EQ(screenRoutesOf(&outsideAnyWindow), nullptr);
    EXPECT_THROW(runTask(openScreenRoute(q("number"), app, &outsideAnyWindow, 1)), StateError);
    EXPECT_TRUE(ScreenRoutesOpened::pages.isEmpty());
}
