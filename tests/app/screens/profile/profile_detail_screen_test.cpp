#include "app/screens/profile/profile_detail_screen.h"

#include "tests/app/providers/identity_fixture.h"

#include <QSignalSpy>

namespace zorvan {
namespace {

class ConnectionsListTest : public test::IdentityFixture
{};

TEST_F(ConnectionsListTest, RebuildsKeepTheirStreams)
{
    const LocalProfile profile = addLocalProfile("local-a");
    link(profile.id, jellyfinConnection("srv-1", "http://127.0.0.1:9"));
    ConnectionsListState list(profile.id, context().profileConnectionRegistry(), context().plexHomeService(),
                              context().connectionRegistry());
    QSignalSpy changed(&list, &ConnectionsListState::changed);
    list.didChangeDependencies();
    list.didChangeDependencies(); // built again
    for (int i = 0; i < 50 && changed.count() < 3; ++i)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 3) << "one first delivery per source";
    ASSERT_EQ(list.links().size(), 1u);
    EXPECT_EQ(list.connections().size(), 1u);

    link(profile.id, jellyfinConnection("srv-2", "http://127.0.0.1:9"));
    ASSERT_TRUE(changed.wait(5000));
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(list.links().size(), 2u);
    EXPECT_EQ(list.connections().size(), 2u);
}

} // namespace
} // namespace zorvan
