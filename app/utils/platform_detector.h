#pragma once

#include <QCoroTask>
#include <QSizeF>

#include <optional>

namespace zorvan {

// The platform the theme targets. This build always targets the desktop; the
// handheld answers exist for the form-factor rules.
enum class ThemePlatform { desktop, android, iOS };

// What the form-factor questions of a screen read: its window's logical size
// and the theme's platform.
struct FormFactorContext
{
    QSizeF windowSize;
    ThemePlatform platform = ThemePlatform::desktop;
};

// What kind of device and platform the application runs on. The TV answer
// belongs to the running application: the form-factor detection
// (TvDetectionService) records it on the application object once per run, and
// the appearance settings change it; without an application object it is false.
// Set on the UI thread.
class PlatformDetector
{
public:
    // The TV answer of the form-factor detection once it has completed; false before.
    static bool isTV();
    static bool isAppleTV() { return false; }
    static bool isAutomotive() { return false; }
    static bool isDesktopOS() { return true; }
    // Not TV, and the theme targets a handheld platform.
    static bool isMobile(const FormFactorContext &context);
    static bool isHandheld(const FormFactorContext &context) { return isMobile(context) && !isTV(); }
    static bool isHandheldIOS(const FormFactorContext &context);
    // Not mobile: a desktop in TV mode counts as a desktop.
    static bool isDesktop(const FormFactorContext &context) { return !isMobile(context); }
    // The window's shorter side is 600 logical pixels or more.
    static bool isTablet(const FormFactorContext &context);
    static bool isPhone(const FormFactorContext &context) { return isHandheld(context) && !isTablet(context); }
    static bool shouldUseSideNavigation(const FormFactorContext &context) { return isDesktop(context) || isTV(); }
    static bool supportsExternalPlayers() { return !isAppleTV(); }
    static bool supportsPictureInPicture() { return false; }
    static bool supportsAudioPassthrough() { return true; }
    // Recorded on the application object by the form-factor detection when it completes.
    static void setTvDetectionResult(bool isTv);
};

// The form-factor detection of a run: TV mode exactly when "force_tv_mode" is
// on. Detection runs once; later calls of getInstance keep its answer, and only
// setForceTv changes it. It publishes the answer to PlatformDetector::isTV.
// One per run, made by the entry; UI thread only.
class TvDetectionService
{
public:
    TvDetectionService() = default;
    TvDetectionService(const TvDetectionService &) = delete;
    TvDetectionService &operator=(const TvDetectionService &) = delete;

    // Runs the detection with `forceTv` the first time; the detected service.
    QCoro::Task<TvDetectionService *> getInstance(bool forceTv);
    bool isDetected() const { return m_detected; }
    bool isForceTv() const { return m_forceTv; }
    bool isTV() const { return m_tv; }
    // The appearance settings' switch: TV mode on or off from now on.
    void setForceTv(bool value);

private:
    void detect(bool forceTv);

    bool m_forceTv = false;
    bool m_tv = false;
    bool m_detected = false;
};

} // namespace zorvan
