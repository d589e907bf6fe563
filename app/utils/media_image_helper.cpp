/*
 * Turns a layout slot into a pixel size, that size into an image URL, and the URL into a decoded
 * image. Sizes are shaped by artwork type and rounded to steps before they enter a URL, because
 * the URL's text is also what the disk cache key is hashed from. Loading waits for the cached file
 * and then decodes on the thread pool. The two classes at the end keep small bounded memories:
 * request headers per server base, and recently used cache keys.
 */
#include "app/utils/media_image_helper.h"

#include "app/utils/async/pool_run.h"
#include "app/utils/errors.h"

#include <QCryptographicHash>
#include <QImageReader>
#include <QUrlQuery>

#include <algorithm>
#include <cmath>

namespace zorvan::media_image_helper {

namespace {

// Steps of the rounded sizes; a sliver of floating-point noise above a step
// does not push a size to the next one.
int stepUp(double value, int step)
{
    // With step 40, 161 gives 4.025 and so 200, while 160.00000000001 stays at 160.
    return int(std::ceil(value / step - 1e-9)) * step;
}

int clamped(double value, int step, int low, int high)
{
    // NaN and both infinities end here, so the conversion to int below sees only finite values.
    if (!std::isfinite(value))
        return high;
    // The inner clamp keeps the value within int range before it is rounded. The outer one is
    // needed because rounding can pass `high`: with a limit of 2496 and step 40, 2490 rounds to
    // 2520 and is cut back to 2496, which is no multiple of 40. `low` must not exceed `high`.
    return std::clamp(stepUp(std::clamp(value, 0.0, double(high)), step), low, high);
}

ImageSize decodeCap(ImageType type, ImageDisplayBudget budget)
{
    const auto scaled = [&budget](int w, int h) {
        return ImageSize{int(std::lround(w * budget.factor)), int(std::lround(h * budget.factor))};
    };
    switch (type) {
    case ImageType::poster:
        return scaled(720, 1080);
    case ImageType::art:
        // Reduced mode lowers the cap for art alone; the other types scale by the factor in either
        // mode.
        return budget.reduced ? ImageSize{1280, 720} : scaled(1920, 1080);
    case ImageType::thumb:
        return scaled(960, 540);
    case ImageType::logo:
        return scaled(600, 300);
    case ImageType::heroLogo:
        return scaled(1000, 500);
    case ImageType::avatar:
        return scaled(300, 300);
    case ImageType::square:
        return scaled(720, 720);
    }
    return scaled(720, 1080);
}

bool isFullUrl(const QString &path)
{
    return path.startsWith(u"http://") || path.startsWith(u"https://");
}

// Appends parameters to a URL's text, leaving every byte already there as it is.
QString withParameters(const QString &url, const QStringList &parameters)
{
    if (parameters.isEmpty())
        return url;
    // Parameters must go before the fragment: "a?x=1#f" with "y=2" becomes "a?x=1&y=2#f".
    const qsizetype hash = url.indexOf(u'#');
    QString head = hash < 0 ? url : url.left(hash);
    const QString fragment = hash < 0 ? QString() : url.mid(hash);
    if (!head.contains(u'?'))
        head += u'?';
    else if (!head.endsWith(u'?') && !head.endsWith(u'&'))
        head += u'&';
    return head + parameters.join(u'&') + fragment;
}

} // namespace

bool coversSlot(ImageType type)
{
    return type != ImageType::logo && type != ImageType::heroLogo;
}

bool shouldTranscode(const QString &path)
{
    return !path.isEmpty() && !path.contains(u"/photo/:/transcode") && !isFullUrl(path);
}

ImageSize roundDimensions(double width, double height, ImageDisplayBudget budget)
{
    return {clamped(width, 40, 160, int(std::lround(1920 * budget.factor))),
            clamped(height, 60, 240, int(std::lround(1080 * budget.factor)))};
}

ImageSize calculateOptimalDimensions(ImageType type, double devicePixelRatio, double height, double width,
                                     ImageDisplayBudget budget)
{
    // An unbounded slot counts as 300 x 450 logical pixels, applied per side before the ratio.
    double w = (std::isfinite(width) ? width : 300.0) * devicePixelRatio;
    double h = (std::isfinite(height) ? height : 450.0) * devicePixelRatio;
    switch (type) {
    case ImageType::poster:
        // The width is limited to what the height allows at 2:3, then the height follows from it.
        // A 400 x 450 slot at ratio 1 gives 300 x 450, which rounds to 320 x 480.
        w = std::min(w, h * 2.0 / 3.0);
        h = 1.5 * w;
        break;
    case ImageType::art:
        if (budget.reduced) {
            w = std::min(w, 1280.0);
            h = std::min(h, 720.0);
        } else {
            // Asks for a tenth more than the slot on each side, within the limits of the rounding.
            w *= 1.1;
            h *= 1.1;
        }
        break;
    case ImageType::thumb:
        w = std::min(w, h * 16.0 / 9.0);
        break;
    case ImageType::logo:
    case ImageType::heroLogo:
        break;
    case ImageType::avatar:
    case ImageType::square:
        // Both sides start equal but are rounded with their own steps and minimums, so 100 x 100
        // comes out as 160 x 240.
        w = h = std::min(w, h);
        break;
    }
    return roundDimensions(w, h, budget);
}

ImageSize getMemCacheDimensions(double height, double width, ImageType type, ImageDisplayBudget budget)
{
    const ImageSize cap = decodeCap(type, budget);
    return {clamped(std::isnan(width) ? INFINITY : width, 40, 120, cap.width),
            clamped(std::isnan(height) ? INFINITY : height, 60, 180, cap.height)};
}

QString getOptimizedImageUrl(const ArtworkUrlBuilder *client, const QString &path, double devicePixelRatio,
                             double height, double width, ImageType type, ImageDisplayBudget budget)
{
    if (path.isEmpty())
        return QString();
    const bool cover = coversSlot(type);
    if (!isFullUrl(path)) {
        if (!client)
            return QString();
        // Only a path that is a resize request already gets here, since empty paths and full URLs
        // were handled above; it keeps the size it carries.
        if (!shouldTranscode(path))
            return client->thumbnailUrl(path);
        const ImageSize size = calculateOptimalDimensions(type, devicePixelRatio, height, width, budget);
        return client->thumbnailUrl(path, size.width, size.height, cover);
    }
    // These addresses take their size as query parameters, so they need no client. A dimension
    // already present under either name, in any letter case, is kept, and only the absent one is
    // added.
    if (path.contains(u"api_key=")) {
        const ImageSize size = calculateOptimalDimensions(type, devicePixelRatio, height, width, budget);
        bool hasWidth = false;
        bool hasHeight = false;
        for (const auto &[name, value] : QUrlQuery(QUrl(path)).queryItems()) {
            const QString lower = name.toLower();
            hasWidth = hasWidth || lower == u"maxwidth" || lower == u"width";
            hasHeight = hasHeight || lower == u"maxheight" || lower == u"height";
        }
        QStringList added;
        if (!hasWidth)
            added << QStringLiteral("maxWidth=") + QString::number(size.width);
        if (!hasHeight)
            added << QStringLiteral("maxHeight=") + QString::number(size.height);
        return withParameters(path, added);
    }
    if (!client)
        return path;
    const ImageSize size = calculateOptimalDimensions(type, devicePixelRatio, height, width, budget);
    // Height comes before width here, the reverse of thumbnailUrl(); swapped arguments would still
    // compile.
    return client->externalImageUrl(path, cover, size.height, size.width);
}

double effectiveDevicePixelRatio(double contextRatio, std::optional<int> displayPhysicalWidth, bool isTv)
{
    double ratio = contextRatio;
    // A display 3840 pixels wide gives 2, one 1366 wide is raised to 1. The context's ratio is
    // never lowered.
    if (displayPhysicalWidth)
        ratio = std::max(ratio, std::clamp(*displayPhysicalWidth / 1920.0, 1.0, 3.0));
    return isTv ? std::max(ratio, 2.0) : ratio;
}

double displayBudgetFactor(std::optional<int> shortestSide, bool reduced)
{
    if (reduced || !shortestSide)
        return 1.0;
    // A shortest side of 1440 gives about 1.33, which lifts the art cap from 1920 x 1080 to 2560 x
    // 1440.
    return std::clamp(*shortestSide / 1080.0, 1.0, 2.0);
}

QString artworkCacheKey(const QString &url)
{
    // Changing the prefix or the hash gives every URL a new key, so files cached under the old
    // keys are no longer found.
    return QStringLiteral("plex_optimized_")
            + QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha1).toHex());
}

