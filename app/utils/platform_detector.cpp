#include "app/utils/platform_detector.h"

#include <atomic>

namespace zorvan {

namespace {
std::atomic<bool> g_isTv{false};
} // namespace

bool PlatformDetector::isTV()
{
    return g_isTv.load();
}

void PlatformDetector::setTvDetectionResult(bool isTv)
{
    g_isTv.store(isTv);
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

void TvDetectionService::setForceTv(bool value)
{
    m_forceTv = value;
    m_tv = value;
    PlatformDetector::setTvDetectionResult(value);
}

} // namespace zorvan
