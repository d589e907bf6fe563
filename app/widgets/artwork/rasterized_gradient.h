#pragma once

#include <QColor>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QQmlEngine>
#include <QQmlParserStatus>
#include <QUrl>

#include <optional>
#include <vector>

namespace zorvan {

// A linear gradient over a box: begin and end as alignments (-1 … 1 on each
// axis, the box's centre at 0), colours and optional stops. Compared by value.
struct LinearGradientSpec
{
    QPointF begin{0, -1};
    QPointF end{0, 1};
    QList<QColor> colors;
    QList<double> stops;
    // Alignments that depend on the text direction (start/end) cannot be strips.
    bool directional = false;

    friend bool operator==(const LinearGradientSpec &, const LinearGradientSpec &) = default;
};

// The colour of `colors` at `t` over `stops`: the end colours outside the
// stops, each channel interpolated linearly between them.
QColor gradientColorAt(const QList<QColor> &colors, const QList<double> &stops, double t);

// The 1024 premultiplied RGBA pixels of a vertical or horizontal gradient's
// strip, or none when it cannot be a strip (diagonal, begin equal to end,
// direction-dependent, no colours, stops not matching the colours).
std::optional<QByteArray> gradientStripBytes(const LinearGradientSpec &gradient);

// Strips of the gradients drawn so far: at most 32, the oldest stored dropped
// first (reading one does not refresh it). Each QML engine has its own, held
// by the image provider that serves its strips. UI thread only.
class GradientStripCache
{
public:
    static constexpr int capacity = 32;
    // The engine's cache; its image provider is installed on first use.
    static GradientStripCache &of(QQmlEngine &engine);

    // The cached strip, without side effect.
    std::optional<QImage> get(const LinearGradientSpec &gradient) const;
    // The cached strip, else a new one (stored), else none.
    std::optional<QImage> bake(const LinearGradientSpec &gradient);
    int size() const { return int(m_strips.size()); }
    int bakes() const { return m_bakes; }
    // The strip by its number, for the image provider.
    std::optional<QImage> byId(int id) const;
    // The number the image provider serves a cached strip under, or -1.
    int idOf(const LinearGradientSpec &gradient) const;
    void clear() { m_strips.clear(); }

private:
    struct Strip
    {
        LinearGradientSpec gradient;
        QImage image;
        int id = 0;
    };
    std::vector<Strip> m_strips; // in insertion order
    int m_nextId = 1;
    int m_bakes = 0;
};

// The decisions of RasterizedGradient.qml: whether its gradient is drawn
// from a cached strip ("image://gradientstrip/<n>", stretched smooth) or, for
// gradients that cannot be strips and until one is ready, by Qt Quick's own
// gradient.
class RasterizedGradientState : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    Q_PROPERTY(QPointF begin READ begin WRITE setBegin NOTIFY endpointsChanged)
    Q_PROPERTY(QPointF end READ end WRITE setEnd NOTIFY endpointsChanged)
    // Colours (or colour names) and stops from QML arrays.
    Q_PROPERTY(QVariantList colors READ colorValues WRITE setColorValues NOTIFY colorsChanged)
    Q_PROPERTY(QVariantList stops READ stopValues WRITE setStopValues NOTIFY colorsChanged)
    Q_PROPERTY(QUrl stripSource READ stripSource NOTIFY stripChanged)
    Q_PROPERTY(bool hasStrip READ hasStrip NOTIFY stripChanged)
    // Whether the box is painted top to bottom (else left to right) by the fallback gradient.
    Q_PROPERTY(bool vertical READ vertical NOTIFY endpointsChanged)
public:
    explicit RasterizedGradientState(QObject *parent = nullptr);
    void classBegin() override { m_complete = false; }
    void componentComplete() override;

    QPointF begin() const { return m_gradient.begin; }
    void setBegin(QPointF value);
    QPointF end() const { return m_gradient.end; }
    void setEnd(QPointF value);
    QList<QColor> colors() const { return m_gradient.colors; }
    void setColors(const QList<QColor> &value);
    QList<double> stops() const { return m_gradient.stops; }
    void setStops(const QList<double> &value);
    QVariantList colorValues() const;
    void setColorValues(const QVariantList &value);
    QVariantList stopValues() const;
    void setStopValues(const QVariantList &value);
    void setGradient(const LinearGradientSpec &gradient);
    // The cache the strips are baked into; none (the default): the one of the
    // state's engine, and no strip outside an engine.
    void setStripCache(GradientStripCache *cache) { m_cache = cache; }

    QUrl stripSource() const;
    bool hasStrip() const { return m_stripId > 0; }
    bool vertical() const { return m_gradient.begin.x() == m_gradient.end.x(); }

Q_SIGNALS:
    // The begin and end points (and so the direction).
    void endpointsChanged();
    // The colours and their stops.
    void colorsChanged();
    void stripChanged();

private:
    void resolveStrip();

    LinearGradientSpec m_gradient;
    int m_stripId = 0;
    bool m_complete = true;
    GradientStripCache *m_cache = nullptr;
};

} // namespace zorvan