QImage boundedDecode(const QString &file, std::optional<ImageSize> decode)
{
    QImageReader reader(file);
    // Applies the orientation stored in the file, without which a rotated photo would show on its
    // side.
    reader.setAutoTransform(true);
    const int w = decode && decode->width >= 1 ? decode->width : 0;
    const int h = decode && decode->height >= 1 ? decode->height : 0;
    if (w > 0 || h > 0) {
        // When the reader cannot tell the size up front, no scaling is set and the image is
        // decoded at its own size.
        const QSize natural = reader.size();
        if (natural.isValid() && !natural.isEmpty()) {
            // A missing side follows from the natural proportions: 2000 x 3000 with only width 300
            // gives a box of 300 x 450. Images smaller than the box are enlarged to it.
            QSize box(w > 0 ? w : natural.width() * h / natural.height(),
                      h > 0 ? h : natural.height() * w / natural.width());
            reader.setScaledSize(natural.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1)));
        }
    }
    return reader.read();
}

QCoro::Task<QImage> serverArtwork(CacheManager &cache, ArtworkCacheKeys &keys, QString url,
                                  std::optional<ImageSize> decode, std::optional<ArtworkRounding> rounding,
                                  HttpHeaderList headers, StillWanted wanted)
{
    // The key depends on the URL alone, so requests differing only in decode size, rounding or
    // headers share one cached file.
    const QString key = keys.keyFor(url);
    headers.prepend({QByteArrayLiteral("User-Agent"), QByteArrayLiteral("Zorvan")});
    const CachedFile file = co_await cache.getImageFile(QUrl(url), key, headers, std::move(wanted));
    QImage image = co_await localArtwork(file.path, decode, rounding);
    co_return image;
}

