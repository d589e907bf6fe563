#pragma once

#include "app/iptv/core/input/bounded_line_splitter.h"
#include "app/iptv/core/models/iptv_models.h"

#include <QByteArrayView>
#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace zorvan {

// One channel of an M3U playlist. Optional texts are trimmed and absent
// rather than empty.
struct M3uEntry
{
    QString name; // never empty
    QString url; // the stream address line, trimmed, as it stands
    std::optional<QString> tvgId;
    std::optional<QString> tvgName;
    std::optional<QString> logo;
    std::optional<QString> group;
    std::optional<qint64> chno; // at least 1
    // From the "#EXTINF" attributes ("user-agent", "referrer", ...) and the
    // "#EXTVLCOPT:http-user-agent=" lines before the address, a line winning
    // over an attribute; a value StreamHeaders::checkedValue refuses is absent.
    StreamHeaders headers;

    bool operator==(const M3uEntry &) const = default;
    // The address shows by its host only.
    QString toString() const;
};
size_t qHash(const M3uEntry &value, size_t seed = 0);

// What a playlist's header lines announced.
struct M3uHeader
{
    QStringList epgUrls; // guide addresses, in order of first appearance, no duplicates
    int skippedLines = 0; // lines dropped for being too long

    bool operator==(const M3uHeader &) const = default;
    // Every address shows by its host only.
    QString toString() const;
};

// Reads an M3U or M3U8 playlist while its bytes arrive, one entry at a time,
// without holding the file. It never fails on content: what it cannot read
// it skips. One parser serves one refresh of one playlist; it belongs to the
// engine worker.
class M3uParser
{
public:
    using EntryHandler = std::function<void(const M3uEntry &entry)>;

    explicit M3uParser(EntryHandler onEntry);
    M3uParser(const M3uParser &) = delete;
    M3uParser &operator=(const M3uParser &) = delete;

    // Entries the chunk completes reach the handler before this returns.
    void add(QByteArrayView chunk);
    // Handles a last line without terminator; an entry still waiting for its
    // stream line is dropped. Called once, after the last chunk.
    M3uHeader close();

    // The attribute text and the trimmed title of what follows "#EXTINF:",
    // split at the first comma outside double quotes.
    static std::pair<QString, QString> splitExtinf(const QString &text);
    // The key="value" and key=value pairs of an attribute text, keys in
    // lower case, a later key replacing an earlier one.
    static QHash<QString, QString> attributes(const QString &text);

private:
    void handleLine(const QString &line);
    void addStreamOption(const QString &option);
    void addEpgUrls(const QString &value);
    M3uEntry entryFor(const QHash<QString, QString> &attributes, const QString &title,
                      const std::optional<QString> &pendingGroup, const QString &url) const;

    EntryHandler m_onEntry;
    BoundedLineSplitter m_lines;
    QStringList m_epgUrls;
    std::optional<QHash<QString, QString>> m_pendingAttributes;
    QString m_pendingTitle;
    std::optional<QString> m_pendingGroup;
    // The "#EXTVLCOPT:" headers since the last address: playlists write them
    // after the "#EXTINF" or before it, so an "#EXTINF" keeps them.
    StreamHeaders m_pendingOptions;
    bool m_firstLine = true;
};

// Channel ids of M3U entries, the same from one refresh to the next: made
// from the group, guide id and name (never the stream address, whose tokens
// change), "~2", "~3", ... added for repeats in playlist order. One instance
// serves one refresh run of one playlist.
class M3uChannelIds
{
public:
    QString id(const std::optional<QString> &group, const QString &name, const std::optional<QString> &tvgId);

private:
    // How often each made id has been issued: the n-th repeat's id follows
    // from it at once (a playlist that repeats one entry thousands of times
    // would otherwise try every earlier suffix again for each repeat).
    QHash<QString, int> m_issued;
};

} // namespace zorvan
