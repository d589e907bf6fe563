/*
 * Checks how a list of libraries becomes picker rows (grouped under server headers, flat with
 * server names, or plain when one server is involved) and when the quick picker shows its spinner,
 * its empty message or its rows. One helper builds libraries with the few fields these cases need.
 * Another renders the returned variant maps as short strings, so a whole list, its order included,
 * is compared in one expectation.
 */
#include "app/screens/libraries/library_server_label.h"
#include "app/utils/library_grouping.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

// Server id and server name are separate optionals, so a case can build a library with no server
// at all, or one with an id and no name, which the fallback checks need.
MediaLibrary labelledLibrary(const QString &id, std::optional<QString> server, std::optional<QString> serverName = {})
{
    MediaLibrary out;
    out.id = id;
    out.name = u"Library "_s + id;
    out.kind = MediaKind::movie;
    out.serverId = std::move(server);
    out.serverName = std::move(serverName);
    return out;
}

// "header:<name>" or "row:<name>[ @ <server>]" per entry.
QStringList describe(const QVariantList &entries)
{
    QStringList out;
    for (const QVariant &value : entries) {
        const QVariantMap entry = value.toMap();
        if (entry[u"kind"_s].toInt() == int(LibraryQuickPickerState::EntryKind::header)) {
            out.append(u"header:"_s + entry[u"serverName"_s].toString());
            continue;
        }
        QString row = u"row:"_s + entry[u"name"_s].toString();
        // A missing serverName and an empty one read the same here, since an invalid QVariant
        // converts to an empty string.
        if (!entry[u"serverName"_s].toString().isEmpty())
            row += u" @ "_s + entry[u"serverName"_s].toString();
        // The mark goes last, after any server name, and a row without it proves that the row is
        // not selected.
        if (entry[u"selected"_s].toBool())
            row += u" *"_s;
        out.append(row);
    }
    return out;
}

TEST(LibraryServerEntries, GroupsByServerInFirstAppearanceOrder)
{
    const QList<MediaLibrary> libraries = {
            labelledLibrary(u"1"_s, u"b"_s, u"Beta"_s),
            labelledLibrary(u"2"_s, u"a"_s, u"Alpha"_s),
            labelledLibrary(u"3"_s, std::nullopt),
            labelledLibrary(u"4"_s, u"b"_s, u"Beta"_s),
    };
    EXPECT_TRUE(librariesSpanMultipleServers(libraries));
    // Library 4 joins the group that library 1 opened. The library without a server gets the empty
    // key, last here because it appears third.
    EXPECT_EQ(groupLibrariesByFirstAppearance(libraries).orderedKeys, (QStringList{u"b"_s, u"a"_s, u""_s}));

    // The selected key is server id, colon, library id, so "a:2" marks library 2 of server a.
    EXPECT_EQ(describe(libraryListEntries(libraries, true, u"a:2"_s)),
              (QStringList{u"header:Beta"_s, u"row:Library 1"_s, u"row:Library 4"_s, u"header:Alpha"_s,
                           u"row:Library 2 *"_s, u"row:Library 3"_s}));
    // Grouping off: a flat list naming each library's server.
    EXPECT_EQ(describe(libraryListEntries(libraries, false, {})),
              (QStringList{u"row:Library 1 @ Beta"_s, u"row:Library 2 @ Alpha"_s, u"row:Library 3"_s,
                           u"row:Library 4 @ Beta"_s}));
    // One server: neither headers nor names.
    const QList<MediaLibrary> one = {labelledLibrary(u"1"_s, u"a"_s, u"Alpha"_s),
                                     labelledLibrary(u"2"_s, u"a"_s, u"Alpha"_s),
                                     labelledLibrary(u"3"_s, std::nullopt)};
    // Having no server does not count as a second one: servers a, a and none still make one, so
    // asking for grouping adds no header.
    EXPECT_FALSE(librariesSpanMultipleServers(one));
    EXPECT_EQ(describe(libraryListEntries(one, true, {})),
              (QStringList{u"row:Library 1"_s, u"row:Library 2"_s, u"row:Library 3"_s}));
}

TEST(LibraryServerEntries, HeaderFallsBackToTheGroupKeyAndLabelsNeedAName)
{
    const QList<MediaLibrary> libraries = {labelledLibrary(u"1"_s, u"srv1"_s),
                                           labelledLibrary(u"2"_s, u"srv2"_s, u"Two"_s)};
    EXPECT_EQ(describe(libraryListEntries(libraries, true, {})),
              (QStringList{u"header:srv1"_s, u"row:Library 1"_s, u"header:Two"_s, u"row:Library 2"_s}));
    // No name and an empty name both give no label unless a fallback is passed.
    EXPECT_FALSE(libraryServerLabelName(labelledLibrary(u"1"_s, u"s"_s), std::nullopt));
    EXPECT_FALSE(libraryServerLabelName(labelledLibrary(u"1"_s, u"s"_s, u""_s), std::nullopt));
    EXPECT_EQ(libraryServerLabelName(labelledLibrary(u"1"_s, u"s"_s), u"fallback"_s), u"fallback"_s);
}

TEST(LibraryQuickPicker, SpinnerEmptyAndChoice)
{
    LibraryQuickPickerState picker;
    picker.setInputs({.isLoading = true, .emptyMessage = u"No libraries found"_s});
    EXPECT_TRUE(picker.showsSpinner());
    EXPECT_FALSE(picker.showsEmpty());
    picker.setInputs({.isLoading = false, .emptyMessage = u"All libraries are hidden"_s});
    EXPECT_TRUE(picker.showsEmpty());
    // A library in the list wins over isLoading, so the row shows and the spinner does not.
    picker.setInputs({.libraries = {labelledLibrary(u"7"_s, u"s"_s)}, .isLoading = true});
    EXPECT_FALSE(picker.showsSpinner());
    ASSERT_EQ(picker.entries().size(), 1);
    EXPECT_EQ(picker.entries()[0].toMap()[u"rowKey"_s], u"library_quick_picker_s:7"_s);

    QStringList chosen;
    QObject::connect(&picker, &LibraryQuickPickerState::librarySelected,
                     [&chosen](const QString &key) { chosen.append(key); });
    picker.choose(u"s:7"_s);
    EXPECT_EQ(chosen, QStringList{u"s:7"_s});
}

} // namespace
} // namespace zorvan
