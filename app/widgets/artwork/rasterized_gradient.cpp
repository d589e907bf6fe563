/*
 * Paints vertical and horizontal linear gradients into strips one pixel thick and serves them to
 * QML by number. A change to RasterizedGradientState passes through setGradient() to
 * resolveStrip(), which has the cache compute or find the strip and keeps its number for the
 * source URL. The image provider then looks that number up in the cache it holds for the engine.
 * Where no strip can be made the number stays 0 and the source is empty.
 */
#include "app/widgets/artwork/rasterized_gradient.h"

#include <QQuickImageProvider>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

constexpr int kStripLength = 1024;
const QString kProviderId = QStringLiteral("gradientstrip");

// Keeps the engine's strips and serves them by number.
class GradientStripProvider final : public QQuickImageProvider
{
public:
    GradientStripProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
    GradientStripCache &cache() { return m_cache; }
    QImage requestImage(const QString &id, QSize *size, const QSize &) override
    {
        // Text that is not a number converts to 0. Strip numbers start at 1, so this finds nothing
        // and gives a null image, as does the number of a dropped strip.
        const std::optional<QImage> strip = m_cache.byId(id.toInt());
        if (!strip)
            return {};
        if (size)
            *size = strip->size();
        return *strip;
    }

private:
    GradientStripCache m_cache;
};

} // namespace

// Both lists must be non-empty and equally long, with stops ascending; gradientStripBytes() checks
// the lengths but not the order. With stops 0, 0.5 and 1, t = 0.25 falls in the first pair with f
// = 0.5, halfway between the first two colours.
QColor gradientColorAt(const QList<QColor> &colors, const QList<double> &stops, double t)
{
    if (t <= stops.first())
        return colors.first();
    if (t >= stops.last())
        return colors.last();
    for (qsizetype i = 0; i + 1 < stops.size(); ++i) {
        if (t > stops[i + 1])
            continue;
        const double span = stops[i + 1] - stops[i];
        // Equal neighbouring stops would divide by zero. They form a hard edge: with stops 0, 0.5,
        // 0.5, 1, t = 0.5 gives the second colour, while 0.6 mixes from the third with f = 0.2.
        const double f = span == 0 ? 0 : (t - stops[i]) / span;
        const QColor &a = colors[i];
        const QColor &b = colors[i + 1];
        const auto mix = [f](double x, double y) { return x + (y - x) * f; };
        return QColor::fromRgbF(float(mix(a.redF(), b.redF())), float(mix(a.greenF(), b.greenF())),
                                float(mix(a.blueF(), b.blueF())), float(mix(a.alphaF(), b.alphaF())));
    }
    return colors.last();
}

std::optional<QByteArray> gradientStripBytes(const LinearGradientSpec &gradient)
{
    if (gradient.directional)
        return std::nullopt;
    const QPointF &begin = gradient.begin;
    const QPointF &end = gradient.end;
    // Exactly one axis may differ. Equal points fail both tests, which also keeps the divisor e -
    // s below from being 0.
    const bool vertical = begin.x() == end.x() && begin.y() != end.y();
    const bool horizontal = begin.y() == end.y() && begin.x() != end.x();
    if (!vertical && !horizontal)
        return std::nullopt;
    if (gradient.colors.isEmpty())
        return std::nullopt;
    QList<double> stops = gradient.stops;
    if (stops.isEmpty()) {
        // Colours without stops are spread evenly: three get 0, 0.5 and 1. A single colour gets 0,
        // as the division would be 0 by 0.
        const qsizetype n = gradient.colors.size();
        for (qsizetype i = 0; i < n; ++i)
            stops.append(n == 1 ? 0.0 : double(i) / double(n - 1));
    }
    if (stops.size() != gradient.colors.size())
        return std::nullopt;

    // Maps an alignment to a position along the strip: -1 becomes 0, 0 becomes 0.5 and 1 becomes
    // 1.
    const double s = ((vertical ? begin.y() : begin.x()) + 1) / 2;
    const double e = ((vertical ? end.y() : end.x()) + 1) / 2;
    QByteArray bytes(kStripLength * 4, Qt::Uninitialized);
    const auto byte = [](double v) { return char(std::clamp(int(std::lround(v * 255)), 0, 255)); };
    for (int i = 0; i < kStripLength; ++i) {
        // Dividing by 1023 puts the last pixel exactly at 1. A gradient from 1 to -1 has s = 1 and
        // e = 0, so position 0.25 gives t = 0.75 and the colours run backwards. Positions outside
        // the two points are clamped to the end colours.
        const double t = std::clamp((double(i) / (kStripLength - 1) - s) / (e - s), 0.0, 1.0);
        const QColor c = gradientColorAt(gradient.colors, stops, t);
        const double alpha = c.alphaF();
        // Colours are mixed unpremultiplied and multiplied by alpha only here, to suit the image
        // format in bake(). Full red at alpha 0.5 is stored as 128, 0, 0, 128.
        bytes[i * 4] = byte(c.redF() * alpha);
        bytes[i * 4 + 1] = byte(c.greenF() * alpha);
        bytes[i * 4 + 2] = byte(c.blueF() * alpha);
        bytes[i * 4 + 3] = byte(alpha);
    }
    return bytes;
}

GradientStripCache &GradientStripCache::of(QQmlEngine &engine)
{
    auto *provider = dynamic_cast<GradientStripProvider *>(engine.imageProvider(kProviderId));
    if (!provider) {
        // The engine takes ownership of the provider, so the returned cache lives no longer than
        // the engine.
        provider = new GradientStripProvider;
        engine.addImageProvider(kProviderId, provider);
    }
    return provider->cache();
}

