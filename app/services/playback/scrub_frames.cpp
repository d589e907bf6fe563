#include "app/services/playback/scrub_frames.h"

#include "app/services/services_log.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/logging/app_logger.h"

#include <QtEndian>

#include <algorithm>

namespace zorvan {

namespace {

constexpr char kBifMagic[] = "\x89\x42\x49\x46\x0d\x0a\x1a\x0a";
constexpr qsizetype kBifIndexStart = 64;
constexpr quint32 kBifIndexEnd = 0xffffffffu;

quint32 readU32(const QByteArray &bytes, qsizetype at)
{
    return qFromLittleEndian<quint32>(bytes.constData() + at);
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
    if (const auto *bytes = std::get_if<BytesScrubFrame>(&frame))
        return quintptr(bytes->bytes.constData());
    const auto &sheet = std::get<SheetScrubFrame>(frame);
    return quintptr(qHashMulti(0, sheet.sheetSource, sheet.column, sheet.row, sheet.columns, sheet.rows));
}

std::optional<BifThumbnails> BifThumbnails::parse(const QByteArray &file, std::optional<double> aspectRatio)
{
    if (file.size() < kBifIndexStart || !file.startsWith(QByteArray::fromRawData(kBifMagic, 8)))
        return std::nullopt;
    const quint32 count = readU32(file, 12);
    const quint32 unit = readU32(file, 16);
    const qint64 unitMs = unit == 0 ? 1000 : unit;
    // count entries and the closing one
    if (qint64(count) + 1 > (file.size() - kBifIndexStart) / 8)
        return std::nullopt;
    BifThumbnails thumbnails;
    if (aspectRatio && *aspectRatio > 0)
        thumbnails.m_aspectRatio = *aspectRatio;
    thumbnails.m_frames.reserve(count);
    for (quint32 i = 0; i < count; ++i) {
        const qsizetype entry = kBifIndexStart + qsizetype(i) * 8;
        const quint32 timestamp = readU32(file, entry);
        const quint32 offset = readU32(file, entry + 4);
        const quint32 end = readU32(file, entry + 12);
        if (timestamp == kBifIndexEnd)
            break;
        if (offset > end || end > quint32(file.size()))
            return std::nullopt;
        // A copy per frame: each frame is a buffer of its own.
        thumbnails.m_frames.append(Frame{qint64(timestamp) * unitMs, file.mid(offset, end - offset)});
    }
    std::stable_sort(thumbnails.m_frames.begin(), thumbnails.m_frames.end(),
                     [](const Frame &a, const Frame &b) { return a.timestampMs < b.timestampMs; });
    return thumbnails;
}

std::optional<ScrubFrame> BifThumbnails::frameAt(PlayerDuration position) const
{
    const qint64 ms = position.count();
    const auto after = std::upper_bound(m_frames.cbegin(), m_frames.cend(), ms,
                                        [](qint64 at, const Frame &frame) { return at < frame.timestampMs; });
    if (after == m_frames.cbegin())
        return std::nullopt;
    return BytesScrubFrame{std::prev(after)->bytes, m_aspectRatio};
}

TrickplayTiles::TrickplayTiles(TrickplayInfo info, std::function<QString(int)> sheetSource,
                               std::function<void(const QString &)> prefetch)
    : m_info(info), m_sheetSource(std::move(sheetSource)), m_prefetch(std::move(prefetch))
{}

QString TrickplayTiles::sourceOf(int sheet)
{
    auto found = m_sources.find(sheet);
    if (found == m_sources.end())
        found = m_sources.insert(sheet, m_sheetSource(sheet));
    return *found;
}

std::optional<ScrubFrame> TrickplayTiles::frameAt(PlayerDuration position)
{
    const int columns = m_info.tileWidth;
    const int rows = m_info.tileHeight;
    const int count = m_info.thumbnailCount;
    if (m_disposed || count <= 0 || m_info.interval <= 0 || columns <= 0 || rows <= 0)
        return std::nullopt;
    const int perSheet = columns * rows;
    const qint64 index = std::clamp<qint64>(position.count() / m_info.interval, 0, count - 1);
    const int sheet = int(index / perSheet);
    const int inSheet = int(index - qint64(sheet) * perSheet);
    const QString source = sourceOf(sheet);
    if (m_lastSheet && *m_lastSheet != sheet && m_prefetch) {
        const int ahead = sheet > *m_lastSheet ? sheet + 1 : sheet - 1;
        if (ahead >= 0 && qint64(ahead) * perSheet < count)
            m_prefetch(sourceOf(ahead));
    }
    m_lastSheet = sheet;
    return SheetScrubFrame{.sheetSource = source,
                           .column = inSheet % columns,
                           .row = inSheet / columns,
                           .columns = columns,
                           .rows = rows,
                           .tileSize = QSize(m_info.width, m_info.height)};
}

QCoro::Task<std::shared_ptr<ScrubFrameSource>> ScrubFrameSource::open(ScrubPreviewSource source,
                                                                      std::optional<double> aspectRatio)
{
    auto frames = std::make_shared<ScrubFrameSource>();
    if (source.kind == u"trickplay") {
        if (!source.trickplay || !source.sheetUrl)
            co_return std::shared_ptr<ScrubFrameSource>();
        frames->m_tiles.emplace(*source.trickplay, source.sheetUrl);
        co_return frames->isAvailable() ? frames : std::shared_ptr<ScrubFrameSource>();
    }
    if (source.kind != u"bif" || !source.fetchBytes)
        co_return std::shared_ptr<ScrubFrameSource>();
    try {
        const std::optional<QByteArray> bytes = co_await source.fetchBytes();
        if (!bytes || bytes->isEmpty())
            co_return std::shared_ptr<ScrubFrameSource>();
        if (bytes->size() > maxIndexBytes) {
            appLogger(lcServers())
                    .warning(QStringLiteral("BIF file too large (%1 bytes), skipping").arg(bytes->size()));
            co_return std::shared_ptr<ScrubFrameSource>();
        }
        const auto parse = [file = *bytes, aspectRatio] { return BifThumbnails::parse(file, aspectRatio); };
        frames->m_bif = co_await runInPool(parse);
        if (!frames->m_bif) {
            appLogger(lcServers())
                    .warning(QStringLiteral("BIF download/parse failed"), QStringLiteral("not a BIF index"));
            co_return std::shared_ptr<ScrubFrameSource>();
        }
    } catch (...) {
        appLogger(lcServers())
                .warning(QStringLiteral("BIF download/parse failed"), errorText(std::current_exception()));
        co_return std::shared_ptr<ScrubFrameSource>();
    }
    co_return frames->isAvailable() ? frames : std::shared_ptr<ScrubFrameSource>();
}

bool ScrubFrameSource::isAvailable() const
{
    if (m_tiles)
        return m_tiles->isAvailable();
    return m_bif && m_bif->frameCount() > 0;
}

std::optional<ScrubFrame> ScrubFrameSource::frameAt(PlayerDuration position)
{
    if (m_tiles)
        return m_tiles->frameAt(position);
    return m_bif ? m_bif->frameAt(position) : std::nullopt;
}

void ScrubFrameSource::dispose()
{
    if (m_tiles)
        m_tiles->dispose();
    m_bif.reset();
}

} // namespace zorvan
