/*
 * Holds the effects choice and the display measurement that together decide how much artwork may
 * cost, and words both for diagnostics. The choice is fixed by the first call, while the
 * measurement can be renewed from a window. Applying the cache budget feeds the measured display
 * into the same object that later answers the decode factor.
 */
#include "app/services/diagnostics/device_performance.h"

#include "app/services/artwork/image_cache_service.h"

#include <QScreen>
#include <QWindow>

#include <cmath>

namespace zorvan {

void DevicePerformance::getInstance(VisualEffectsSetting setting)
{
    // setReduced() goes through here too, so whichever is called first wins for the rest of the
    // object's life.
    if (!m_setting)
        m_setting = setting;
}

void DevicePerformance::setDisplayShortestSide(std::optional<int> pixels)
{
    if (pixels && *pixels > 0)
        m_shortestSide = pixels;
}

QString DevicePerformance::describeSync() const
{
    if (!m_setting)
        return QStringLiteral("unknown");
    QString text = isReduced() ? QStringLiteral("reduced") : QStringLiteral("full");
    if (*m_setting != VisualEffectsSetting::auto_)
        text += QStringLiteral(" (forced)");
    return text;
}

QString DevicePerformance::describeDisplay(const std::optional<DisplayReading> &reading) const
{
    if (!reading)
        return QStringLiteral("unknown");
    const double ratio = reading->devicePixelRatio;
    const double w = reading->viewPhysical.width();
    const double h = reading->viewPhysical.height();
    // A ratio of zero or less would break the division, so the logical size is then shown as 0.
    const double lw = ratio > 0 ? w / ratio : 0;
    const double lh = ratio > 0 ? h / ratio : 0;
    auto whole = [](double v) { return QString::number(qint64(std::llround(v))); };
    QString text = QStringLiteral("%1x%2 physical, %3x%4 logical @ %5x")
                           .arg(whole(w), whole(h), whole(lw), whole(lh), QString::number(ratio, 'f', 2));
    const QSize display = reading->displayPhysical;
    // Rounding can shift a size by one pixel, so the display is mentioned only when it differs
    // from the view by more.
    if (std::abs(display.width() - w) > 1 || std::abs(display.height() - h) > 1)
        text += QStringLiteral(", display %1x%2").arg(display.width()).arg(display.height());
    text += QStringLiteral(" (budget %1x)").arg(QString::number(displayBudgetFactor(), 'f', 1));
    return text;
}

std::optional<DisplayReading> readDisplay(const QWindow *view)
{
    if (!view || !view->screen())
        return std::nullopt;
    const double ratio = view->devicePixelRatio();
    const QScreen *screen = view->screen();
    const double screenRatio = screen->devicePixelRatio();
    // Qt gives sizes in device-independent pixels: a width of 1280 at ratio 1.5 becomes 1920
    // physical.
    return DisplayReading{
            .viewPhysical = QSize(int(std::lround(view->width() * ratio)), int(std::lround(view->height() * ratio))),
            .devicePixelRatio = ratio,
            .displayPhysical = QSize(int(std::lround(screen->size().width() * screenRatio)),
                                     int(std::lround(screen->size().height() * screenRatio))),
    };
}

void applyImageCacheBudget(DevicePerformance &performance, ArtworkMemoryCache &cache, const QWindow *view)
{
    // Without a view or screen the earlier measurement stays, but the cache limit below is still
    // set. A 2560x1440 display hands over 1440.
    if (const std::optional<DisplayReading> reading = readDisplay(view)) {
        const QSize display = reading->displayPhysical;
        performance.setDisplayShortestSide(std::min(display.width(), display.height()));
    }
    cache.setMaxBytes(kImageCacheBudgetBytes);
}

} // namespace zorvan