std::optional<QImage> GradientStripCache::get(const LinearGradientSpec &gradient) const
{
    for (const Strip &strip : m_strips)
        if (strip.gradient == gradient)
            return strip.image;
    return std::nullopt;
}

std::optional<QImage> GradientStripCache::bake(const LinearGradientSpec &gradient)
{
    // A hit neither counts as a bake nor moves the strip, so it does not delay its removal.
    if (std::optional<QImage> cached = get(gradient))
        return cached;
    const std::optional<QByteArray> bytes = gradientStripBytes(gradient);
    if (!bytes)
        return std::nullopt;
    ++m_bakes;
    // Bytes exist only if exactly one axis differs, so equal x values are enough to mean vertical.
    const bool vertical = gradient.begin.x() == gradient.end.x();
    const QSize size = vertical ? QSize(1, kStripLength) : QSize(kStripLength, 1);
    QImage image(size, QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull())
        return std::nullopt;
    // One row of 1024 pixels, or 1024 rows of one.
    for (int i = 0; i < kStripLength; ++i) {
        uchar *pixel = vertical ? image.scanLine(i) : image.scanLine(0) + i * 4;
        std::copy_n(bytes->constData() + i * 4, 4, reinterpret_cast<char *>(pixel));
    }
    // Room is made before adding: with 32 strips stored, the first is removed and the count
    // returns to 32.
    if (int(m_strips.size()) > capacity - 1)
        m_strips.erase(m_strips.begin());
    // Numbers go on rising, even after clear(), so an old URL cannot come to mean another
    // gradient's strip.
    m_strips.push_back(Strip{gradient, image, m_nextId++});
    return image;
}

std::optional<QImage> GradientStripCache::byId(int id) const
{
    for (const Strip &strip : m_strips)
        if (strip.id == id)
            return strip.image;
    return std::nullopt;
}

int GradientStripCache::idOf(const LinearGradientSpec &gradient) const
{
    for (const Strip &strip : m_strips)
        if (strip.gradient == gradient)
            return strip.id;
    return -1;
}

RasterizedGradientState::RasterizedGradientState(QObject *parent) : QObject(parent) {}

void RasterizedGradientState::componentComplete()
{
    // The flag starts out true and classBegin() lowers it, so a state created directly in C++
    // resolves its strip on each change without waiting for this call.
    m_complete = true;
    resolveStrip();
    Q_EMIT stripChanged();
}

QVariantList RasterizedGradientState::colorValues() const
{
    QVariantList values;
    for (const QColor &color : m_gradient.colors)
        values.append(color);
    return values;
}

void RasterizedGradientState::setColorValues(const QVariantList &value)
{
    QList<QColor> colors;
    // An entry that does not convert becomes an invalid colour instead of being left out, which
    // keeps the count in step with the stops.
    for (const QVariant &entry : value)
        colors.append(entry.value<QColor>());
    setColors(colors);
}

QVariantList RasterizedGradientState::stopValues() const
{
    QVariantList values;
    for (double stop : m_gradient.stops)
        values.append(stop);
    return values;
}

void RasterizedGradientState::setStopValues(const QVariantList &value)
{
    QList<double> stops;
    for (const QVariant &entry : value)
        stops.append(entry.toDouble());
    setStops(stops);
}

void RasterizedGradientState::setBegin(QPointF value)
{
    LinearGradientSpec next = m_gradient;
    next.begin = value;
    setGradient(next);
}

void RasterizedGradientState::setEnd(QPointF value)
{
    LinearGradientSpec next = m_gradient;
    next.end = value;
    setGradient(next);
}

void RasterizedGradientState::setColors(const QList<QColor> &value)
{
    // Each setter changes a copy and hands it to setGradient(), which compares, signals and
    // resolves in one place. Going from two colours to three while two explicit stops remain gives
    // no strip until the stops are set too.
    LinearGradientSpec next = m_gradient;
    next.colors = value;
    setGradient(next);
}

void RasterizedGradientState::setStops(const QList<double> &value)
{
    LinearGradientSpec next = m_gradient;
    next.stops = value;
    setGradient(next);
}

void RasterizedGradientState::setGradient(const LinearGradientSpec &gradient)
{
    if (gradient == m_gradient)
        return;
    // The differences are taken before m_gradient is overwritten, and the signals follow
    // afterwards so that handlers read the new values. A change of the directional flag alone
    // sends just stripChanged.
    const bool endpoints = gradient.begin != m_gradient.begin || gradient.end != m_gradient.end;
    const bool colours = gradient.colors != m_gradient.colors || gradient.stops != m_gradient.stops;
    m_gradient = gradient;
    m_stripId = 0; // the old strip is dropped at once
    if (endpoints)
        Q_EMIT endpointsChanged();
    if (colours)
        Q_EMIT colorsChanged();
    if (m_complete)
        resolveStrip();
    Q_EMIT stripChanged();
}

void RasterizedGradientState::resolveStrip()
{
    // A cache set by hand comes first. Without one and without an engine, m_stripId stays 0.
    GradientStripCache *cache = m_cache;
    if (QQmlEngine *engine = qmlEngine(this); engine && !cache)
        cache = &GradientStripCache::of(*engine);
    // bake() returns the image and not its number, so the number is looked up once the strip is
    // stored.
    if (cache && cache->bake(m_gradient))
        m_stripId = cache->idOf(m_gradient);
}

QUrl RasterizedGradientState::stripSource() const
{
    // A newly stored strip has a new number and so a new URL, which keeps Qt Quick's pixmap cache
    // from answering with an earlier picture.
    return hasStrip() ? QUrl(QStringLiteral("image://gradientstrip/%1").arg(m_stripId)) : QUrl();
}

} // namespace zorvan
