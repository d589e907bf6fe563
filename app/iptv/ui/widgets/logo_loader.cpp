/*
 * Turns a logo address into a decoded picture with its tile colours, going from memory to disk to
 * network. LogoLoader runs on the UI thread and lets requests for one address share a load;
 * LogoFiles supplies the bytes, from a fresh cache file or a download it then stores. File work
 * and decoding go to the thread pool as jobs that capture values, not the objects. Only a decoded
 * logo enters memory, where m_order and m_memory must always describe the same addresses.
 */
#include "app/iptv/ui/widgets/logo_loader.h"

#include "app/iptv/core/guide/channel_colors.h"
#include "app/iptv/core/redaction/redacted_host.h"
#include "app/iptv/ui/iptv_ui_log.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/private_files.h"
#include "app/utils/qml_singletons.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPointer>
#include <QQmlEngine>
#include <QRandomGenerator>
#include <QUrl>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>

namespace zorvan {

namespace {

DownloaderLimits logoLimits()
{
    DownloaderLimits limits;
    limits.maxDownloadBytes = LogoFiles::maxBytes;
    limits.maxSmallBytes = LogoFiles::maxBytes;
    limits.connectTimeoutMs = LogoFiles::timeoutMs;
    limits.headersTimeoutMs = LogoFiles::timeoutMs;
    limits.bodyIdleTimeoutMs = LogoFiles::timeoutMs;
    return limits;
}

// The file's bytes when it is a regular file modified less than the maximum
// age before `nowMs`; none otherwise and on any error.
std::optional<QByteArray> readFresh(const QString &path, qint64 nowMs)
{
    const QFileInfo info(path);
    if (!info.exists() || info.isSymLink() || !info.isFile())
        return std::nullopt;
    const qint64 modifiedMs = info.lastModified().toMSecsSinceEpoch();
    // A file aged exactly 30 days, 2,592,000,000 ms, already counts as stale.
    if (nowMs - modifiedMs >= LogoFiles::maxAgeMs)
        return std::nullopt;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // Asking for one byte over the cap makes an oversized file show itself; reading just the cap
    // would pass off a cut logo as whole.
    QByteArray bytes = file.read(LogoFiles::maxBytes + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > LogoFiles::maxBytes)
        return std::nullopt;
    return bytes;
}

// Writes `bytes` to a fresh owner-only file beside `path` and renames it over
// `path`. Not flushed to the device: a logo lost in a crash is fetched again.
bool writeReplacing(const QString &path, const QByteArray &bytes)
{
    const QByteArray target = QFile::encodeName(path);
    // The random suffix keeps two writers of one logo apart, and staying in the same folder lets
    // the rename replace the target in one step.
    const QByteArray temporary = target + ".tmp-" + QByteArray::number(QRandomGenerator::system()->generate64(), 16);
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    qsizetype written = 0;
    // A write may take only part of the data or be interrupted by a signal, so it goes on from
    // what was written.
    while (written < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + written, size_t(bytes.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        written += n;
    }
    // Closed before the rename, since close can still report a failed write. The rename runs only
    // when all bytes are written and the close succeeded; otherwise the temporary file goes and
    // any earlier logo stays.
    const bool closed = ::close(fd) == 0;
    if (written != bytes.size() || !closed || ::rename(temporary.constData(), target.constData()) != 0) {
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

// A 1000 by 300 logo held to 256 has scale 0.256 and becomes 256 by 77. The lower bound matters
// for thin pictures: at 4000 by 5 the short side would round to 0.
int scaledSide(int side, double scale, int maxSide)
{
    return std::clamp(int(std::round(side * scale)), 1, maxSide);
}

} // namespace

// m_folder must stay declared before m_downloader, whose path is built from it; the parameter has
// been moved from by then.
LogoFiles::LogoFiles(QString folder)
    : m_folder(std::move(folder)), m_downloader(m_folder + QStringLiteral("/partial"), logoLimits())
{}

bool LogoFiles::isFetchable(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid())
        return false;
    const QString scheme = parsed.scheme();
    return (scheme == QLatin1String("http") || scheme == QLatin1String("https")) && !parsed.host().isEmpty();
}

QString LogoFiles::fileName(const QString &url)
{
    return QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

SharedFuture<bool> LogoFiles::directory()
{
    // The first result is kept, even a failure: later calls do not try to create the folder again,
    // and bytes then works without the disk.
    if (!m_directory) {
        auto make = [folder = m_folder]() { return ensurePrivateFolder(folder); };
        m_directory = share(runInPool(std::move(make)));
    }
    return *m_directory;
}

// Static and given the shared pointer by value, so the coroutine itself keeps the downloader and
// folder alive across its waits.
QCoro::Task<std::optional<LogoFiles::Fetched>> LogoFiles::bytes(std::shared_ptr<LogoFiles> files, QString url)
{
    if (!isFetchable(url))
        co_return std::nullopt;
    const SharedFuture<bool> folder = files->directory();
    const bool folderMade = co_await folder;
    const QString path = files->filePath(url);
    if (folderMade) {
        auto read = [path, nowMs = appClock().nowMs()]() { return readFresh(path, nowMs); };
        std::optional<QByteArray> onDisk = co_await runInPool(std::move(read));
        if (onDisk)
            co_return Fetched{std::move(*onDisk), path};
    }
    QByteArray body;
    try {
        body = co_await files->m_downloader.small(url);
    } catch (...) {
        appLogger(lcIptvUi())
                .debug(QStringLiteral("Logo from %1 not loaded").arg(redactedHost(url)),
                       errorText(std::current_exception()));
        co_return std::nullopt;
    }
    // An empty file name tells loadNow that no cache file exists to remove. A failed write below
    // does the same, and the downloaded logo is still used.
    if (!folderMade)
        co_return Fetched{std::move(body), QString()};
    auto write = [path, body]() { return writeReplacing(path, body); };
    const bool written = co_await runInPool(std::move(write));
    co_return Fetched{std::move(body), written ? path : QString()};
}

LogoLoader::LogoLoader(const QString &cacheDir, QObject *parent)
    : QObject(parent), m_files(std::make_shared<LogoFiles>(cacheDir + QStringLiteral("/iptv_logos")))
{}

LogoLoader::~LogoLoader()
{
    m_life.end();
}

LogoLoader *LogoLoader::of(const QObject *qmlObject)
{
    // An object that was not created by QML has no engine and gets null; a tile then shows its
    // name.
    QQmlEngine *engine = qmlObject ? qmlEngine(qmlObject) : nullptr;
    return engine ? QmlSingletons::take<LogoLoader>(engine) : nullptr;
}

SharedLogoArt LogoLoader::cached(const QString &url)
{
    const auto it = m_memory.find(url);
    if (it == m_memory.end())
        return nullptr;
    // Splicing moves the list node without invalidating iterators, so the stored place stays
    // right.
    m_order.splice(m_order.end(), m_order, it->place);
    return it->art;
}

QCoro::Task<SharedLogoArt> LogoLoader::load(QString url)
{
    if (SharedLogoArt hit = cached(url))
        co_return hit;
    co_return co_await sharedLoad(url);
}

SharedFuture<SharedLogoArt> LogoLoader::sharedLoad(const QString &url)
{
    return m_inFlight.run(url, [this, url] { return loadNow(url); });
}

QCoro::Task<SharedLogoArt> LogoLoader::loadNow(QString url)
{
    const std::optional<LogoFiles::Fetched> fetched = co_await m_life.guard(LogoFiles::bytes(m_files, url));
    if (!fetched)
        co_return SharedLogoArt();
    auto decode = [bytes = fetched->bytes]() { return artOf(bytes); };
    std::optional<LogoArt> art = co_await m_life.guard(runInPool(std::move(decode)));
    if (!art) {
        // A file that does not decode is dropped, so the next tile fetches it again.
        if (!fetched->file.isEmpty()) {
            auto remove = [file = fetched->file]() { QFile::remove(file); };
            co_await m_life.guard(runInPool(std::move(remove)));
        }
        co_return SharedLogoArt();
    }
    auto shared = std::make_shared<const LogoArt>(std::move(*art));
    remember(url, shared);
    co_return shared;
}

void LogoLoader::remember(const QString &url, SharedLogoArt art)
{
    const auto it = m_memory.find(url);
    if (it != m_memory.end()) {
        // The list node goes first because its position is stored in the map entry. Dropping both
        // keeps each address in the order once.
        m_order.erase(it->place);
        m_memory.erase(it);
    }
    m_order.push_back(url);
    m_memory.insert(url, Entry{std::move(art), std::prev(m_order.end())});
    // The 513th logo pushes out the least recently used one. The map entry is removed while the
    // front still holds its key; tiles showing that logo keep it through their shared pointer.
    while (int(m_order.size()) > memoryCapacity) {
        m_memory.remove(m_order.front());
        m_order.pop_front();
    }
}

QImage LogoLoader::decode(const QByteArray &bytes, int maxSide)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    // The scale needs the size before decoding, so a picture whose size cannot be read counts as
    // undecodable.
    if (!size.isValid() || size.isEmpty())
        return QImage();
    const double scale = double(maxSide) / std::max(size.width(), size.height());
    // Only shrinks: a logo of 100 by 40 keeps its size.
    if (scale < 1)
        reader.setScaledSize(
                QSize(scaledSide(size.width(), scale, maxSide), scaledSide(size.height(), scale, maxSide)));
    return reader.read();
}

std::optional<LogoArt> LogoLoader::artOf(const QByteArray &bytes)
{
    LogoArt art;
    art.image = decode(bytes, displaySide);
    if (art.image.isNull())
        return std::nullopt;
    // This format fixes the byte order as red, green, blue, alpha on any machine. If this second
    // decode fails, the logo is still returned, with tint 0 and no plate, and the tile uses its
    // preset colour.
    const QImage small = decode(bytes, colourSide).convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    if (!small.isNull()) {
        QByteArray pixels;
        pixels.reserve(qsizetype(small.width()) * small.height() * 4);
        // Rows are copied one by one into a buffer without gaps; 64 by 19 pixels give 4,864 bytes.
        for (int y = 0; y < small.height(); ++y)
            pixels.append(reinterpret_cast<const char *>(small.constScanLine(y)), qsizetype(small.width()) * 4);
        const ChannelLook look = ChannelColors::fromPixels(pixels, small.width(), small.height());
        art.tint = look.tint.value_or(0);
        art.plate = look.plate;
    }
    return art;
}

} // namespace zorvan
