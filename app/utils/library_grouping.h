#pragma once

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

namespace zorvan {

// Libraries grouped by server id in the order each server first appears; the
// group of libraries without a server id has the key "".
template <typename Library>
struct LibraryGroups
{
    QHash<QString, QList<Library>> groups;
    QStringList orderedKeys;
};

template <typename Library>
LibraryGroups<Library> groupLibrariesByFirstAppearance(const QList<Library> &libraries)
{
    LibraryGroups<Library> out;
    for (const Library &library : libraries) {
        const QString key = library.serverId.value_or(QString());
        auto found = out.groups.find(key);
        if (found == out.groups.end()) {
            out.orderedKeys.append(key);
            found = out.groups.insert(key, {});
        }
        found->append(library);
    }
    return out;
}

// More than one distinct server id among the libraries that have one.
template <typename Library>
bool librariesSpanMultipleServers(const QList<Library> &libraries)
{
    QSet<QString> ids;
    for (const Library &library : libraries) {
        if (library.serverId)
            ids.insert(*library.serverId);
        if (ids.size() > 1)
            return true;
    }
    return false;
}

// The entries of a library list: with `groupByServer` and libraries of
// several servers, per server group (first appearance) a header (`header`
// with the group's first library and its server id; none for libraries
// without a server id) and then its rows without server names; otherwise
// one row per library, naming its server when the libraries span several
// servers and it has a server name.
template <typename Library, typename Header, typename Row>
void buildLibraryServerEntries(const QList<Library> &libraries, Header &&header, Row &&row, bool groupByServer)
{
    const bool spanning = librariesSpanMultipleServers(libraries);
    if (!groupByServer || !spanning) {
        for (const Library &library : libraries)
            row(library, spanning && library.serverName.has_value() && !library.serverName->isEmpty());
        return;
    }
    const LibraryGroups<Library> grouped = groupLibrariesByFirstAppearance(libraries);
    for (const QString &key : grouped.orderedKeys) {
        const QList<Library> &group = grouped.groups[key];
        if (!key.isEmpty())
            header(group.first(), key);
        for (const Library &library : group)
            row(library, false);
    }
}

} // namespace zorvan
