#pragma once

#include "app/services/diagnostics/device_performance.h"
#include "app/utils/async/shared_future.h"

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWindow;

namespace zorvan {

class ArtworkMemoryCache;
class DiscordRPCService;
class GamepadService;
class KnownPlayers;
class SettingsService;

// One task of the start that must never stop the application.
struct BestEffortTask
{
    // Names the task in its failure line; a task without one is not wrapped.
    QString label;
    std::function<QCoro::Task<void>()> run;
};

// Starts `task` at once; a failure, thrown before its first suspension or
// later, is logged at error level as "<label> startup task failed (<type>)".
void runBestEffortTask(const BestEffortTask &task);
// Starts every task in order without waiting for any.
void startBestEffortTasks(const std::vector<BestEffortTask> &tasks);

// A licence shown on the settings' licences page.
struct LicenseEntry
{
    QStringList packages;
    QString text;
};

// The licences of what the application ships beside its libraries, collected
// by whoever shows them. Held by the application shell; UI thread only.
class LicenseRegistry
{
public:
    using Collector = std::function<std::vector<LicenseEntry>()>;
    void addLicense(Collector collector) { m_collectors.push_back(std::move(collector)); }
    std::vector<LicenseEntry> collect() const;

private:
    std::vector<Collector> m_collectors;
};

// The licences gathered at build time (cmake/package_licenses.cmake): one
// entry per copyright file of the Debian packages the program links or opens
// (packages with the same file share it) and one per bundled font, read from
// the module's resources. Throws FormatException when the file is damaged.
std::vector<LicenseEntry> packageLicenses();
void registerPackageLicenses(LicenseRegistry &registry);

// The two upscaling shaders' MIT licences: Anime4K, then NVIDIA Image Scaling.
std::vector<LicenseEntry> shaderLicenses();
void registerShaderLicenses(LicenseRegistry &registry);

// Unless "cleaned_old_image_cache" is set, deletes "plexImageCache" below
// `tempDir` and sets the flag (also when the deletion failed: that failure is
// then passed on).
QCoro::Task<void> cleanLegacyImageCache(std::shared_ptr<SettingsService> settings, QString tempDir);

// Logs "Zorvan v<version> [effects: <effects>]" and "Display: <display>".
QCoro::Task<void> logEnvironmentDiagnostics(const DevicePerformance &performance,
                                            std::optional<DisplayReading> display);

// What the best-effort tasks of the start work on.
struct NonessentialServices
{
    // Shared: a task still running when the application goes keeps it.
    std::shared_ptr<SettingsService> settings;
    DevicePerformance *performance = nullptr;
    ArtworkMemoryCache *imageCache = nullptr;
    GamepadService *gamepad = nullptr;
    DiscordRPCService *discord = nullptr;
    LicenseRegistry *licenses = nullptr;
    KnownPlayers *knownPlayers = nullptr;
    QWindow *view = nullptr;
    // The platform's temporary folder.
    QString tempDir;
    // The native window services; none here.
    std::function<QCoro::Task<void>()> initializeNativeWindow;
    // Watches full screen and enters it when "start_in_fullscreen" is on.
    std::function<QCoro::Task<void>()> enterFullscreen;
};

// The ten tasks in their order: legacy image cache cleanup, native window,
// full-screen monitor, gamepad, Discord presence, external-player detection,
// the crash-reporting step (does nothing, not wrapped), shader licences,
// image cache budget, environment diagnostics.
std::vector<BestEffortTask> nonessentialStartupTasks(NonessentialServices services);
// Starts them; returns at once.
void startNonessentialInitialization(NonessentialServices services);

// The right to show system notifications, asked once: this platform grants it
// at once without asking.
class NotificationPermission
{
public:
    SharedFuture<bool> ensure();

private:
    std::optional<SharedFuture<bool>> m_request;
};

} // namespace zorvan
