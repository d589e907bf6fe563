#include "app/screens/profile/profile_detail_screen.h"

#include "tests/app/providers/identity_fixture.h"

#include <QSignalSpy>
#include <QTest>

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
    while (changed.count() < 3 && changed.wait(5000)) {}
    for (int i = 0; i < 10; ++i)
        QCoreApplication::processEvents();
    EXPECT_EQ(changed.count(), 3) << "one first delivery per source";
    ASSERT_EQ(list.links().size(), 1u);
    EXPECT_EQ(list.connections().size(), 1u);

    link(profile.id, jellyfinConnection("srv-2", "http://127.0.0.1:9"));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list.links().size() == 2 && list.connections().size() == 2; }, 5000))
            << list.links().size() << " links, " << list.connections().size() << " connections";
}

} // namespace
} // namespace zorvan
