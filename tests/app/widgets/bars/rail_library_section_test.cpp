/*
 * Feeds RailLibrarySection::build with small library lists and checks the rows, focus order and
 * valid keys it returns. The fixture holds the input and the set of collapsed groups; a test
 * changes them, builds again and reads the new section. The collapsed set is shared state that
 * build both reads and edits, so the order of builds within a test matters. Rows are compared by
 * key, such as library:visible:a:1, which gives the kind, the visible or hidden part, the server
 * and the library id.
 */
#include "app/widgets/bars/rail_library_section.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

// Without a server, serverId stays empty and the row key drops that part: id "4" gives
// library:visible:4.
MediaLibrary railLibrary(const QString &id, const QString &name, std::optional<QString> server = std::nullopt)
{
    MediaLibrary l;
    l.id = id;
    l.name = name;
    l.serverId = server;
    if (server)
        l.serverName = QStringLiteral("Server ") + *server;
    return l;
}

QStringList navRowKeys(const QList<LibraryNavRow> &rows)
{
    QStringList result;
    for (const LibraryNavRow &row : rows)
        result.append(row.key());
    return result;
}

class RailLibrarySectionTest : public ::testing::Test
{
protected:
    // Passes the fixture's own collapsed set, which build may shrink; the returned section is a
    // separate value, so tests must build again to see a change.
    RailLibrarySection build() { return RailLibrarySection::build(input, collapsed); }

    RailLibrarySectionInput input;
    QSet<QString> collapsed;
};

TEST_F(RailLibrarySectionTest, OneServerNeverGroups)
{
    input.libraries = {railLibrary("1", "Movies", "a"), railLibrary("2", "Shows", "a")};
    const RailLibrarySection section = build();
    EXPECT_FALSE(section.grouped);
    EXPECT_EQ(navRowKeys(section.visibleRows), (QStringList{"library:visible:a:1", "library:visible:a:2"}));
    EXPECT_EQ(section.focusOrder, navRowKeys(section.visibleRows));
}

TEST_F(RailLibrarySectionTest, UngroupedNamesShowTheirServerOnlyWhenRepeated)
{
    input.groupByServer = false;
    // The name decides, not the server: "Movies" occurs twice and needs its server, while "Music"
    // occurs once and does not, though server b has two libraries.
    input.libraries = {railLibrary("1", "Movies", "a"), railLibrary("2", "Movies", "b"),
                       railLibrary("3", "Music", "b")};
    const RailLibrarySection section = build();
    ASSERT_EQ(section.visibleRows.size(), 3);
    EXPECT_TRUE(section.visibleRows[0].showServerName);
    EXPECT_TRUE(section.visibleRows[1].showServerName);
    EXPECT_FALSE(section.visibleRows[2].showServerName);
}

TEST_F(RailLibrarySectionTest, GroupsByServerWithCollapsibleHeaders)
{
    // Library 3 of server a stands after one of server b, so grouping has to move it up beside
    // library 1.
    input.libraries = {railLibrary("1", "Movies", "a"), railLibrary("2", "Shows", "b"), railLibrary("3", "Music", "a"),
                       railLibrary("4", "Local")};
    RailLibrarySection section = build();
    ASSERT_TRUE(section.grouped);
    // Groups in order of first appearance; the group without a server has no header.
    EXPECT_EQ(navRowKeys(section.visibleRows),
              (QStringList{"serverHeader:visible:a", "library:visible:a:1", "library:visible:a:3",
                           "serverHeader:visible:b", "library:visible:b:2", "library:visible:4"}));
    EXPECT_EQ(section.visibleRows[0].serverName, QStringLiteral("Server a"));

    // A collapsed group keeps its header (focusable) and loses its rows.
    collapsed.insert(QStringLiteral("visible:a"));
    section = build();
    EXPECT_EQ(section.focusOrder,
              (QStringList{"serverHeader:visible:a", "serverHeader:visible:b", "library:visible:b:2",
                           "library:visible:4"}));
    EXPECT_TRUE(section.validKeys.contains("serverHeader:visible:a"));

    // Grouping off and on again opens it.
    input.groupByServer = false;
    // The result is dropped on purpose: this build is run for its effect on the collapsed set.
    build();
    EXPECT_TRUE(collapsed.isEmpty());
    input.groupByServer = true;
    // Two headers plus four libraries make six rows.
    EXPECT_EQ(build().visibleRows.size(), 6);
}