QCoro::Task<QImage> localArtwork(QString file, std::optional<ImageSize> decode, std::optional<ArtworkRounding> rounding)
{
    // Captures copies, so the pool thread works on its own values and not on the coroutine's.
    auto decodeFile = [file, decode, rounding] {
        const QImage decoded = boundedDecode(file, decode);
        return rounding ? roundedArtwork(decoded, *rounding) : decoded;
    };
    QImage image = co_await runInPool(decodeFile);
    if (image.isNull())
        throw FormatException(QStringLiteral("The artwork file is not an image"));
    co_return image;
}

} // namespace zorvan::media_image_helper

namespace zorvan {

namespace {

// A base's path with one trailing slash, so "/jf" does not cover "/jfx".
QString basePath(const QUrl &url)
{
    QString path = url.path();
    if (!path.endsWith(QLatin1Char('/')))
        path.append(QLatin1Char('/'));
    return path;
}

bool lies(const QUrl &url, const QUrl &base)
{
    // Ports compare as written, so an explicit :80 does not match a base without a port. An
    // address with user info never matches, nor does "/jf" itself for the base "/jf", as the
    // base's path ends in a slash here.
    return url.scheme().compare(base.scheme(), Qt::CaseInsensitive) == 0
            && url.host().compare(base.host(), Qt::CaseInsensitive) == 0 && url.port(-1) == base.port(-1)
            && url.userInfo().isEmpty() && url.path().startsWith(basePath(base));
}

} // namespace

void ArtworkRequestHeaders::set(const QString &baseUrl, HttpHeaderList headers)
{
    const QUrl base(baseUrl);
    if (!base.isValid() || base.host().isEmpty())
        return;
    // Removing first and appending after makes a base that is set again the newest, so it is
    // forgotten last. Empty headers stop after the removal.
    m_entries.removeIf([&](const Entry &entry) { return entry.base == base; });
    if (headers.isEmpty())
        return;
    m_entries.append(Entry{base, std::move(headers)});
    while (m_entries.size() > capacity)
        m_entries.removeFirst();
}

HttpHeaderList ArtworkRequestHeaders::headersFor(const QString &url) const
{
    if (m_entries.isEmpty())
        return {};
    const QUrl address(url);
    // Newest first: where bases overlap, the one set last wins, not the one with the longer path.
    for (auto entry = m_entries.crbegin(); entry != m_entries.crend(); ++entry) {
        if (lies(address, entry->base))
            return entry->headers;
    }
    return {};
}

QString ArtworkCacheKeys::keyFor(const QString &url)
{
    if (const auto found = m_index.constFind(url); found != m_index.cend()) {
        // Moving a list node leaves its iterator valid, so the index needs no update.
        m_order.splice(m_order.begin(), m_order, *found);
        return (*found)->second;
    }
    // Evicts before inserting, so the size never passes `capacity`. The index entry goes first
    // because its key is read from the list node that is dropped next.
    if (m_index.size() >= capacity) {
        m_index.remove(m_order.back().first);
        m_order.pop_back();
    }
    m_order.emplace_front(url, media_image_helper::artworkCacheKey(url));
    m_index.insert(url, m_order.begin());
    return m_order.front().second;
}

} // namespace zorvan
