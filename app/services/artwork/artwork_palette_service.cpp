/*
 * Derives a few dark, muted background colours from a picture and hands them to the screen that
 * asked. A request names a cache key and a source that yields the image at a small edge length;
 * the service decodes it, reduces it to RGBA bytes and groups the pixels by hue. Finished palettes
 * are kept by key, and callers that ask while one is being computed share that computation. Since
 * the answer may come late, it is applied only if the screen still exists and still shows the same
 * item.
 */
#include "app/services/artwork/artwork_palette_service.h"

#include "app/media/items/media_item.h"
#include "app/services/artwork/artwork_images.h"
#include "app/services/services_log.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/media_image_helper.h"
#include "app/utils/qml_singletons.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numeric>

#include <QQmlEngine>

namespace zorvan {

PaletteImageSource networkPaletteSource(ArtworkImages &images, QString url)
{
    QPointer<ArtworkImages> guard(&images);
    return [guard, url](int edge) -> QCoro::Task<QImage> {
        // When the artwork services are gone, the null image makes the computation end without a
        // palette, and nothing is remembered for the key.
        if (!guard)
            co_return QImage();
        const ImageSize box{edge, edge};
        QImage image = co_await guard->load(url, box);
        co_return image;
    };
}

PaletteImageSource filePaletteSource(QString path)
{
    return [path](int edge) -> QCoro::Task<QImage> {
        // The decode runs on a pool thread, so path and edge are copied into it instead of being
        // referenced.
        auto decode = [path, edge] { return media_image_helper::boundedDecode(path, ImageSize{edge, edge}); };
        QImage image = co_await runInPool(decode);
        co_return image;
    };
}

std::optional<QByteArray> rgbaPixels(QImage image, int edge)
{
    if (image.isNull())
        return std::nullopt;
    // Pictures are only made smaller: 200 by 100 with an edge of 64 becomes 64 by 32, while 40 by
    // 20 stays as it is. Fewer pixels keep the later count cheap.
    if (image.width() > edge || image.height() > edge)
        image = image.scaled(edge, edge, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    image.convertTo(QImage::Format_RGBA8888);
    QByteArray bytes;
    bytes.reserve(qsizetype(image.width()) * image.height() * 4);
    // Rows are copied one at a time by their pixel width, so padding at the end of a scan line
    // cannot get in. The colour count relies on tightly packed groups of four bytes.
    for (int y = 0; y < image.height(); ++y)
        bytes.append(reinterpret_cast<const char *>(image.constScanLine(y)), qsizetype(image.width()) * 4);
    if (bytes.isEmpty())
        return std::nullopt;
    return bytes;
}

// The source is taken by value so that it lives in this coroutine's frame. The sources above are
// lambdas whose own coroutines read their captures after a wait, so the callable must outlive the
// call.
QCoro::Task<std::optional<QByteArray>> _decodeProviderRgba(PaletteImageSource source, int edge)
{
    QImage image = co_await source(edge);
    co_return rgbaPixels(std::move(image), edge);
}

// Hues lie on a circle: 350 and 10 differ by 340 as numbers, but the result is 20. It is never
// more than 180.
double circularDistance(double a, double b)
{
    const double d = std::fmod(std::abs(a - b), 360.0);
    return d > 180 ? 360 - d : d;
}

namespace {

constexpr int hueBins = 24;

struct Hsl
{
    double hue = 0; // degrees, 0 up to 360
    double saturation = 0;
    double lightness = 0;
};

Hsl toHsl(double r, double g, double b)
{
    const double max = std::max({r, g, b});
    const double min = std::min({r, g, b});
    Hsl hsl;
    hsl.lightness = (max + min) / 2;
    const double delta = max - min;
    // Greys have no hue and leave with 0 for hue and saturation. This also keeps the divisions
    // below from dividing by zero, which black and white would otherwise cause.
    if (delta <= 0)
        return hsl;
    hsl.saturation = delta / (1 - std::abs(2 * hsl.lightness - 1));
    double hue;
    if (max == r)
        hue = std::fmod((g - b) / delta, 6.0);
    else if (max == g)
        hue = (b - r) / delta + 2;
    else
        hue = (r - g) / delta + 4;
    hue *= 60;
    if (hue < 0)
        hue += 360;
    hsl.hue = hue >= 360 ? hue - 360 : hue;
    return hsl;
}

} // namespace

// Returns no colours, or two or three, strongest hue first. Each pixel votes for a 15-degree bin
// with its saturation as weight, so a few vivid pixels can outweigh many dull ones.
QList<QColor> ambientColorsFromPixels(QByteArrayView rgba)
{
    std::array<double, hueBins> weight{};
    std::array<double, hueBins> hueSum{};
    std::array<double, hueBins> saturationSum{};
    std::array<double, hueBins> lightnessSum{};
    const qsizetype pixels = rgba.size() / 4;
    if (pixels == 0)
        return {};
    const auto *bytes = reinterpret_cast<const uchar *>(rgba.data());
    qsizetype kept = 0;
    for (qsizetype i = 0; i < pixels; ++i) {
        const uchar *p = bytes + i * 4;
        const Hsl hsl = toHsl(p[0] / 255.0, p[1] / 255.0, p[2] / 255.0);
        // Near-white, near-black and greyish pixels say little about a picture's hue and would
        // blur the means. The saturation floor also means that a bin with a pixel in it has a
        // weight above zero.
        if (hsl.lightness >= 0.9 || hsl.lightness <= 0.08 || hsl.saturation < 0.18)
            continue;
        const int bin = int(std::floor(hsl.hue / 15)) % hueBins;
        const double s = hsl.saturation;
        // The sums are weighted, and dividing by the weight later gives the mean. Hues 30 and 40
        // with saturations 0.8 and 0.4 both fall into bin 2: the weight is 1.2, the hue sum 40 and
        // the mean about 33.3. A plain mean is enough because no bin crosses the 360 to 0 seam.
        weight[bin] += s;
        hueSum[bin] += hsl.hue * s;
        saturationSum[bin] += s * s;
        lightnessSum[bin] += hsl.lightness * s;
        ++kept;
    }
    // Below one percent the coloured pixels are treated as chance specks. Out of 4096 pixels, 40
    // are too few and 41 are enough.
    if (double(kept) / double(pixels) < 0.01)
        return {};

    std::array<int, hueBins> order{};
    std::iota(order.begin(), order.end(), 0);
    // The stable sort puts equal weights in order of hue, so the same pixels give the same palette
    // each time.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return weight[a] > weight[b]; });

    QList<QColor> colors;
    QList<double> takenHues;
    for (const int bin : order) {
        // Weights fall along the order, so the first empty bin means that the rest are empty too.
        if (weight[bin] <= 0 || colors.size() >= 3)
            break;
        const double meanHue = hueSum[bin] / weight[bin];
        // Neighbouring bins often hold shades of one colour. With 33 taken, a mean of 50 is only
        // 17 away and is skipped, and the next strongest bin gets its chance.
        const bool nearTaken = std::any_of(takenHues.begin(), takenHues.end(),
                                           [&](double taken) { return circularDistance(meanHue, taken) < 30; });
        if (nearTaken)
            continue;
        takenHues << meanHue;
        // Whatever the picture's brightness, the result stays dark and muted: a mean lightness of
        // 0.5 becomes 0.32, and a saturation of 0.8 becomes 0.55.
        const double saturation = std::clamp(saturationSum[bin] / weight[bin], 0.0, 0.55);
        const double lightness = std::clamp(lightnessSum[bin] / weight[bin], 0.14, 0.32);
        colors << QColor::fromHslF(float(std::fmod(meanHue, 360.0) / 360.0), float(saturation), float(lightness));
    }
    // A single hue gets a partner of the same hue and saturation from the far end of the lightness
    // range: 0.30 is paired with 0.14, and 0.20 with 0.32.
    if (colors.size() == 1) {
        const QColor found = colors.first();
        const float companion = found.lightnessF() > 0.23f ? 0.14f : 0.32f;
        colors << QColor::fromHslF(found.hslHueF(), found.hslSaturationF(), companion);
    }
    return colors;
}

ArtworkPaletteService::ArtworkPaletteService(QObject *parent) : QObject(parent) {}

ArtworkPaletteService *ArtworkPaletteService::of(const QObject *qmlObject)
{
    QQmlEngine *engine = qmlObject ? qmlEngine(qmlObject) : nullptr;
    return engine ? QmlSingletons::take<ArtworkPaletteService>(engine) : nullptr;
}

QCoro::Task<std::optional<ArtworkPaletteService::Colors>>
ArtworkPaletteService::ambientColorsFor(QString cacheKey, PaletteImageSource source)
{
    // An empty palette counts as a result too, so a grey picture is not decoded again. Failures
    // are not stored, and a later call tries afresh.
    if (const auto found = m_results.constFind(cacheKey); found != m_results.constEnd())
        co_return std::optional<Colors>(*found);
    const auto pending = m_inFlight.constFind(cacheKey);
    const SharedFuture<std::optional<Colors>> shared =
            pending != m_inFlight.constEnd() ? *pending : startCompute(cacheKey, std::move(source));
    co_return co_await shared;
}

SharedFuture<std::optional<ArtworkPaletteService::Colors>>
ArtworkPaletteService::startCompute(QString cacheKey, PaletteImageSource source)
{
    const SharedFuture<std::optional<Colors>> shared = share(compute(cacheKey, std::move(source)));
    // The computation may finish before it first waits, and it has then already run its own
    // removal from this map. Inserting it afterwards would leave an entry that nothing takes out,
    // so only unfinished work is listed.
    if (!shared.isReady())
        m_inFlight.insert(cacheKey, shared);
    return shared;
}

QCoro::Task<std::optional<ArtworkPaletteService::Colors>> ArtworkPaletteService::compute(QString cacheKey,
                                                                                         PaletteImageSource source)
{
    std::optional<Colors> outcome;
    try {
        const std::optional<QByteArray> rgba =
                co_await m_life.guard(_decodeProviderRgba(std::move(source), ambientDecodeEdge));
        if (rgba) {
            outcome = ambientColorsFromPixels(*rgba);
            m_results.insert(cacheKey, *outcome);
        }
    } catch (...) {
        appLogger(lcCache()).debug(QStringLiteral("Ambient palette extraction failed for ") + cacheKey,
                                   errorText(std::current_exception()));
        outcome.reset();
    }
    // Runs after success and failure alike; an entry left behind would hand the old failure to
    // later callers instead of a new attempt.
    m_inFlight.remove(cacheKey);
    co_return outcome;
}

// Picks the first wide hero picture and where to read it from. Its path is the cache key both
// offline and online, so a palette found one way also serves the other. Nothing is returned on TV,
// without a candidate, or when the file or URL cannot be found.
std::optional<AmbientPaletteRequest> ambientPaletteRequest(const MediaItem &item, const AmbientArtworkLookup &lookup,
                                                           ArtworkImages *images)
{
    if (lookup.tv)
        return std::nullopt;
    const QStringList candidates = item.heroArtCandidates(16.0 / 9.0);
    if (candidates.isEmpty())
        return std::nullopt;
    const QString &path = candidates.first();
    if (lookup.offline) {
        const std::optional<QString> file = lookup.offlineArtworkFile ? lookup.offlineArtworkFile(path) : std::nullopt;
        if (!file || file->isEmpty())
            return std::nullopt;
        return AmbientPaletteRequest{.cacheKey = path, .source = filePaletteSource(*file)};
    }
    const QString url = lookup.imageUrl ? lookup.imageUrl(path) : QString();
    if (url.isEmpty() || !images)
        return std::nullopt;
    return AmbientPaletteRequest{.cacheKey = path, .source = networkPaletteSource(*images, url)};
}

namespace {

QCoro::Task<void> applyAmbientColors(ArtworkPaletteService &service, AmbientPaletteRequest request,
                                     QString requestedKey, QPointer<QObject> screen,
                                     std::function<QString()> shownGlobalKey, std::function<void(QList<QColor>)> apply)
{
    const std::optional<QList<QColor>> colors =
            co_await service.ambientColorsFor(request.cacheKey, std::move(request.source));
    // The screen is tested before its callbacks are used, since they may reach into it. The key is
    // then read anew, because the screen may have moved on to another item during the wait.
    if (!screen || !colors || colors->isEmpty())
        co_return;
    if (!shownGlobalKey || shownGlobalKey() != requestedKey)
        co_return;
    apply(*colors);
}

} // namespace

void resolveAmbientColors(ArtworkPaletteService &service, const MediaItem &item, const AmbientArtworkLookup &lookup,
                          ArtworkImages *images, QPointer<QObject> screen, std::function<QString()> shownGlobalKey,
                          std::function<void(QList<QColor>)> apply)
{
    std::optional<AmbientPaletteRequest> request = ambientPaletteRequest(item, lookup, images);
    if (!request)
        return;
    // The item's key is read now and passed by value, so the detached work holds no reference to
    // the item, which may be gone before the colours arrive.
    runDetached(applyAmbientColors(service, std::move(*request), item.globalKey(), std::move(screen),
                                   std::move(shownGlobalKey), std::move(apply)),
                QStringLiteral("Ambient colours could not be applied"), LogLevel::debug);
}

} // namespace zorvan
