/*
 * Keeps the TV answer as a property of the application object, where TvDetectionService writes it
 * and the static form-factor questions read it. The application object must exist before the first
 * getInstance: without it the answer is not published, and later calls do not publish it again.
 */
#include "app/utils/platform_detector.h"

#include <QCoreApplication>
#include <QVariant>

namespace zorvan {

namespace {
// The application object's property that holds the TV answer of its run.
constexpr char kTvModeProperty[] = "zorvanTvMode";
} // namespace

bool PlatformDetector::isTV()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && app->property(kTvModeProperty).toBool();
}

void PlatformDetector::setTvDetectionResult(bool isTv)
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->setProperty(kTvModeProperty, isTv);
}

bool PlatformDetector::isMobile(const FormFactorContext &context)
{
    return !isTV() && (context.platform == ThemePlatform::android || context.platform == ThemePlatform::iOS);
}

bool PlatformDetector::isHandheldIOS(const FormFactorContext &context)
{
    return !isTV() && context.platform == ThemePlatform::iOS;
}

bool PlatformDetector::isTablet(const FormFactorContext &context)
{
    // The shorter side makes the answer independent of orientation: 1280x600 and 600x1280 both
    // pass, 1280x599 does not.
    return std::min(context.windowSize.width(), context.windowSize.height()) >= 600.0;
}

QCoro::Task<TvDetectionService *> TvDetectionService::getInstance(bool forceTv)
{
    detect(forceTv);
    TvDetectionService *self = this;
    co_return self;
}

void TvDetectionService::detect(bool forceTv)
{
    if (m_detected)
        return;
    m_forceTv = forceTv;
    m_tv = forceTv;
    m_detected = true;
    PlatformDetector::setTvDetectionResult(m_tv);
}

// This leaves m_detected alone, so a value set before the first getInstance is replaced by the one
// given there.
void TvDetectionService::setForceTv(bool value)
{
    m_forceTv = value;
    m_tv = value;
    PlatformDetector::setTvDetectionResult(value);
}

} // namespace zorvan
