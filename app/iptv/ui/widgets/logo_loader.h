#pragma once

#include "app/iptv/core/guide/channel_color_math.h"
#include "app/iptv/store/download/downloader.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/shared_future.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QObject>
#include <QString>

#include <list>
#include <memory>
#include <optional>

class QJSEngine;
class QQmlEngine;

namespace zorvan {

// A channel logo ready to show: the picture (its longest side at most 256
// pixels), the tile colour behind it (0 for none) and the plate to put under
// it, when it would not stand out from that tile. Shared by the memory cache
// and every tile showing it; never changed.
struct LogoArt
{
    QImage image;
    Argb tint = 0;
    std::optional<Argb> plate;
};
using SharedLogoArt = std::shared_ptr<const LogoArt>;

// The logo files on disk: "<folder>/<SHA-1 of the address, 40 hex digits>",
// used for 30 days, else fetched again (GET with the IPTV user agent, 15 s
// limits, bodies of at most 2 MiB). A file is written to a temporary name
// beside it and renamed, so a file in the folder is always whole. Held by a
// shared owner: a fetch keeps it alive until it ends. UI thread; the file
// work runs on the thread pool.
class LogoFiles
{
public:
    static constexpr qint64 maxAgeMs = 30LL * 24 * 60 * 60 * 1000;
    static constexpr qint64 maxBytes = 2'097'152;
    static constexpr qint64 timeoutMs = 15'000;

    // The bytes of a logo and the cache file that holds them now, when
    // there is one.
    struct Fetched
    {
        QByteArray bytes;
        QString file;
    };

    explicit LogoFiles(QString folder);

    const QString &folder() const { return m_folder; }
    // An http or https address with a host; anything else is never fetched.
    static bool isFetchable(const QString &url);
    static QString fileName(const QString &url);
    QString filePath(const QString &url) const { return m_folder + QLatin1Char('/') + fileName(url); }

    // A fresh cache file's bytes, else the download's (then cached); none on
    // any failure (never throws).
    static QCoro::Task<std::optional<Fetched>> bytes(std::shared_ptr<LogoFiles> files, QString url);

private:
    // The folder, created with its parents on first use.
    SharedFuture<bool> directory();

    QString m_folder;
    Downloader m_downloader;
    std::optional<SharedFuture<bool>> m_directory;
};

// Fetches each channel logo once, keeps the 512 most recently used in
// memory, decodes them small on the thread pool (256 pixels for display, 64
// for the colours) and derives the tile colours from them. One per QML
// engine, provided by the composition root (QmlSingletons) and reached by
// the tiles through `of`. UI thread only.
class LogoLoader : public QObject
{
    Q_OBJECT
public:
    static constexpr int memoryCapacity = 512;
    static constexpr int displaySide = 256;
    static constexpr int colourSide = 64;

    // The logo files live in "<cacheDir>/iptv_logos".
    explicit LogoLoader(const QString &cacheDir, QObject *parent = nullptr);
    ~LogoLoader() override;

    // The loader provided to `qmlObject`'s engine, or null.
    static LogoLoader *of(const QObject *qmlObject);

    // The logo when memory holds it; it becomes the most recently used.
    SharedLogoArt cached(const QString &url);
    // The logo from memory, else from the load of that address already
    // running, else from a new load (disk, then network). Null when there is
    // no logo; a failure is not remembered.
    QCoro::Task<SharedLogoArt> load(QString url);

    const LogoFiles &files() const { return *m_files; }
    int memoryCount() const { return int(m_order.size()); }

    // `bytes` decoded within `maxSide` (aspect kept, halves rounded away from
    // zero, at least 1 pixel a side), the first frame; null when they do not
    // decode. Any thread.
    static QImage decode(const QByteArray &bytes, int maxSide);
    // The logo of `bytes`, or none when they do not decode. Any thread.
    static std::optional<LogoArt> artOf(const QByteArray &bytes);

private:
    // The load of `url` already running, else a new one.
    SharedFuture<SharedLogoArt> sharedLoad(const QString &url);
    QCoro::Task<SharedLogoArt> loadNow(QString url);
    void remember(const QString &url, SharedLogoArt art);

    std::shared_ptr<LogoFiles> m_files;
    // Least recently used first.
    std::list<QString> m_order;
    struct Entry
    {
        SharedLogoArt art;
        std::list<QString>::iterator place;
    };
    QHash<QString, Entry> m_memory;
    KeyedFutureCoalescer<QString, SharedLogoArt> m_inFlight;
    LifeGuard m_life;
};

} // namespace zorvan
