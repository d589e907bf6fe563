/*
 * Downloads artwork images into the local artwork folder and checks that what arrived can be an
 * image. A request for an item is resolved to specs, and each spec goes through
 * downloadSingleArtwork, which joins a transfer already running for the same file or starts one
 * through downloadToPath. The map of running transfers is keyed by local path and is touched
 * without locks, so the calls must stay on one thread. Failures of a single image are logged and
 * come back as false.
 */
#include "app/downloads/services/download_artwork_service.h"

#include "app/downloads/core/download_artwork_helpers.h"
#include "app/downloads/services/download_storage_log.h"
#include "app/downloads/services/download_storage_service.h"
#include "app/media/media_server_client.h"
#include "app/utils/http/media_server_http_client.h"
#include "app/utils/logging/app_logger.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace zorvan {

// Both are kept as references and must outlive the service.
DownloadArtworkService::DownloadArtworkService(DownloadStorageService &storage, MediaServerHttpClient &http)
    : m_storage(storage), m_http(http)
{}

// `client` is held by reference across the await, so the caller must keep it alive until the task
// ends.
QCoro::Task<bool> DownloadArtworkService::ensureArtworkForMetadata(MediaItem item, MediaServerClient &client)
{
    const std::optional<ServerId> serverId = serverIdOrNull(item.serverId());
    if (!serverId)
        co_return false;
    QList<DownloadArtworkSpec> specs = co_await client.playback().resolveDownloadArtwork(item);
    co_return co_await ensureArtworkSpecs(*serverId, std::move(specs));
}

QCoro::Task<bool> DownloadArtworkService::ensureArtworkSpecs(ServerId serverId, QList<DownloadArtworkSpec> specs)
{
    bool all = true;
    for (const DownloadArtworkSpec &spec : std::as_const(specs)) {
        // Awaited into its own variable before it is combined: inside `all && ...` the first
        // failure would skip the remaining downloads. An empty list gives true.
        const bool present = co_await downloadSingleArtwork(serverId, spec);
        all = all && present;
    }
    co_return all;
}

QCoro::Task<bool> DownloadArtworkService::downloadSingleArtwork(ServerId serverId, DownloadArtworkSpec spec)
{
    if (spec.url.isEmpty()) {
        appLogger(lcDownloadStorage()).warning(QStringLiteral("Empty artwork URL for: ") + spec.storageKey);
        co_return false;
    }
    QString target;
    // Working out the path may throw; catching it here keeps the promise that this method reports
    // false instead of failing.
    try {
        target = localPath(serverId, spec.storageKey);
    } catch (...) {
        appLogger(lcDownloadStorage())
                .warning(QStringLiteral("Failed to download artwork: ") + spec.storageKey,
                         errorText(std::current_exception()));
        co_return false;
    }
    if (const auto running = m_downloadsByPath.constFind(target); running != m_downloadsByPath.constEnd()) {
        // Copied out of the map, because the entry can be erased while this call waits.
        const SharedFuture<bool> shared = running.value();
        co_return co_await shared;
    }
    // No suspension lies between the lookup above and the insert below, so a second request cannot
    // slip in and start its own transfer for the file.
    const SharedFuture<bool> transfer = share(downloadToPath(serverId, spec, target));
    // A transfer that is already over has nothing left to share.
    if (!transfer.isReady())
        m_downloadsByPath.insert(target, transfer);
    const bool present = co_await transfer;
    // The map may have changed during the wait, so the entry is looked up again, and sameAs makes
    // sure that a newer transfer for the same path is not removed by mistake.
    if (const auto entry = m_downloadsByPath.constFind(target);
        entry != m_downloadsByPath.constEnd() && entry.value().sameAs(transfer))
        m_downloadsByPath.erase(entry);
    co_return present;
}

QCoro::Task<bool> DownloadArtworkService::downloadToPath(ServerId serverId, DownloadArtworkSpec spec, QString target)
{
    try {
        if (existsUsable(serverId, spec.storageKey)) {
            appLogger(lcDownloadStorage()).debug(QStringLiteral("Artwork already exists: ") + spec.storageKey);
            co_return true;
        }
        if (!QDir().mkpath(QFileInfo(target).absolutePath()))
            throw FileSystemError(QStringLiteral("Cannot create the folder of ") + target);
        // A file still here failed the usable check above, so it is cleared before the new one is
        // written.
        if (QFileInfo::exists(target) && !QFile::remove(target))
            throw FileSystemError(QStringLiteral("Cannot remove ") + target);
        co_await m_http.downloadFile(spec.url, target);
        // A finished transfer proves little, since a server can send an error page or JSON in
        // place of the image. Such a file is deleted below, so a later lookup does not find it.
        if (isUsableArtworkFile(target)) {
            appLogger(lcDownloadStorage())
                    .info(QStringLiteral("Downloaded artwork: ") + spec.storageKey + QStringLiteral(" -> ") + target);
            co_return true;
        }
        if (QFileInfo::exists(target))
            QFile::remove(target);
        appLogger(lcDownloadStorage())
                .warning(QStringLiteral("Downloaded artwork was not a usable image: ") + spec.storageKey);
    } catch (...) {
        appLogger(lcDownloadStorage())
                .warning(QStringLiteral("Failed to download artwork: ") + spec.storageKey,
                         errorText(std::current_exception()));
    }
    co_return false;
}

bool DownloadArtworkService::existsUsable(const ServerId &serverId, const QString &path)
{
    return isUsableArtworkFile(localPath(serverId, path));
}

// Uses the same artworkStorageKey step as localPathSync, so both ask the storage for the same key.
QString DownloadArtworkService::localPath(const ServerId &serverId, const QString &path)
{
    return m_storage.getArtworkPathFromThumb(serverId, artworkStorageKey(path));
}

std::optional<QString> DownloadArtworkService::localPathSync(const DownloadStorageService &storage,
                                                             const ServerId &serverId,
                                                             const std::optional<QString> &path)
{
    if (!path || path->isEmpty())
        return std::nullopt;
    return storage.getArtworkPathSync(serverId, artworkStorageKey(*path));
}

bool DownloadArtworkService::isUsableArtworkFile(const QString &file)
{
    QFile input(file);
    if (!QFileInfo(file).isFile() || input.size() < 1 || !input.open(QIODevice::ReadOnly))
        return false;
    // Only the first 128 bytes are judged, or fewer for a shorter file. Latin-1 turns each byte
    // into one character, so binary data passes through without decoding errors.
    const QByteArray head = input.read(std::min<qint64>(input.size(), 512)).left(128);
    input.close();
    const QString text = QString::fromLatin1(head).trimmed().toLower();
    // Rules out known text answers and does not verify an image format: "\n <HTML>" is trimmed and
    // lowered to "<html>" and refused, while a JPEG, which begins with the bytes FF D8, matches
    // none of the prefixes.
    return !(text.startsWith(QStringLiteral("<!doctype html")) || text.startsWith(QStringLiteral("<html"))
             || text.startsWith(QLatin1Char('{')));
}

} // namespace zorvan
