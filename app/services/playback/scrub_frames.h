#pragma once

#include "app/media/items/media_stream.h"
#include "app/media/playback/playback_types.h"
#include "app/mpv/player_types.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zorvan {

// One thumbnail of a BIF index: its encoded image bytes (a buffer of its own,
// so the same frame is always the same buffer) and width over height.
struct BytesScrubFrame
{
    QByteArray bytes;
    double aspectRatio = 16.0 / 9.0;
};

// One tile of a trickplay sheet: the sheet's image source, the tile's column
// and row among the sheet's columns and rows, and the tile's size.
struct SheetScrubFrame
{
    QString sheetSource;
    int column = 0;
    int row = 0;
    int columns = 1;
    int rows = 1;
    QSize tileSize;

    double aspectRatio() const
    {
        return tileSize.height() > 0 ? double(tileSize.width()) / tileSize.height() : 16.0 / 9.0;
    }
};

using ScrubFrame = std::variant<BytesScrubFrame, SheetScrubFrame>;
// The scrub frame of a position; none where there is none. Synchronous and
// cheap: the timeline calls it on hover moves.
using ScrubFrameLookup = std::function<std::optional<ScrubFrame>(PlayerDuration)>;

double scrubFrameAspectRatio(const ScrubFrame &frame);
// Tells two frames' pictures apart: a bytes frame by its buffer, a sheet tile
// by its sheet, column, row and grid.
quintptr scrubFrameKey(const ScrubFrame &frame);

// The thumbnails of a BIF file ("\x89BIF\r\n\x1a\n", version, count, the
// timestamp unit in ms (0: 1000), then at 64 the index of timestamp and offset
// pairs closed by a 0xffffffff timestamp). Frames are cut once, at parse.
class BifThumbnails
{
public:
    // None when the bytes are not a BIF index or an entry points outside them.
    static std::optional<BifThumbnails> parse(const QByteArray &file, std::optional<double> aspectRatio = {});

    qsizetype frameCount() const { return m_frames.size(); }
    // The last frame whose timestamp is at or before `position`; none before the first.
    std::optional<ScrubFrame> frameAt(PlayerDuration position) const;

private:
    struct Frame
    {
        qint64 timestampMs;
        QByteArray bytes;
    };
    QList<Frame> m_frames;
    double m_aspectRatio = 16.0 / 9.0;
};

// The tiles of one trickplay resolution: thumbnail i of N sits in sheet
// i / (C x R) at column (i mod C x R) mod C and row (i mod C x R) / C. Each
// sheet's source is made once; moving to another sheet fetches the next one
// (forward) or the previous one (back) ahead through `prefetch`.
class TrickplayTiles
{
public:
    TrickplayTiles(TrickplayInfo info, std::function<QString(int sheet)> sheetSource,
                   std::function<void(const QString &source)> prefetch = {});

    std::optional<ScrubFrame> frameAt(PlayerDuration position);
    bool isAvailable() const { return !m_disposed && m_info.thumbnailCount >= 1; }
    void dispose() { m_disposed = true; }

private:
    QString sourceOf(int sheet);

    TrickplayInfo m_info;
    std::function<QString(int)> m_sheetSource;
    std::function<void(const QString &)> m_prefetch;
    QHash<int, QString> m_sources;
    std::optional<int> m_lastSheet;
    bool m_disposed = false;
};

// The frames of the playing item, as its server offers them: a BIF index read
// once (parsed off the UI thread), or trickplay tile sheets. Lookups are
// synchronous and never touch the network.
class ScrubFrameSource
{
public:
    // The largest index file taken; exactly this size is still read.
    static constexpr qint64 maxIndexBytes = 200LL * 1024 * 1024;

    // None when the source offers no frames: no index file, an empty or
    // oversized one ("BIF file too large (<n> bytes), skipping"), one that
    // does not parse or fails to download ("BIF download/parse failed").
    static QCoro::Task<std::shared_ptr<ScrubFrameSource>> open(ScrubPreviewSource source,
                                                               std::optional<double> aspectRatio = {});

    bool isAvailable() const;
    std::optional<ScrubFrame> frameAt(PlayerDuration position);
    void dispose();

private:
    std::optional<BifThumbnails> m_bif;
    std::optional<TrickplayTiles> m_tiles;
};

} // namespace zorvan