TEST_F(RailLibrarySectionTest, CollapsedGroupsArePrunedWithTheirLastLibrary)
{
    input.libraries = {railLibrary("1", "Movies", "a"), railLibrary("2", "Shows", "b"), railLibrary("3", "Kids", "c")};
    collapsed = {QStringLiteral("visible:a"), QStringLiteral("visible:c"), QStringLiteral("hidden:b")};
    // Server c loses its last library, so visible:c goes. Server b has no hidden library, so
    // hidden:b goes too. Servers a and b remain, which keeps grouping on and visible:a in place.
    input.libraries.removeLast();
    build();
    EXPECT_EQ(collapsed, QSet<QString>{QStringLiteral("visible:a")});
}

TEST_F(RailLibrarySectionTest, HiddenLibraries)
{
    input.libraries = {railLibrary("1", "Movies", "a"), railLibrary("2", "Shows", "a")};
    // Hidden keys are server and library id alone, without the library:visible: prefix of the row
    // keys.
    input.hiddenKeys = {QStringLiteral("a:1"), QStringLiteral("a:2")};
    RailLibrarySection section = build();
    // Everything hidden: rows (the hidden header), not the empty text.
    EXPECT_EQ(section.body, RailLibrarySection::Body::rows);
    EXPECT_TRUE(section.visibleRows.isEmpty());
    // The count covers hidden libraries even while their rows are folded away.
    EXPECT_EQ(section.hiddenCount, 2);
    EXPECT_TRUE(section.hiddenRows.isEmpty());
    EXPECT_EQ(section.focusOrder, QStringList{"hiddenLibraries"});
    EXPECT_FALSE(section.validKeys.contains("library:hidden:a:1"));

    input.hiddenExpanded = true;
    section = build();
    // Both hidden libraries share one server, so no server header appears between them.
    EXPECT_EQ(section.focusOrder, (QStringList{"hiddenLibraries", "library:hidden:a:1", "library:hidden:a:2"}));
    EXPECT_TRUE(section.validKeys.contains("library:hidden:a:1"));
}

TEST_F(RailLibrarySectionTest, BodyAndClosedSection)
{
    struct Case
    {
        const char *name;
        bool loading;
        bool hasLibraries;
        RailLibrarySection::Body body;
    };
    const Case cases[] = {
            {"loading shows only the spinner", true, true, RailLibrarySection::Body::spinner},
            {"no libraries", false, false, RailLibrarySection::Body::empty},
            {"rows", false, true, RailLibrarySection::Body::rows},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        input.loading = c.loading;
        input.libraries = c.hasLibraries ? QList<MediaLibrary>{railLibrary("1", "Movies", "a")} : QList<MediaLibrary>{};
        // In the last case this hides the one library there is, and the body must still be rows.
        input.hiddenKeys = {QStringLiteral("a:1")};
        EXPECT_EQ(build().body, c.body);
    }

    // A closed section contributes no focus order but its visible rows keep their nodes.
    input.loading = false;
    // With the key left in place the library would count as hidden, and the visible key checked
    // below would be absent.
    input.hiddenKeys.clear();
    input.sectionExpanded = false;
    const RailLibrarySection closed = build();
    EXPECT_TRUE(closed.focusOrder.isEmpty());
    EXPECT_TRUE(closed.validKeys.contains("library:visible:a:1"));
}

} // namespace
} // namespace zorvan
