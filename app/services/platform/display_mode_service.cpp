/*
 * Matches the display's refresh rate and the system's HDR mode to a fullscreen video over a native
 * method channel, and puts both back later. applyDisplayMatching works out the frame rate and
 * whether the video is HDR, tries the rate first and HDR second, and returns the switch delay if
 * either changed. Two flags remember what was changed; restoreAll undoes what they mark, and
 * syncWithNative refills them from the native side. Channel errors are thrown by call and logged
 * in these three methods, so they do not reach the caller.
 */
#include "app/services/platform/display_mode_service.h"

#include "app/mpv/player_errors.h"
#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/playback/player_services_log.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QLocale>

#include <cmath>

namespace zorvan {

namespace {

AppLogger displayModeServiceLog()
{
    return appLogger(lcPlayerServices());
}

// A reply that is not a boolean counts as a refusal.
bool isTrue(const engine::Value &value)
{
    return value.isBool() && value.toBool();
}

// A missing member reads as 0. A mode without a refresh rate is thus harmless, as
// findBestRefreshRate skips a rate of 0.
int modeNumber(const engine::Value &map, const char *key)
{
    const engine::Value *member = map.find(QLatin1String(key));
    return member ? int(member->toInt64(0)) : 0;
}

// "23.976", "24.0": the frame rate as the log lines show it.
QString fpsText(double fps)
{
    QString text = QString::number(fps, 'g', QLocale::FloatingPointShortest);
    if (!text.contains(u'.') && !text.contains(u'e'))
        text += QStringLiteral(".0");
    return text;
}

} // namespace

std::function<DisplayMatchingSettings()> displayMatchingSettingsOf(SettingsService &settings)
{
    // Captures the settings by reference, so they must outlive the function. They are read on each
    // call, so a changed preference counts from the next one, and the delay is held to 0 to 10 s:
    // a stored 30 gives 10.
    return [&settings] {
        return DisplayMatchingSettings{.matchRefreshRate = SettingsService::matchRefreshRate.readFrom(settings),
                                       .matchDynamicRange = SettingsService::matchDynamicRange.readFrom(settings),
                                       .switchDelaySeconds = std::clamp<qint64>(
                                               SettingsService::displaySwitchDelay.readFrom(settings), 0, 10)};
    };
}

DisplayModeService::DisplayModeService(std::function<DisplayMatchingSettings()> settings,
                                       const FullscreenStateManager &fullscreen, engine::BinaryMessenger messenger)
    : m_settings(std::move(settings)), m_fullscreen(fullscreen), m_channel(kChannel, std::move(messenger))
{}

QCoro::Task<engine::Value> DisplayModeService::call(QString method, engine::Value arguments)
{
    const engine::MethodResponse response = co_await m_channel.invoke(method, std::move(arguments));
    // Turns an error reply into an exception, so the callers handle a native failure in the same
    // catch as any other.
    if (const engine::MethodError *error = response.error())
        throw PlayerChannelError(error->code, error->message);
    engine::Value value = response.value();
    co_return value;
}

QCoro::Task<void> DisplayModeService::syncWithNative()
{
    try {
        const engine::Value mode = co_await call(QStringLiteral("isModeChanged"));
        // Stored before the second question, so if that one fails the mode flag is already up to
        // date and the HDR flag keeps its old value.
        m_modeChanged = isTrue(mode);
        const engine::Value hdr = co_await call(QStringLiteral("isHDRChanged"));
        m_hdrChanged = isTrue(hdr);
    } catch (...) {
        displayModeServiceLog().warning(QStringLiteral("Failed syncing native state"),
                                        errorText(std::current_exception()));
    }
}

QCoro::Task<std::chrono::milliseconds>
DisplayModeService::applyDisplayMatching(std::optional<MediaDisplayCriteria> criteria,
                                         std::optional<double> containerFps, std::optional<double> signalPeak)
{
    using std::chrono::milliseconds;
    if (!m_fullscreen.isFullscreen()) {
        displayModeServiceLog().debug(QStringLiteral("Display matching skipped: not in fullscreen"));
        co_return milliseconds(0);
    }
    // A positive rate from the criteria goes before the container's. A container rate of 0 or less
    // is stopped by the `fps > 0` test below.
    double fps = 0;
    if (criteria && criteria->fps && *criteria->fps > 0)
        fps = *criteria->fps;
    else if (containerFps)
        fps = *containerFps;

    bool refreshChanged = false;
    if (m_settings().matchRefreshRate && fps > 0) {
        try {
            refreshChanged = co_await matchRefreshRate(fps);
        } catch (...) {
            // Only logged, so a failed rate switch does not keep HDR from being tried.
            displayModeServiceLog().warning(QStringLiteral("Failed to match refresh rate"),
                                            errorText(std::current_exception()));
            refreshChanged = false;
        }
    }

    // Either source is enough: an HDR colour type in the criteria, or a signal peak above 1 when
    // the criteria do not say HDR.
    bool hdrVideo = false;
    if (criteria && isHdr(criteria->colorType()))
        hdrVideo = true;
    else if (signalPeak && *signalPeak > 1)
        hdrVideo = true;
    if (m_settings().matchDynamicRange && hdrVideo) {
        bool enabled = false;
        try {
            enabled = co_await enableSystemHdr();
        } catch (...) {
            displayModeServiceLog().warning(QStringLiteral("Failed to enable system HDR"),
                                            errorText(std::current_exception()));
        }
        // One delay covers both switches: with 3 s set, a rate and an HDR change together return
        // 3,000 ms, not 6,000. If HDR was not switched, the rate change below decides.
        if (enabled)
            co_return milliseconds(m_settings().switchDelaySeconds * 1000);
    }
    if (refreshChanged)
        co_return milliseconds(m_settings().switchDelaySeconds * 1000);
    co_return milliseconds(0);
}

QCoro::Task<bool> DisplayModeService::matchRefreshRate(double fps)
{
    const engine::Value current = co_await call(QStringLiteral("getCurrentDisplayMode"));
    if (!current.isMap())
        co_return false;
    const int width = modeNumber(current, "width");
    const int height = modeNumber(current, "height");
    const int refresh = modeNumber(current, "refreshRate");

    const engine::Value listed = co_await call(QStringLiteral("getDisplayModes"));
    if (!listed.isList() || listed.toList().isEmpty())
        co_return false;
    std::vector<DisplayModeInfo> modes;
    for (const engine::Value &mode : listed.toList()) {
        if (mode.isMap())
            modes.push_back({modeNumber(mode, "width"), modeNumber(mode, "height"), modeNumber(mode, "refreshRate")});
    }
    // Only modes of the current width and height are considered, so the resolution stays as it is.
    const int best = findBestRefreshRate(modes, width, height, fps);
    // Nothing fits, or the display already runs at the best rate. m_modeChanged is not cleared
    // here, so a switch made earlier is still undone by restoreAll.
    if (best == 0 || best == refresh)
        co_return false;

    engine::ValueMap arguments;
    arguments.insert(QStringLiteral("width"), engine::Value(width));
    arguments.insert(QStringLiteral("height"), engine::Value(height));
    arguments.insert(QStringLiteral("refreshRate"), engine::Value(best));
    engine::Value wanted(std::move(arguments));
    const engine::Value accepted = co_await call(QStringLiteral("setDisplayMode"), wanted);
    if (!isTrue(accepted))
        co_return false;
    // Set only once the native side has accepted, so restoreAll does not undo a switch that never
    // happened.
    m_modeChanged = true;
    displayModeServiceLog().debug(QStringLiteral("Matched refresh rate: %1fps -> %2Hz").arg(fpsText(fps)).arg(best));
    co_return true;
}

QCoro::Task<bool> DisplayModeService::enableSystemHdr()
{
    const engine::Value supported = co_await call(QStringLiteral("isHDRSupported"));
    if (!isTrue(supported))
        co_return false;
    const engine::Value enabled = co_await call(QStringLiteral("isHDREnabled"));
    if (isTrue(enabled))
        co_return false; // already on: nothing to restore later
    engine::ValueMap arguments;
    arguments.insert(QStringLiteral("enabled"), engine::Value(true));
    engine::Value wanted(std::move(arguments));
    const engine::Value accepted = co_await call(QStringLiteral("setSystemHDR"), wanted);
    if (!isTrue(accepted))
        co_return false;
    m_hdrChanged = true;
    displayModeServiceLog().debug(QStringLiteral("Enabled system HDR for HDR content"));
    co_return true;
}

QCoro::Task<void> DisplayModeService::restoreAll()
{
    // Each half has its own flag and its own try block, so a failed HDR restore does not keep the
    // display mode from being restored. A refusal or an error leaves the flag set, and the next
    // call tries again.
    if (m_hdrChanged) {
        try {
            const engine::Value accepted = co_await call(QStringLiteral("restoreSystemHDR"));
            if (isTrue(accepted)) {
                m_hdrChanged = false;
                displayModeServiceLog().debug(QStringLiteral("Restored system HDR state"));
            } else {
                displayModeServiceLog().warning(
                        QStringLiteral("Native system HDR restore was not accepted; retaining retry state"));
            }
        } catch (...) {
            displayModeServiceLog().warning(QStringLiteral("Failed to restore system HDR"),
                                            errorText(std::current_exception()));
        }
    }
    if (m_modeChanged) {
        try {
            const engine::Value accepted = co_await call(QStringLiteral("restoreDisplayMode"));
            if (isTrue(accepted)) {
                m_modeChanged = false;
                displayModeServiceLog().debug(QStringLiteral("Restored display mode"));
            } else {
                displayModeServiceLog().warning(
                        QStringLiteral("Native display mode restore was not accepted; retaining retry state"));
            }
        } catch (...) {
            displayModeServiceLog().warning(QStringLiteral("Failed to restore display mode"),
                                            errorText(std::current_exception()));
        }
    }
}

int DisplayModeService::findBestRefreshRate(const std::vector<DisplayModeInfo> &modes, int width, int height,
                                            double fps)
{
    // Written as a negation so that NaN is turned away along with zero and negative rates.
    if (!(fps > 0))
        return 0;
    std::vector<int> rates;
    for (const DisplayModeInfo &mode : modes) {
        if (mode.width == width && mode.height == height
            && std::find(rates.begin(), rates.end(), mode.refreshRate) == rates.end())
            rates.push_back(mode.refreshRate);
    }
    int best = 0;
    long long bestMultiple = 0;
    for (const int rate : rates) {
        const double ratio = double(rate) / fps;
        const long long multiple = std::llround(ratio);
        // A rate under half the frame rate rounds to 0; leaving it out also keeps the division
        // below away from zero.
        if (multiple < 1)
            continue;
        // Allows 0.5% off a whole multiple. For 23.976 fps, 24 Hz has ratio 1.001 and passes,
        // while 60 Hz has 2.5025, rounds to 3, is about 17% off and fails.
        if (std::abs(ratio - double(multiple)) / double(multiple) > 0.005)
            continue;
        // The smallest multiple wins whatever the list order: for 25 fps, 50 Hz beats 100 Hz. On a
        // tie the higher rate wins: for 23.976 fps, 239 and 240 Hz both round to 10 and 240 is
        // taken.
        if (best == 0 || multiple < bestMultiple || (multiple == bestMultiple && rate > best)) {
            best = rate;
            bestMultiple = multiple;
        }
    }
    return best;
}

} // namespace zorvan
