#pragma once

#include "app/media/items/media_stream.h"
#include "app/mpv/player_types.h"

#include <QByteArray>
#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QMap>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zorvan {

class JellyfinRequests;
class PlexImageCacheManager;

// One thumbnail of a BIF file: its encoded image, as stored in the file, and
// width over height. The bytes share the downloaded file's buffer (no copy),
// which lives as long as any frame of it does, so a frame stays valid after
// its source was disposed; the same frame is always the same bytes.
struct BytesScrubFrame
{
    QByteArray bytes;
    double aspectRatio = 16.0 / 9.0;
};

// The loader of one trickplay sheet's whole picture, fetched through the
// shared image cache at its own size. Making one fetches nothing: drawing its
// `source()` does, or `kickOff()` ahead of need. UI thread only.
class ScrubSheetImage : public std::enable_shared_from_this<ScrubSheetImage>
{
public:
    // Brings the picture of a URL into the image cache; fails when it cannot.
    using Fetch = std::function<QCoro::Task<void>(QString url)>;

    ScrubSheetImage(QString url, Fetch fetch) : m_url(std::move(url)), m_fetch(std::move(fetch)) {}

    const QString &url() const { return m_url; }
    // What the frame view draws: the image cache's address of the sheet at its
    // own size ("image://artwork/<url>").
    QString source() const;
    // Starts bringing the picture into the cache, unless that is already
    // under way; the one listener goes when the picture arrived or failed
    // (a failure is dropped). Nothing without a fetch.
    void kickOff();
    bool isResolving() const { return m_resolving; }

private:
    QString m_url;
    Fetch m_fetch;
    bool m_resolving = false;
};

// One tile of a trickplay sheet: the sheet's loader, the tile's column and row
// among the sheet's columns and rows, and the tile's size in pixels.
struct SheetScrubFrame
{
    std::shared_ptr<ScrubSheetImage> image;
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
// Tells two frames' pictures apart: a bytes frame by its bytes' address and
// length, a sheet tile by its sheet, column, row and grid.
quintptr scrubFrameKey(const ScrubFrame &frame);

// The pictures of the timeline while the user scrubs, as the playing item's
// server offers them; made by the server's client when playback starts, kept
// by the player screen for that playback. Lookups are synchronous, cheap and
// never wait on the network. UI thread only.
class ScrubPreviewSource
{
public:
    virtual ~ScrubPreviewSource() = default;

    virtual bool isAvailable() const = 0;
    // The frame of `position` (whole milliseconds), or none.
    virtual std::optional<ScrubFrame> getFrame(PlayerDuration position) = 0;
    // Gives no frames from now on; frames handed out stay valid.
    virtual void dispose() = 0;
};

// The thumbnails of one BIF file: "\x89BIF\r\n\x1a\n", version, image count
// N, the timestamp multiplier in ms (0: 1000), then at 64 the index of N + 1
// (timestamp, offset) pairs, the last one closing the last image.
class BifThumbnailService final : public ScrubPreviewSource
{
public:
    // Downloads the whole file: its bytes, or none when there is none.
    using FetchBytes = std::function<QCoro::Task<std::optional<QByteArray>>()>;

    // The largest file read; exactly this size still is.
    static constexpr qint64 maxFileBytes = 200LL * 1024 * 1024;

    struct Frame
    {
        QByteArray imageBytes; // shares the file's buffer
        qint64 timestampMs = 0;
    };

    // Fetches and parses the file (away from the UI thread) into the frames;
    // none after an empty answer, an oversized file ("BIF file too large (<n>
    // bytes), skipping") or a failed download or parse ("BIF download/parse
    // failed"). The caller keeps the service alive until it finished.
    QCoro::Task<void> load(FetchBytes fetchBytes, std::optional<double> aspectRatio = std::nullopt);
    // A service that loaded frames from `fetchBytes`; none when it found none.
    static QCoro::Task<std::shared_ptr<BifThumbnailService>> loaded(FetchBytes fetchBytes,
                                                                    std::optional<double> aspectRatio = std::nullopt);

    // The frames of a BIF file in index order, empty when it is none: each
    // image runs from its entry's offset to the next entry's; an entry not
    // ending after it starts, or ending past the file, is skipped.
    static QList<Frame> parseBifBytes(const QByteArray &bytes);

    // The image of the last frame at or before `position`; the first one
    // before every frame; none without frames.
    std::optional<QByteArray> getThumbnail(PlayerDuration position) const;
    std::optional<ScrubFrame> getFrame(PlayerDuration position) override;
    bool isAvailable() const override { return m_frames && !m_frames->isEmpty(); }
    void dispose() override { m_frames.reset(); }

private:
    std::optional<QList<Frame>> m_frames;
    std::optional<double> m_aspectRatio;
};

// Where one thumbnail sits among the trickplay sheets.
struct TrickplayTileLocation
{
    int sheetIndex = 0;
    int column = 0;
    int row = 0;
    int columns = 0;
    int rows = 0;
    QSize tileSize;

    friend bool operator==(const TrickplayTileLocation &, const TrickplayTileLocation &) = default;
};

// The tiles of one trickplay width of a Jellyfin item: thumbnail i sits in
// sheet i / (C x R), at column (i mod C x R) mod C and row (i mod C x R) / C.
// Each sheet has one loader; moving to another sheet fetches the next one
// (scrubbing forward) or the previous one (back) ahead.
class JellyfinTrickplayService final : public ScrubPreviewSource
{
public:
    using SheetUrl = std::function<QString(int sheetIndex)>;

    // The service of the smallest width of at least 160 pixels, else of the
    // largest; none for an empty map. Sheets come through the client's image
    // cache (none: they are not fetched ahead).
    static std::shared_ptr<JellyfinTrickplayService> create(const JellyfinRequests &client, const QString &itemId,
                                                            const QMap<int, TrickplayInfo> &trickplay,
                                                            std::optional<QString> mediaSourceId);

    JellyfinTrickplayService(TrickplayInfo info, SheetUrl sheetUrl, ScrubSheetImage::Fetch fetchSheet = {});

    const TrickplayInfo &info() const { return m_info; }
    std::optional<TrickplayTileLocation> tileLocationFor(PlayerDuration position) const;
    QString sheetUrlFor(int sheetIndex) const;
    std::optional<ScrubFrame> getFrame(PlayerDuration position) override;
    bool isAvailable() const override { return !m_disposed && m_info.thumbnailCount >= 1; }
    void dispose() override;

private:
    std::shared_ptr<ScrubSheetImage> providerFor(int sheetIndex);
    void maybePrefetchAdjacent(int sheetIndex);

    TrickplayInfo m_info;
    SheetUrl m_sheetUrl;
    ScrubSheetImage::Fetch m_fetchSheet;
    std::optional<int> m_lastSheetIndex;
    bool m_disposed = false;
    QHash<int, std::shared_ptr<ScrubSheetImage>> m_providers;
};

// The sheet fetch through `cache`: the picture at its own size, kept in the
// cache's memory part, where the frame view finds it.
ScrubSheetImage::Fetch sheetImageFetchThrough(PlexImageCacheManager &cache);

} // namespace zorvan
