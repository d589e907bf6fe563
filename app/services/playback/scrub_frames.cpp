/*
 * Supplies the pictures shown while scrubbing from two kinds of source: a single file of images,
 * downloaded and cut up in advance, and sheets of tiles, loaded by address when needed. The file
 * source has no frames until its load has finished. The sheet source works out a tile from the
 * position alone and hands it out with the sheet's shared loader, whether or not the picture has
 * arrived. Loading runs in coroutines that log a failure and end normally, so scrubbing goes on
 * without the picture.
 */
#include "app/services/playback/scrub_frames.h"

#include "app/services/artwork/artwork_images.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/jellyfin/jellyfin_auth_header.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/jellyfin/jellyfin_playback_urls.h"
#include "app/services/services_log.h"
#include "app/utils/async/isolate_run.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QtEndian>

#include <algorithm>

namespace zorvan {

namespace {

// The literal also has a closing zero, which is why the comparison names a length of 8.
constexpr char kBifMagic[] = "\x89\x42\x49\x46\x0d\x0a\x1a\x0a";
constexpr qint64 kBifHeaderBytes = 64;
constexpr qint64 kBifEntryBytes = 8;

// Does no bounds check: the caller must know that four bytes exist at `at`. The address need not
// be aligned.
quint32 readU32(const QByteArray &bytes, qint64 at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
}

// `size` bytes at `offset` of `buffer` as an array sharing its allocation:
// the view holds a reference to the buffer, so it lives as long as the view.
QByteArray sharedSlice(QByteArray &buffer, qint64 offset, qint64 size)
{
    // Copying the data pointer raises the buffer's reference count without copying bytes. The
    // slice has no closing zero, since the next image's bytes may follow, so readers must go by
    // its size.
    QByteArray::DataPointer view = buffer.data_ptr();
    view.ptr += offset;
    view.size = size;
    return QByteArray(std::move(view));
}

} // namespace

double scrubFrameAspectRatio(const ScrubFrame &frame)
{
    if (const auto *bytes = std::get_if<BytesScrubFrame>(&frame))
        return bytes->aspectRatio;
    return std::get<SheetScrubFrame>(frame).aspectRatio();
}

quintptr scrubFrameKey(const ScrubFrame &frame)
{
    // Hashing the address instead of the contents costs the same for an image of any size, and
    // works because a frame's slices all point to the same place in the shared buffer.
    if (const auto *bytes = std::get_if<BytesScrubFrame>(&frame))
        return quintptr(qHashMulti(0, quintptr(bytes->bytes.constData()), bytes->bytes.size()));
    const auto &sheet = std::get<SheetScrubFrame>(frame);
    // A frame without a loader counts as having an empty URL, so it still gets a key.
    return quintptr(qHashMulti(0, sheet.image ? sheet.image->url() : QString(), sheet.column, sheet.row, sheet.columns,
                               sheet.rows));
}

// ---- sheet loaders ----------------------------------------------------------

QString ScrubSheetImage::source() const
{
    return ArtworkImages::providerUrl(m_url).toString();
}

void ScrubSheetImage::kickOff()
{
    // Repeated calls during a fetch start nothing new. The flag falls when the fetch ends, so a
    // later call asks the fetch function again.
    if (m_resolving || !m_fetch)
        return;
    m_resolving = true;
    // Everything comes in as a parameter because parameters are copied into the coroutine, while
    // captures would vanish with the lambda when `kickOff` returns. The copy of `fetch` also keeps
    // that function's own captures alive while it runs. The weak pointer lets the sheet be
    // released in the meantime.
    auto resolve = [](std::weak_ptr<ScrubSheetImage> sheet, Fetch fetch, QString url) -> QCoro::Task<void> {
        try {
            // Failures are caught around this call alone, so the flag below is cleared after an
            // error too.
            co_await fetch(url);
        } catch (...) {
            appLogger(lcServers())
                    .debug(QStringLiteral("Trickplay sheet prefetch failed"), errorText(std::current_exception()));
        }
        if (const std::shared_ptr<ScrubSheetImage> alive = sheet.lock())
            alive->m_resolving = false;
    };
    // The sheet must be owned by a shared pointer; otherwise the weak pointer is empty and
    // `m_resolving` would stay true.
    runDetached(resolve(weak_from_this(), m_fetch, m_url), QStringLiteral("Trickplay sheet prefetch failed"),
                LogLevel::debug);
}

// The cache is captured by reference and must outlive every copy of the returned function,
// including those held by sheets.
ScrubSheetImage::Fetch sheetImageFetchThrough(PlexImageCacheManager &cache)
{
    return [&cache](QString url) -> QCoro::Task<void> {
        const ImageSize anySize;
        co_await loadArtworkIntoMemory(cache, std::move(url), anySize);
    };
}

// ---- BIF --------------------------------------------------------------------

QList<BifThumbnailService::Frame> BifThumbnailService::parseBifBytes(const QByteArray &bytes)
{
    const qint64 length = bytes.size();
    // The length is tested first, which also makes the header reads at 12 and 16 valid.
    if (length < kBifHeaderBytes || !bytes.startsWith(QByteArray::fromRawData(kBifMagic, 8)))
        return {};
    const qint64 count = readU32(bytes, 12);
    const quint32 multiplier = readU32(bytes, 16);
    // With a stored multiplier of 0, a timestamp of 7 means 7000 ms; with 500 it means 3500 ms.
    const qint64 unitMs = multiplier == 0 ? 1000 : multiplier;
    // The header and N + 1 entries, summed in 64 bits (N may be 0xffffffff).
    if (length < kBifHeaderBytes + kBifEntryBytes * (count + 1))
        return {};
    // Frames share one counted buffer: raw data (which counts nothing) is
    // copied once into a buffer of its own first.
    QByteArray buffer = bytes;
    if (!buffer.data_ptr().d_ptr())
        buffer = QByteArray(bytes.constData(), bytes.size());
    QList<Frame> frames;
    // The count comes from the file, but the length check above has limited it to what the file's
    // size can index, so a forged count cannot reserve more.
    frames.reserve(count);
    for (qint64 i = 0; i < count; ++i) {
        const qint64 entry = kBifHeaderBytes + i * kBifEntryBytes;
        const qint64 timestamp = readU32(buffer, entry);
        const qint64 start = readU32(buffer, entry + 4);
        // For entry 0 the start is read at 68 and the end at 76, inside entry 1. The last image
        // reads the closing entry, which the length check included.
        const qint64 end = readU32(buffer, entry + kBifEntryBytes + 4);
        // This keeps each slice inside the buffer. Skipped entries leave no gap, so a frame's
        // place in the list can differ from its entry's number.
        if (start >= end || end > length)
            continue;
        frames.append(Frame{sharedSlice(buffer, start, end - start), unitMs * timestamp});
    }
    return frames;
}

QCoro::Task<void> BifThumbnailService::load(FetchBytes fetchBytes, std::optional<double> aspectRatio)
{
    m_aspectRatio = aspectRatio;
    // Dropping the old frames before the first wait makes the service unavailable during a reload,
    // so pictures of the earlier file are not shown.
    m_frames.reset();
    try {
        std::optional<QByteArray> bytes;
        if (fetchBytes)
            bytes = co_await fetchBytes();
        if (!bytes || bytes->isEmpty())
            co_return;
        if (bytes->size() > maxFileBytes) {
            appLogger(lcServers())
                    .warning(QStringLiteral("BIF file too large (%1 bytes), skipping").arg(bytes->size()));
            co_return;
        }
        // The bytes move into the closure and no member is touched, so the parser shares nothing
        // with the service while it runs on another thread.
        auto parse = [file = std::move(*bytes)] { return parseBifBytes(file); };
        QList<Frame> frames = co_await tryIsolateRun(std::move(parse));
        // A file that parses to no frames leaves an empty list, which `isAvailable` treats like no
        // list.
        m_frames = std::move(frames);
    } catch (...) {
        appLogger(lcServers())
                .warning(QStringLiteral("BIF download/parse failed"), errorText(std::current_exception()));
        m_frames.reset();
    }
}

QCoro::Task<std::shared_ptr<BifThumbnailService>> BifThumbnailService::loaded(FetchBytes fetchBytes,
                                                                              std::optional<double> aspectRatio)
{
    auto service = std::make_shared<BifThumbnailService>();
    // The pointer held by this coroutine keeps the service alive for the whole of `load`.
    co_await service->load(std::move(fetchBytes), aspectRatio);
    if (!service->isAvailable())
        co_return std::shared_ptr<BifThumbnailService>();
    co_return service;
}

// The search relies on timestamps that do not fall from one frame to the next; the parser keeps
// the file's order and does not sort.
std::optional<QByteArray> BifThumbnailService::getThumbnail(PlayerDuration position) const
{
    if (!m_frames || m_frames->isEmpty())
        return std::nullopt;
    const QList<Frame> &frames = *m_frames;
    const qint64 ms = position.count();
    qsizetype lo = 0;
    qsizetype hi = frames.size() - 1;
    while (lo < hi) {
        // Rounding up makes `lo = mid` always advance; rounded down, lo 0 and hi 1 would repeat
        // forever. For frames at 0, 10000 and 20000 and position 12000, mid 1 sets lo to 1, then
        // mid 2 sets hi to 1, and frame 1 is returned.
        const qsizetype mid = (lo + hi + 1) / 2;
        if (ms < frames.at(mid).timestampMs)
            hi = mid - 1;
        else
            lo = mid;
    }
    return frames.at(lo).imageBytes;
}

std::optional<ScrubFrame> BifThumbnailService::getFrame(PlayerDuration position)
{
    std::optional<QByteArray> bytes = getThumbnail(position);
    if (!bytes)
        return std::nullopt;
    return BytesScrubFrame{std::move(*bytes), m_aspectRatio.value_or(16.0 / 9.0)};
}

// ---- trickplay --------------------------------------------------------------

std::shared_ptr<JellyfinTrickplayService> JellyfinTrickplayService::create(const JellyfinRequests &client,
                                                                           const QString &itemId,
                                                                           const QMap<int, TrickplayInfo> &trickplay,
                                                                           std::optional<QString> mediaSourceId)
{
    if (trickplay.isEmpty())
        return nullptr;
    // The map's keys are the widths, ascending.
    const QList<int> widths = trickplay.keys();
    // Widths 120, 320 and 640 give 320; with only 80 and 120 the search finds nothing and 120 is
    // taken.
    const auto reaching = std::find_if(widths.cbegin(), widths.cend(), [](int width) { return width >= 160; });
    const int width = reaching != widths.cend() ? *reaching : widths.last();
    const auto info = trickplay.constFind(width);
    if (info == trickplay.cend())
        return nullptr;
    PlexImageCacheManager *images = client.environment().imageCache;
    const JellyfinConnection connection = client.connection();
    // The sheets carry the token in the Authorization header, as every other
    // request to the server does: recent servers refuse it in the address.
    if (images) {
        // Registered before the service exists, so the first sheet request already carries it.
        images->requestHeaders().set(
                connection.baseUrl,
                {{QByteArrayLiteral("Authorization"),
                  buildJellyfinAuthHeader(jellyfinClientVersion(), connection.deviceId,
                                          QString::fromUtf16(kJellyfinClientName), connection.accessToken)
                          .toUtf8()}});
    }
    // Captures copies, so addresses can still be built after the client is gone.
    SheetUrl sheetUrl = [connection, itemId, width, mediaSourceId](int sheetIndex) {
        return buildJellyfinTrickplayTileUrl(connection.baseUrl, connection.deviceId, itemId, width, sheetIndex,
                                             mediaSourceId);
    };
    return std::make_shared<JellyfinTrickplayService>(
            *info, std::move(sheetUrl), images ? sheetImageFetchThrough(*images) : ScrubSheetImage::Fetch());
}

JellyfinTrickplayService::JellyfinTrickplayService(TrickplayInfo info, SheetUrl sheetUrl,
                                                   ScrubSheetImage::Fetch fetchSheet)
    : m_info(info), m_sheetUrl(std::move(sheetUrl)), m_fetchSheet(std::move(fetchSheet))
{}

std::optional<TrickplayTileLocation> JellyfinTrickplayService::tileLocationFor(PlayerDuration position) const
{
    const qint64 count = m_info.thumbnailCount;
    if (m_disposed || count <= 0 || m_info.interval <= 0)
        return std::nullopt;
    // A negative position gives the first thumbnail and one past the end the last. At an interval
    // of 10000 ms and 10 by 10 tiles, position 1234000 is index 123: sheet 1, local 23, column 3,
    // row 2.
    const qint64 index = std::clamp<qint64>(position.count() / m_info.interval, 0, count - 1);
    // Widened before multiplying so that large grids do not overflow an int; an empty grid is
    // turned away before it is divided by.
    const qint64 perSheet = qint64(m_info.tileWidth) * m_info.tileHeight;
    if (perSheet <= 0)
        return std::nullopt;
    const qint64 sheetIndex = index / perSheet;
    const qint64 local = index - sheetIndex * perSheet;
    return TrickplayTileLocation{.sheetIndex = int(sheetIndex),
                                 .column = int(local % m_info.tileWidth),
                                 .row = int(local / m_info.tileWidth),
                                 .columns = m_info.tileWidth,
                                 .rows = m_info.tileHeight,
                                 .tileSize = QSize(m_info.width, m_info.height)};
}

QString JellyfinTrickplayService::sheetUrlFor(int sheetIndex) const
{
    return m_sheetUrl ? m_sheetUrl(sheetIndex) : QString();
}

std::shared_ptr<ScrubSheetImage> JellyfinTrickplayService::providerFor(int sheetIndex)
{
    // The lookup inserts an empty pointer for a new sheet, which is then filled in place. All
    // tiles of a sheet thus share one loader and its `m_resolving` flag.
    std::shared_ptr<ScrubSheetImage> &provider = m_providers[sheetIndex];
    if (!provider)
        provider = std::make_shared<ScrubSheetImage>(sheetUrlFor(sheetIndex), m_fetchSheet);
    return provider;
}

void JellyfinTrickplayService::maybePrefetchAdjacent(int sheetIndex)
{
    // Moves within one sheet end here, so neighbours are considered only when the sheet changes.
    if (m_lastSheetIndex == sheetIndex)
        return;
    const std::optional<int> previous = std::exchange(m_lastSheetIndex, sheetIndex);
    const qint64 perSheet = qint64(m_info.tileWidth) * m_info.tileHeight;
    if (perSheet <= 0)
        return;
    // The last index is divided, not the count: 200 thumbnails at 100 a sheet give 199 / 100 = 1,
    // while 200 / 100 would name a third sheet.
    const qint64 lastSheet = (qint64(m_info.thumbnailCount) - 1) / perSheet;
    std::optional<int> candidate;
    // The first sheet visited counts as moving forward. At either end there is no neighbour and
    // nothing is fetched.
    if (!previous || *previous < sheetIndex) {
        if (sheetIndex + 1 <= lastSheet)
            candidate = sheetIndex + 1;
    } else if (sheetIndex - 1 >= 0) {
        candidate = sheetIndex - 1;
    }
    if (candidate)
        providerFor(*candidate)->kickOff();
}

std::optional<ScrubFrame> JellyfinTrickplayService::getFrame(PlayerDuration position)
{
    const std::optional<TrickplayTileLocation> location = tileLocationFor(position);
    if (!location)
        return std::nullopt;
    // Held as a pointer of its own, because the prefetch may insert into `m_providers` and move
    // its entries.
    std::shared_ptr<ScrubSheetImage> image = providerFor(location->sheetIndex);
    maybePrefetchAdjacent(location->sheetIndex);
    return SheetScrubFrame{.image = std::move(image),
                           .column = location->column,
                           .row = location->row,
                           .columns = location->columns,
                           .rows = location->rows,
                           .tileSize = location->tileSize};
}

void JellyfinTrickplayService::dispose()
{
    // With this set, `tileLocationFor` finds nothing, so `getFrame` cannot fill the cleared map
    // again. Frames already handed out keep their loaders through their own pointers.
    m_disposed = true;
    m_lastSheetIndex.reset();
    m_providers.clear();
}

} // namespace zorvan
