#pragma once

#include "app/media/items/media_item.h"
#include "app/media/items/server_id.h"
#include "app/media/playback/playback_types.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

// The local copies of downloaded items' posters, logos and backgrounds.
namespace zorvan {

class DownloadStorageService;
class MediaServerClient;
class MediaServerHttpClient;

// Fetches server images into the artwork folder of the download storage and
// answers where the local copy of an image lies ("<md5>.jpg"). One local file
// is fetched by at most one transfer at a time; a file that already holds a
// usable image is not fetched again; an error page or JSON body is never left
// behind as artwork. Owned by the download engine (its one instance, so every
// request for one file meets the same transfer); UI thread only.
class DownloadArtworkService
{
public:
    DownloadArtworkService(DownloadStorageService &storage, MediaServerHttpClient &http);

    // The item's artwork through the client's specs; false at once without a server id.
    QCoro::Task<bool> ensureArtworkForMetadata(MediaItem item, MediaServerClient &client);
    // Each spec in turn; true when every image is present.
    QCoro::Task<bool> ensureArtworkSpecs(ServerId serverId, QList<DownloadArtworkSpec> specs);
    // True when the image is present afterwards; never fails.
    QCoro::Task<bool> downloadSingleArtwork(ServerId serverId, DownloadArtworkSpec spec);

    bool existsUsable(const ServerId &serverId, const QString &path);
    QString localPath(const ServerId &serverId, const QString &path);
    // No disk access; none for an absent or empty path or while the artwork
    // folder has not been resolved.
    static std::optional<QString> localPathSync(const DownloadStorageService &storage, const ServerId &serverId,
                                                const std::optional<QString> &path);
    // A file that exists, is not empty and does not begin (after white
    // space, in any case) with "<!doctype html", "<html" or "{".
    static bool isUsableArtworkFile(const QString &file);

private:
    QCoro::Task<bool> downloadToPath(ServerId serverId, DownloadArtworkSpec spec, QString target);

    DownloadStorageService &m_storage;
    MediaServerHttpClient &m_http;
    // The transfer running for each local file.
    QHash<QString, SharedFuture<bool>> m_downloadsByPath;
};

} // namespace zorvan
