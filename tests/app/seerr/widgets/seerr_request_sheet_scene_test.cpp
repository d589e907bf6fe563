// The request sheet as QML draws it at 1280 x 720 over the loopback Seerr API,
// walked with the keys. With ZORVAN_SCENE_SHOTS set to a folder, the scenes
// are saved there as PNG files to be looked at.
#include "app/catalog/services/seerr_catalog_source.h"
#include "app/i18n/translation_provider.h"
#include "app/i18n/translations.h"
#include "app/seerr/services/seerr_auth_service.h"
#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_environment.h"
#include "app/seerr/widgets/seerr_request_sheet.h"
#include "app/theme/app_fonts.h"
#include "app/utils/material_icons.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_seerr_api.h"

#include <QDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::FakeSeerrApi;

// Shows the sheet over a home page in a real window and drives it mostly by key presses, so drawn
// texts and focus order are checked along with the state. SetUp loads the home page; openSeries
// then wires auth service, client and catalog source to the loopback server and starts the
// coroutine that shows the sheet, and settleUntil runs frames until an awaited state is there.
// `closed` turns true when that coroutine ends. Teardown goes the other way round: page, source,
// client.
class SeerrRequestSheetScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        registerIconFonts();
        registerAppFonts();
        QmlSingletons::provide(engine, translations);
        // The autofocus button gives the home page a focusable element before a sheet is opened
        // over it.
        loadHome(R"(
import QtQuick
import Zorvan
Item {
    width: 1280; height: 720
    FocusableWrapper { objectName: "homeButton"; width: 80; height: 40; autofocus: true }
}
)");
        // Window, navigator and the root item of the home page are given the same size by hand, so
        // positions are those of a 1280 x 720 screen.
        window.resize(1280, 720);
        navigator->setSize(QSizeF(1280, 720));
        frame(2);
        // The keys drive the sheet: keyboard mode, as after any key press.
        press(Qt::Key_Down);
        settle();
    }
    void TearDown() override
    {
        // The page goes before the state it draws.
        UiScene::TearDown();
        // The source was built from `*client`, so it goes first; the client is disposed while the
        // auth service and the fake server, members declared before it, still exist.
        source.reset();
        if (client)
            client->dispose();
    }
    const i18n::Translations &texts() const { return locale.currentTranslations(); }
    void settle(int rounds = 10)
    {
        // Events and frames alternate because each can cause the other: an event changes a
        // property that a frame must lay out, and a frame may queue new events.
        for (int i = 0; i < rounds; ++i) {
            test::drainEvents();
            frame();
        }
    }
    // Runs the scene until `done` holds (answers of the loopback server included).
    template <typename Pred>
    bool settleUntil(Pred &&done)
    {
        // A frame is drawn before each check, so the scene moves on while the answer is awaited.
        // The result is that of the wait, not of the settling after it, so callers assert on it.
        const bool ok = test::spinUntil([&] {
            frame();
            return done();
        });
        settle();
        return ok;
    }
    void shoot(const char *name)
    {
        const QString folder = qEnvironmentVariable("ZORVAN_SCENE_SHOTS");
        if (folder.isEmpty())
            return;
        // This waits in real time, so that animations can run on before the grab; runs without the
        // variable return above and don't pay for it.
        QTest::qWait(400);
        settle(3);
        window.grabWindow().save(QDir(folder).filePath(QString::fromLatin1(name) + u".png"_s));
    }
    static QStringList visibleTexts(QQuickItem *item)
    {
        // Walks depth first, a parent's text before its children's. A hidden item ends its branch,
        // but a fully transparent one is still listed, since opacity doesn't affect isVisible().
        // Repeated texts are kept, so a caller can count them.
        QStringList found;
        if (!item || !item->isVisible())
            return found;
        const QVariant text = item->property("text");
        if (text.typeId() == QMetaType::QString && !text.toString().isEmpty())
            found << text.toString();
        for (QQuickItem *child : item->childItems())
            found << visibleTexts(child);
        return found;
    }

    void openSeries(Json details)
    {
        details["id"] = 1399;
        // A test with its own answer for the POST scripts it before this call and sets `refusing`,
        // or the 201 would be scripted after it.
        if (!refusing)
            api.answer("POST", u"/request"_s, FakeSeerrApi::jsonAnswer({{"id", 900}, {"status", 1}}, 201));
        api.answer("GET", u"/tv/1399"_s, FakeSeerrApi::jsonAnswer(details));
        auth = std::make_unique<SeerrAuthService>(
                SeerrEnvironment{.makeTransport = api.transports(),
                                 .clock = &clock,
                                 .texts = [this]() -> const i18n::Translations & { return texts(); },
                                 .languageCode = [] { return u"en"_s; },
                                 .reauths = std::make_shared<SeerrReauthCoalescer>()});
        SeerrSession session = api.session();
        session.permissions = SeerrPermission::REQUEST;
        client = std::make_unique<SeerrClient>(
                session, *auth,
                SeerrClientCallbacks{
                        .onInvalidated = [] {},
                        .onSessionUpdated = [](const SeerrSession &) {},
                        .plexTokenSupplier = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
        source = std::make_unique<SeerrCatalogSource>(*client);
        // The task stays suspended while the sheet is open, so it is kept in a member that
        // outlives this function.
        showing = test::markDone(
                showSeerrRequestSheet(home, texts(), MediaKind::show, *source, u"Northern Lights"_s, 1399), &closed);
        // This only runs the scene for a while; the details may still be on their way, so tests
        // wait for ready() next.
        settle();
    }
    // The state of the page on screen.
    SeerrRequestSheet *sheet() const
    {
        // Looked up afresh on each call, since the page comes and goes; null when there is no page
        // or its `sheet` property holds something else.
        QQuickItem *page = item("seerrRequestSheet");
        return page ? qobject_cast<SeerrRequestSheet *>(page->property("sheet").value<QObject *>()) : nullptr;
    }
    bool ready() const { return sheet() && sheet()->viewState() == SeerrRequestSheet::ViewState::ready; }

    i18n::TranslationProvider translations{locale};
    FakeSeerrApi api;
    std::unique_ptr<SeerrAuthService> auth;
    std::unique_ptr<SeerrClient> client;
    std::unique_ptr<SeerrCatalogSource> source;
    std::optional<QCoro::Task<void>> showing;
    // The server refuses requests (a test scripts the refusal).
    bool refusing = false;
    bool closed = false;
};

Json seasonOf(qint64 number, qint64 episodes)
{
    return {{"seasonNumber", number}, {"episodeCount", episodes}};
}

TEST_F(SeerrRequestSheetScene, DownFromTheLastRequestableSeasonReachesRequest)
{
    // Seasons 1 and 2 have status 5 and show as available; season 3 has no status entry, so it is
    // the only one left to request. Season 0 is listed with two episodes to prove that it is left
    // out.
    openSeries({{"name", "Northern Lights"},
                {"seasons", {seasonOf(0, 2), seasonOf(1, 10), seasonOf(2, 1), seasonOf(3, 8)}},
                {"mediaInfo",
                 {{"status", 4},
                  {"seasons",
                   {{{"seasonNumber", 1}, {"status", 5}, {"status4k", 1}},
                    {{"seasonNumber", 2}, {"status", 5}, {"status4k", 1}}}}}}});
    ASSERT_TRUE(settleUntil([this] { return ready(); }));
    QQuickItem *page = item("seerrRequestSheet");
    ASSERT_TRUE(page);
    const QStringList shown = visibleTexts(page);
    for (const QString &text : {u"Request"_s, u"Northern Lights"_s, u"Seasons"_s, u"All seasons"_s, u"Season 1"_s,
                                u"10 episodes"_s, u"Season 2"_s, u"1 episode"_s, u"Available"_s, u"Season 3"_s})
        EXPECT_TRUE(shown.contains(text)) << text.toStdString() << " in " << shown.join(u" | ").toStdString();
    EXPECT_EQ(shown.count(u"Available"_s), 2) << "a chip on seasons 1 and 2";
    EXPECT_FALSE(shown.contains(u"Season 0"_s));
    EXPECT_EQ(focusedName(), u"seerr_all_seasons"_s);
    shoot("seerr_request_sheet_opened");

    // Return on "All seasons" ticks what can be requested, here season 3 alone.
    press(Qt::Key_Return);
    settle();
    EXPECT_EQ(sheet()->selectedSeasons(), QList<qint64>{3});
    press(Qt::Key_Down);
    settle();
    EXPECT_EQ(focusedName(), u"seerr_season_3"_s) << "the available seasons take no focus";
    // The drawn focus and the focus manager's own idea of it are checked separately, as the two
    // must agree.
    EXPECT_EQ(manager->primaryFocus()->debugLabel(), u"seerr_season_3"_s);
    shoot("seerr_request_sheet_season_3");
    press(Qt::Key_Down);
    settle();
    EXPECT_EQ(focusedName(), u"seerr_request_submit"_s);
    EXPECT_EQ(manager->primaryFocus()->debugLabel(), u"seerr_request_submit"_s);

    press(Qt::Key_Return);
    ASSERT_TRUE(settleUntil([this] { return closed; }));
    ASSERT_EQ(api.requestsTo(u"/request"_s).size(), 1);
    // Comparing the dumped text also pins the key order and shows that no further keys, such as a
    // server or profile, were sent.
    EXPECT_EQ(parseJson(api.requestsTo(u"/request"_s).first().body).dump(),
              R"({"mediaType":"tv","mediaId":1399,"seasons":[3],"is4k":false})");
}

TEST_F(SeerrRequestSheetScene, ARefusalShowsTheServersMessageAboveTheButton)
{
    refusing = true;
    api.answer("POST", u"/request"_s, FakeSeerrApi::jsonAnswer({{"message", "Quota exceeded."}}, 400));
    openSeries({{"seasons", {seasonOf(1, 4)}}});
    ASSERT_TRUE(settleUntil([this] { return ready(); }));
    sheet()->setAllSeasons(true);
    settle();
    sheet()->submit();
    ASSERT_TRUE(settleUntil([this] { return !sheet()->errorText().isEmpty(); }));
    QQuickItem *error = item("seerrRequestError");
    ASSERT_TRUE(error);
    EXPECT_TRUE(error->isVisible());
    EXPECT_EQ(error->property("text").toString(), u"Quota exceeded."_s);
    QQuickItem *button = item("seerr_request_submit");
    ASSERT_TRUE(button);
    // Both points are mapped to the scene because the items may have different parents; y grows
    // downwards, so the greater value is the lower item.
    EXPECT_GT(button->mapToScene({0, 0}).y(), error->mapToScene({0, 0}).y()) << "the line stands above the button";
    EXPECT_FALSE(closed);
    shoot("seerr_request_sheet_refused");
}

} // namespace
} // namespace zorvan
