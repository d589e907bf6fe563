#pragma once

#include "app/utils/artwork_rounding.h"
#include "app/utils/cache_manager.h"
#include "app/utils/enum_traits.h"

#include <QCoroTask>
#include <QHash>
#include <QImage>
#include <QString>
#include <QUrl>

#include <list>
#include <optional>

// Sizing of server artwork: a layout size in logical pixels becomes a pixel
// size rounded to coarse steps, so that the same artwork shown in slightly
// different layouts maps to one server resize request and one cache entry;
// decoded images are bounded per kind of artwork.

namespace zorvan {

ZORVAN_ENUM(ImageType, poster, art, thumb, logo, heroLogo, avatar, square)

struct ImageSize
{
    int width = 0;
    int height = 0;
    friend bool operator==(const ImageSize &, const ImageSize &) = default;
};

// What the display allows: `factor` is 1 in reduced mode, otherwise the
// display's shortest side / 1080 limited to 1 … 2; `reduced` is the
// reduced-effects mode.
struct ImageDisplayBudget
{
    double factor = 1.0;
    bool reduced = false;
};

// The part of a server client that builds artwork URLs.
class ArtworkUrlBuilder
{
public:
    virtual ~ArtworkUrlBuilder() = default;
    // Absolute URL of a server image path, scaled by the server when a size is given.
    virtual QString thumbnailUrl(const QString &path, std::optional<int> width = std::nullopt,
                                 std::optional<int> height = std::nullopt, bool cover = true) const = 0;
    // A resize request for an image elsewhere on the web.
    virtual QString externalImageUrl(const QString &url, bool cover, std::optional<int> height,
                                     std::optional<int> width) const = 0;
};

// The cache keys of artwork URLs, remembered for the 512 most recently used
// URLs so a screen rebuilt over and over does not hash them again.
class ArtworkCacheKeys
{
public:
    static constexpr int capacity = 512;

    QString keyFor(const QString &url);
    bool remembers(const QString &url) const { return m_index.contains(url); }
    int size() const { return int(m_index.size()); }

private:
    using Order = std::list<std::pair<QString, QString>>; // most recent first
    Order m_order;
    QHash<QString, Order::iterator> m_index;
};

// Headers that artwork requests to one server carry, for a server that takes
// its token in a header rather than in the address. Kept per base address: a
// request carries a base's headers when its URL lies under that base (same
// scheme, host and port, and a path below the base's). At most `capacity`
// bases, the oldest set first forgotten. UI thread only.
class ArtworkRequestHeaders
{
public:
    static constexpr int capacity = 64;

    // What requests under `baseUrl` carry from now on; empty headers stop it.
    void set(const QString &baseUrl, HttpHeaderList headers);
    HttpHeaderList headersFor(const QString &url) const;
    int size() const { return int(m_entries.size()); }

private:
    struct Entry
    {
        QUrl base;
        HttpHeaderList headers;
    };
    QList<Entry> m_entries; // oldest first
};

namespace media_image_helper {

// Whether the type's artwork is cropped to fill its slot (logos are fitted).
bool coversSlot(ImageType type);

// The URL to load `path` (a server path or a full URL) at a slot of `height` x
// `width` logical pixels (a non-finite value means unbounded); "" when there
// is nothing to load.
QString getOptimizedImageUrl(const ArtworkUrlBuilder *client, const QString &path, double devicePixelRatio,
                             double height, double width, ImageType type = ImageType::poster,
                             ImageDisplayBudget budget = {});

// False for an empty path, a resize request already and a full URL.
bool shouldTranscode(const QString &path);

// The pixel size to ask a server for, shaped by type and rounded.
ImageSize calculateOptimalDimensions(ImageType type, double devicePixelRatio, double height, double width,
                                     ImageDisplayBudget budget = {});

// Widths up to a multiple of 40 within 160 … 1920·factor, heights up to a
// multiple of 60 within 240 … 1080·factor.
ImageSize roundDimensions(double width, double height, ImageDisplayBudget budget = {});

// The size a decoded image may keep in memory for a slot of `height` x `width`
// physical pixels (a non-finite value takes the type's cap).
ImageSize getMemCacheDimensions(double height, double width, ImageType type, ImageDisplayBudget budget = {});

// The ratio to size artwork by: the context's ratio, raised to the display's
// physical width / 1920 (limited to 1 … 3) when the display is known, and to 2
// on TV devices.
double effectiveDevicePixelRatio(double contextRatio, std::optional<int> displayPhysicalWidth, bool isTv);

// The budget factor of a display whose shortest side has this many physical
// pixels: 1 in reduced mode, otherwise side / 1080 limited to 1 … 2.
double displayBudgetFactor(std::optional<int> shortestSide, bool reduced);

// "plex_optimized_" + the lower-case hex SHA-1 of the URL's UTF-8 bytes.
QString artworkCacheKey(const QString &url);

// Loads server artwork through the disk cache under the URL's cache key (so
// different URLs never share a file and one URL always finds its own), sent
// with "User-Agent: Zorvan", and decodes it fitted within `decode` (see
// boundedDecode) on the thread pool, with its corners cut there when
// `rounding` is given (roundedArtwork). A download still waiting for its
// turn once `wanted` says no is withdrawn. Fails like the cache's download,
// or with a FormatException when the file is no image.
QCoro::Task<QImage> serverArtwork(CacheManager &cache, ArtworkCacheKeys &keys, QString url,
                                  std::optional<ImageSize> decode = {},
                                  std::optional<ArtworkRounding> rounding = std::nullopt, HttpHeaderList headers = {},
                                  StillWanted wanted = {});
// A downloaded artwork file decoded and cut as serverArtwork() does it, on
// the thread pool. Fails with a FormatException when the file is no image.
QCoro::Task<QImage> localArtwork(QString file, std::optional<ImageSize> decode = {},
                                 std::optional<ArtworkRounding> rounding = std::nullopt);

// Decodes an image file resized to fit within `decode`, keeping its aspect
// ratio; a width or height below 1 counts as absent, and with neither given
// the image keeps its own size. A null image when the file cannot be decoded.
QImage boundedDecode(const QString &file, std::optional<ImageSize> decode);

} // namespace media_image_helper

} // namespace zorvan
