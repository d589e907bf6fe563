#pragma once

#include "app/media/items/media_hub.h"

#include <QList>
#include <QSet>
#include <QString>
#include <QVariantList>

#include <optional>

namespace zorvan {

// The two groups of rows of the rail's libraries section; their names are
// part of the row keys.
enum class LibraryNavSection { visible, hidden };
QString libraryNavSectionName(LibraryNavSection section);

// One row of the section: a server header or a library.
struct LibraryNavRow
{
    enum class Kind { serverHeader, library };
    Kind kind = Kind::library;
    LibraryNavSection section = LibraryNavSection::visible;
    // Headers: the server and the name shown.
    QString serverId;
    QString serverName;
    // Library rows.
    MediaLibrary library;
    bool showServerName = false;

    // "serverHeader:<section>:<server id>" or "library:<section>:<global key>".
    QString key() const;
    // "<section>:<server id>", the key of a header's group.
    QString groupKey() const;
};

// What the section shows for one build of the rail.
struct RailLibrarySectionInput
{
    QList<MediaLibrary> libraries; // the provider's list, in its order
    bool loading = false; // the provider has not loaded a list yet
    QSet<QString> hiddenKeys; // global keys of hidden libraries
    bool sectionExpanded = true; // "libraries_section_expanded"
    bool groupByServer = true; // "group_libraries_by_server"
    bool hiddenExpanded = false; // the rail's own open state of the hidden group
};

// The rows, focus keys and state of the libraries section, built anew on
// every build of the rail from the providers' lists (nothing cached here).
struct RailLibrarySection
{
    enum class Body { spinner, empty, rows };
    Body body = Body::rows;
    bool grouped = false;
    QList<LibraryNavRow> visibleRows;
    QList<LibraryNavRow> hiddenRows; // empty while the hidden group is closed
    int hiddenCount = 0;
    bool sectionExpanded = true;
    // Keys after "libraries" in the rail's focus order (empty while the section is closed).
    QStringList focusOrder;
    // Keys allowed to keep a focus node.
    QSet<QString> validKeys;

    // Builds the section and prunes `collapsedGroups` to the groups that still
    // exist (all of them while grouping is off).
    static RailLibrarySection build(const RailLibrarySectionInput &input, QSet<QString> &collapsedGroups);
};

} // namespace zorvan
