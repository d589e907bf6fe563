#pragma once

#include "app/utils/media_image_helper.h"
#include "app/utils/qml_singletons.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QQmlEngine>

#include <functional>
#include <list>
#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

class DevicePerformance;
class MediaServerClient;
class PlexImageCacheManager;
class ServerClientLookup;

// A server client as the artwork sizing rules see it: server paths through
// its thumbnail URLs; pictures elsewhere on the web through a Plex server's
// resizer, other servers fetch them as they are.
class ClientArtworkUrls final : public ArtworkUrlBuilder
{
public:
    explicit ClientArtworkUrls(std::shared_ptr<const MediaServerClient> client) : m_client(std::move(client)) {}
    QString thumbnailUrl(const QString &path, std::optional<int> width, std::optional<int> height,
                         bool cover) const override;
    QString externalImageUrl(const QString &url, bool cover, std::optional<int> height,
                             std::optional<int> width) const override;

private:
    std::shared_ptr<const MediaServerClient> m_client;
};

// Throttles the warnings of failed artwork loads: every failure is counted,
// and one line with the count is written at most every 10 seconds on the app
// clock. The clock starts at the first failure, so that one is only counted.
class ImageFailureLog
{
public:
    static constexpr qint64 intervalMs = 10'000;
    void record(const QString &error);

private:
    std::optional<qint64> m_lastLogMs;
    int m_failures = 0;
};

// Artwork paths that failed to load on one engine, at most 512, oldest out;
// never stored.
class FailedPosterUrls
{
public:
    static constexpr int capacity = 512;

    // Ignores an empty path; a path remembered again becomes the newest.
    void remember(const QString &url);
    bool contains(const QString &url) const { return m_index.contains(url); }
    int size() const { return int(m_index.size()); }

private:
    std::list<QString> m_order; // oldest first
    QHash<QString, std::list<QString>::iterator> m_index;
};

// What artwork elements share on one QML engine: the artwork cache (disk and
// memory), the reduced-effects switch and display budget, the clients of the
// user's servers and the failure log. Provided per engine by the composition
// root. UI thread only.
class ArtworkImages : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
    Q_PROPERTY(bool reducedEffects READ reducedEffects CONSTANT)
public:
    // The view's pixel ratio for an item; by default its window's, raised by
    // the display width and TV mode.
    using PixelRatio = std::function<double(const QQuickItem *)>;

    ArtworkImages(PlexImageCacheManager &cache, const DevicePerformance &performance, const ServerClientLookup *servers,
                  PixelRatio pixelRatio = {});
    static ArtworkImages *create(QQmlEngine *, QJSEngine *engine) { return QmlSingletons::take<ArtworkImages>(engine); }
    // The engine's artwork services, or null when none were provided.
    static ArtworkImages *of(const QObject *qmlObject);

    std::shared_ptr<MediaServerClient> client(const QString &serverId) const;
    // The URL builder of that server's client, or null.
    std::shared_ptr<const ArtworkUrlBuilder> urlBuilder(const QString &serverId) const;
    bool reducedEffects() const;
    ImageDisplayBudget budget() const;
    const DevicePerformance &performance() const { return m_performance; }
    double effectiveDevicePixelRatio(const QQuickItem *item) const;

    // The decoded picture of `url` at `decode` (cut by `rounding`) when the
    // memory cache holds it.
    std::optional<QImage> inMemory(const QString &url, ImageSize decode,
                                   const std::optional<ArtworkRounding> &rounding = std::nullopt);
    // Loads the picture (disk cache, else the network), decodes it within
    // `decode` and cuts its corners off the UI thread and keeps it in the
    // memory cache. A download still waiting for its turn once `wanted` says
    // no is withdrawn (HttpRequestAbortedException): nothing is kept.
    QCoro::Task<QImage> load(QString url, ImageSize decode, std::optional<ArtworkRounding> rounding = std::nullopt,
                             StillWanted wanted = {});
    // "image://artwork/<url>", or "image://artwork/rounded/<rounding key>/<url>"
    // for a picture with cut corners: the element's source, shown at
    // `decode`. With a rounding, `url` may also be a downloaded file's URL.
    static QUrl providerUrl(const QString &url, const std::optional<ArtworkRounding> &rounding = std::nullopt);

    ImageFailureLog &failureLog() { return m_failureLog; }
    // The artwork paths that failed on this engine, which later cards skip.
    FailedPosterUrls &failedPosterUrls() { return m_failedPosterUrls; }
    PlexImageCacheManager &cache() { return m_cache; }

private:
    PlexImageCacheManager &m_cache;
    const DevicePerformance &m_performance;
    const ServerClientLookup *m_servers;
    PixelRatio m_pixelRatio;
    ImageFailureLog m_failureLog;
    FailedPosterUrls m_failedPosterUrls;
};

// The memory cache's key of a picture decoded within `decode` and cut by
// `rounding`.
QString artworkMemoryKey(ArtworkCacheKeys &keys, const QString &url, ImageSize decode,
                         const std::optional<ArtworkRounding> &rounding = std::nullopt);
// Reads artwork through the cache (a "file:" URL from its file), decodes it
// within `decode` and cuts it on the thread pool, then keeps it in the
// memory cache (see ArtworkImages::load for `wanted`).
QCoro::Task<QImage> loadArtworkIntoMemory(PlexImageCacheManager &cache, QString url, ImageSize decode,
                                          std::optional<ArtworkRounding> rounding = std::nullopt,
                                          StillWanted wanted = {});

} // namespace zorvan
