#pragma once

// The library of zorvan_fake_servers: the items of a library file (see
// tests/e2e/library.json) with their media files probed, the resume points and
// played marks the playback reports leave, and the log every fake writes.

#include "tests/support/fake_http_server.h"

#include "app/utils/json.h"

#include <QFile>
#include <QHash>
#include <QList>
#include <QString>

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::e2e {

inline constexpr qint64 kTicksPerSecond = 10'000'000;

struct Item
{
    Json record; // the item as a Jellyfin server sends it, without UserData
    QString parentId;
    QString file; // absolute path of a playable item's file
    Json streams = Json::array();
    QString container;
    qint64 size = 0;
    qint64 positionTicks = 0;
    bool played = false;
    int playCount = 0;
    QString lastPlayedDate; // the server's "LastPlayedDate", none when empty
    // The library file's "keepsNoProgress": the server ignores the item's
    // playback reports, so its resume point and play date stay as they were.
    bool keepsNoProgress = false;
    // The library file's "heldDownload" ({"size", "pacedFrom", "holdAt",
    // "bytesPerSecond"}): the item's stream is a made-up body of `size` bytes,
    // the first `pacedFrom` of them sent at full speed, then `bytesPerSecond`
    // up to `holdAt`, where the answer stops with its connection left open.
    std::optional<test::StreamedBody> heldDownload;
    // The library file's "hostileDownload" ({"mode", "bytes"}): the server
    // lists no size for the item, and its stream answers as a hostile server
    // does: "cut", the file's first `bytes` with no length, then the
    // connection closes; "shortLength", a length of `bytes` and those bytes of
    // a longer file; "page", an HTML page typed as Matroska; "zeros", `bytes`
    // zeros with no length; "whole", the file whole, just unlisted.
    QString hostileMode;
    qint64 hostileBytes = 1 << 20;
    // The library file's "lyrics" of a track: LRC text, served as the track's lyrics stream.
    QString lyrics;
    // A collection's or playlist's "members": the ids of the items it holds, in
    // order; for a playlist `entryIds` names each entry ("PlaylistItemId").
    QStringList members;
    QStringList entryIds;
};

// One JSON object a line, to a file or stdout.
class LineLog
{
public:
    bool open(const QString &path);
    void write(const Json &line);
    // {"event":"request",...}: the method, path, decoded query, range and a JSON body.
    void request(const test::RecordedRequest &request);

private:
    QFile m_file;
};

QString text(const Json &object, const char *key, const QString &fallback = {});
// Writes the test CA's certificate (PEM) to `path`, which the program is told
// to trust; false with `error` set when it cannot.
bool writeTestCa(const QString &path, QString *error);
// A query parameter as a real server reads it: the name in any case, the
// value fully decoded (the program sends a list's commas as %2C).
QString param(const test::RecordedRequest &request, const QString &name);

// The items of a library file, in the file's order, under the ids it gives.
class MediaLibrary
{
public:
    MediaLibrary(Json library, QString mediaDir, QString serverId, LineLog &log);

    // Reads the items and probes their files.
    bool load(QString *error);
    Item *find(const QString &id);
    const Item *find(const QString &id) const;
    QList<const Item *> children(const QString &parentId) const;
    QList<const Item *> descendants(const QString &parentId) const;
    // Every item, in the file's order.
    QList<const Item *> all() const;
    // A playable item's file, read once.
    const QByteArray &fileBytes(const Item &item);
    // The answer of a hostile download server for `item` (Item::hostileMode).
    test::ScriptedResponse hostileStream(const Item &item);
    const Json &library() const { return m_library; }

protected:
    void addItem(Item item);
    // Marks the item played (logging {"event":"played","id":..}) or unplayed;
    // either clears its resume point.
    void markPlayed(Item &item, bool played);
    // A playback report's position: a stop past nine tenths marks the item
    // played, anything else keeps the position as its resume point (neither
    // for an item that keeps no progress).
    void recordPosition(Item &item, qint64 positionTicks, bool stopped);

    Json m_library;
    QString m_mediaDir;
    QString m_serverId;
    LineLog &m_log;
    std::map<std::string, Item> m_items;
    std::vector<std::string> m_order;
    QHash<QString, QByteArray> m_fileBytes;
};

} // namespace zorvan::e2e
