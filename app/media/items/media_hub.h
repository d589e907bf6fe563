#pragma once

#include "app/media/items/media_item.h"
#include "app/media/media_backend.h"

#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

// A titled row of items ("continue watching", "recently added", related items).
struct MediaHub
{
    QString hubKey; // the server's key or path; synthetic hubs use a fixed key
    std::optional<QString> hubIdentifier;
    QString title;
    QString type; // "mixed", or a kind name such as "episode"
    QList<MediaItem> items;
    int size = 0; // items the hub holds on the server
    bool more = false;
    std::optional<QString> serverId;
    std::optional<QString> serverName;
    bool isRanked = false;

    MediaHub copyWith(QList<MediaItem> newItems, std::optional<int> newSize = std::nullopt) const;

    // A continue-watching row, recognised from its key or identifier alone.
    bool isContinueWatchingHub() const;
    // A row whose items open with the continue-watching action.
    bool usesContinueWatchingAction() const;
};

// "continueWatching", "home.continue", "inprogress" ...
bool isContinueWatchingKey(const QString &key);
// "home.ondeck", "nextup" ...
bool isContinueWatchingActionKey(const QString &key);

// Position of the first item with the item's global key; else of the first
// with its series key; else -1.
int followItemIndex(const QList<MediaItem> &items, const MediaItem &item);

// One library section of a server.
struct MediaLibrary
{
    QString id;
    MediaBackend backend = MediaBackend::plex;
    QString name;
    MediaKind kind = MediaKind::unknown;
    QList<MediaKind> browseKinds; // empty for Plex sections
    bool hidden = false;
    bool isShared = false;
    std::optional<QString> serverId;
    std::optional<QString> serverName;

    QString globalKey() const;
};

struct MediaPlaylist
{
    QString id;
    MediaBackend backend = MediaBackend::plex;
    QString name;
    std::optional<QString> overview;
    bool smart = false;
    std::optional<QString> mediaType;
    std::optional<qint64> durationMs;
    std::optional<int> childCount;
    std::optional<QString> composite;
    std::optional<QString> thumb;
    std::optional<QString> serverId;
    std::optional<QString> serverName;

    QString globalKey() const;
};

} // namespace zorvan
