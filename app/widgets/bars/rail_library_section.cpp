/*
 * Turns a list of libraries into rows, a focus order and a set of valid keys, keeping no state of
 * its own. build() splits the list into visible and hidden, decides on grouping, prunes the
 * caller's collapsed groups and then has flatRows() or groupedRows() make the rows. Pruning comes
 * first because groupedRows() reads the pruned set. Keys carry the section name, so one server can
 * be collapsed among the visible libraries and open among the hidden ones.
 */
#include "app/widgets/bars/rail_library_section.h"

#include <QHash>

namespace zorvan {

QString libraryNavSectionName(LibraryNavSection section)
{
    return section == LibraryNavSection::visible ? QStringLiteral("visible") : QStringLiteral("hidden");
}

QString LibraryNavRow::groupKey() const
{
    return libraryNavSectionName(section) + QLatin1Char(':') + serverId;
}

QString LibraryNavRow::key() const
{
    if (kind == Kind::serverHeader)
        return QStringLiteral("serverHeader:") + groupKey();
    return QStringLiteral("library:") + libraryNavSectionName(section) + QLatin1Char(':') + library.globalKey();
}

namespace {

QList<LibraryNavRow> flatRows(const QList<MediaLibrary> &libraries, LibraryNavSection section)
{
    // Names are counted within one section: two visible libraries called "Movies" both show their
    // server, but one visible and one hidden "Movies" do not.
    QHash<QString, int> nameCounts;
    for (const MediaLibrary &library : libraries)
        ++nameCounts[library.name];
    QList<LibraryNavRow> rows;
    for (const MediaLibrary &library : libraries) {
        LibraryNavRow row;
        row.section = section;
        row.library = library;
        row.showServerName = nameCounts.value(library.name) > 1 && library.serverName.has_value();
        rows.append(row);
    }
    return rows;
}

QList<LibraryNavRow> groupedRows(const QList<MediaLibrary> &libraries, LibraryNavSection section,
                                 const QSet<QString> &collapsedGroups)
{
    // Groups by server id in order of first appearance; libraries without
    // one form a group with an empty id that has no header.
    QStringList order;
    QHash<QString, QList<MediaLibrary>> groups;
    for (const MediaLibrary &library : libraries) {
        const QString id = library.serverId.value_or(QString());
        if (!groups.contains(id))
            order.append(id);
        groups[id].append(library);
    }
    QList<LibraryNavRow> rows;
    for (const QString &id : order) {
        const QList<MediaLibrary> &group = groups[id];
        if (!id.isEmpty()) {
            LibraryNavRow header;
            header.kind = LibraryNavRow::Kind::serverHeader;
            header.section = section;
            header.serverId = id;
            // front() is valid because a group is created together with its first library. That
            // library names the header, and the id stands in when it has no server name.
            header.serverName = group.front().serverName.value_or(id);
            rows.append(header);
            // Tested after the header is appended, so a collapsed group loses its library rows but
            // keeps its header.
            if (collapsedGroups.contains(header.groupKey()))
                continue;
        }
        for (const MediaLibrary &library : group) {
            LibraryNavRow row;
            row.section = section;
            row.library = library;
            rows.append(row);
        }
    }
    return rows;
}

QSet<QString> serverIdsOf(const QList<MediaLibrary> &libraries)
{
    QSet<QString> ids;
    for (const MediaLibrary &library : libraries) {
        if (library.serverId)
            ids.insert(*library.serverId);
    }
    return ids;
}

QStringList keysOf(const QList<LibraryNavRow> &rows)
{
    QStringList keys;
    for (const LibraryNavRow &row : rows)
        keys.append(row.key());
    return keys;
}

} // namespace

RailLibrarySection RailLibrarySection::build(const RailLibrarySectionInput &input, QSet<QString> &collapsedGroups)
{
    QList<MediaLibrary> visible;
    QList<MediaLibrary> hidden;
    for (const MediaLibrary &library : input.libraries)
        (input.hiddenKeys.contains(library.globalKey()) ? hidden : visible).append(library);

    RailLibrarySection section;
    section.hiddenCount = int(hidden.size());
    // Servers are counted over both sections: one server with visible and another with hidden
    // libraries is enough to group. Libraries with no server id set do not count.
    section.grouped = input.groupByServer && serverIdsOf(input.libraries).size() >= 2;

    // Keeps only the collapsed groups that still have libraries of their
    // section; none while grouping is off.
    QSet<QString> kept;
    // With "visible:a" and "hidden:a" collapsed and server a left with visible libraries only,
    // just "visible:a" is kept.
    if (section.grouped) {
        const QString visibleName = libraryNavSectionName(LibraryNavSection::visible) + QLatin1Char(':');
        const QString hiddenName = libraryNavSectionName(LibraryNavSection::hidden) + QLatin1Char(':');
        for (const QString &id : serverIdsOf(visible)) {
            if (collapsedGroups.contains(visibleName + id))
                kept.insert(visibleName + id);
        }
        for (const QString &id : serverIdsOf(hidden)) {
            if (collapsedGroups.contains(hiddenName + id))
                kept.insert(hiddenName + id);
        }
    }
    // Replaces the caller's set, so a collapse dropped here does not return when its group does.
    collapsedGroups = kept;

    const auto rowsOf = [&](const QList<MediaLibrary> &libraries, LibraryNavSection which) {
        return section.grouped ? groupedRows(libraries, which, collapsedGroups) : flatRows(libraries, which);
    };
    section.visibleRows = rowsOf(visible, LibraryNavSection::visible);
    if (input.hiddenExpanded)
        section.hiddenRows = rowsOf(hidden, LibraryNavSection::hidden);

    // Loading wins over a list that is already there.
    if (input.loading)
        section.body = Body::spinner;
    else if (input.libraries.isEmpty())
        section.body = Body::empty;
    else
        section.body = Body::rows;

    const QStringList visibleKeys = keysOf(section.visibleRows);
    const QStringList hiddenKeys = keysOf(section.hiddenRows);
    // Built whether or not the section is expanded or its rows are shown, so these keys stay valid
    // while focusOrder is empty.
    section.validKeys = QSet<QString>(visibleKeys.begin(), visibleKeys.end());
    if (section.hiddenCount > 0)
        section.validKeys.insert(QStringLiteral("hiddenLibraries"));
    for (const QString &key : hiddenKeys)
        section.validKeys.insert(key);

    // With A and B visible and C in an open hidden group, the order is A, B, "hiddenLibraries", C;
    // with that group closed it ends at "hiddenLibraries".
    if (input.sectionExpanded && section.body == Body::rows) {
        section.focusOrder = visibleKeys;
        if (section.hiddenCount > 0) {
            section.focusOrder.append(QStringLiteral("hiddenLibraries"));
            section.focusOrder.append(hiddenKeys);
        }
    }
    section.sectionExpanded = input.sectionExpanded;
    return section;
}

} // namespace zorvan
