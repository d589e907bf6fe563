/*
 * Starts the work that the application can do without, and supplies the licence texts and the
 * notification permission answer. nonessentialStartupTasks builds a list of labelled steps from
 * the services it is given, and startBestEffortTasks launches them detached, so nobody waits for
 * them and a labelled step's failure ends in the log. Steps start in list order but overlap from
 * their first suspension on, so none may rely on an earlier one having finished. Licence
 * collectors are registered first and produce their entries when LicenseRegistry::collect runs.
 */
#include "app/services/startup/startup_tasks.h"

#include "app/models/external_player.h"
#include "app/services/artwork/image_cache_service.h"
#include "app/services/input/gamepad_service.h"
#include "app/services/platform/discord_rpc_service.h"
#include "app/services/services_log.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/startup_gates.h"
#include "app/utils/async/pool_run.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/json.h"
#include "app/utils/logging/app_logger.h"

#include <QDir>
#include <QFile>

namespace zorvan {

namespace {

AppLogger startupTasksLog()
{
    return appLogger(lcStartup());
}

// Takes the task by value so that its closure lives in this coroutine's frame. A lambda coroutine
// reads its captures from the lambda object, not from its own frame, so without this copy a
// suspended step would resume with captures that died with the task list.
QCoro::Task<void> runLoggingFailure(BestEffortTask task)
{
    try {
        co_await task.run();
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        startupTasksLog().error(
                QStringLiteral("%1 startup task failed (%2)").arg(task.label, describeError(error).kind),
                errorText(error));
    }
}

const QString kMitBody =
        QStringLiteral("Permission is hereby granted, free of charge, to any person obtaining a copy\n"
                       "of this software and associated documentation files (the \"Software\"), to deal\n"
                       "in the Software without restriction, including without limitation the rights\n"
                       "to use, copy, modify, merge, publish, distribute, sublicense, and/or sell\n"
                       "copies of the Software, and to permit persons to whom the Software is\n"
                       "furnished to do so, subject to the following conditions:\n"
                       "\n"
                       "The above copyright notice and this permission notice shall be included in all\n"
                       "copies or substantial portions of the Software.\n"
                       "\n"
                       "THE SOFTWARE IS PROVIDED \"AS IS\", WITHOUT WARRANTY OF ANY KIND, EXPRESS OR\n"
                       "IMPLIED, INCLUDING BUT NOT LIMITED TO THE WARRANTIES OF MERCHANTABILITY,\n"
                       "FITNESS FOR A PARTICULAR PURPOSE AND NONINFRINGEMENT. IN NO EVENT SHALL THE\n"
                       "AUTHORS OR COPYRIGHT HOLDERS BE LIABLE FOR ANY CLAIM, DAMAGES OR OTHER\n"
                       "LIABILITY, WHETHER IN AN ACTION OF CONTRACT, TORT OR OTHERWISE, ARISING FROM,\n"
                       "OUT OF OR IN CONNECTION WITH THE SOFTWARE OR THE USE OR OTHER DEALINGS IN THE\n"
                       "SOFTWARE.\n");

} // namespace

void runBestEffortTask(const BestEffortTask &task)
{
    // runLoggingFailure() runs to its first suspension here, so a synchronous throw is
    // caught like a later failure.
    runDetached(runLoggingFailure(task), QStringLiteral("Startup task handler failed"), LogLevel::error);
}

void startBestEffortTasks(const std::vector<BestEffortTask> &tasks)
{
    for (const BestEffortTask &task : tasks) {
        if (!task.run)
            continue;
        // An unlabelled task gets no copy of its closure, so its captures last only as long as the
        // caller's list. The one built in nonessentialStartupTasks captures nothing and finishes
        // at once.
        if (task.label.isEmpty())
            runDetached(task.run(), QStringLiteral("Startup step failed"), LogLevel::error);
        else
            runBestEffortTask(task);
    }
}

// Runs the collectors afresh on each call and joins their entries in collector order, without
// removing duplicates. A collector that throws ends the whole collection, and the entries gathered
// so far are lost.
std::vector<LicenseEntry> LicenseRegistry::collect() const
{
    std::vector<LicenseEntry> out;
    for (const Collector &collector : m_collectors) {
        std::vector<LicenseEntry> entries = collector();
        out.insert(out.end(), std::make_move_iterator(entries.begin()), std::make_move_iterator(entries.end()));
    }
    return out;
}

std::vector<LicenseEntry> packageLicenses()
{
    QFile file(QStringLiteral(":/Zorvan/licenses/package_licenses.json"));
    // A missing resource is tolerated and yields an empty list, whereas content of the wrong shape
    // throws below.
    if (!file.open(QIODevice::ReadOnly)) {
        startupTasksLog().warning(QStringLiteral("The package licences are missing from this build"));
        return {};
    }
    const Json entries = parseJson(file.readAll());
    if (!entries.is_array())
        throw FormatException(QStringLiteral("The package licences are not a list"));
    std::vector<LicenseEntry> out;
    out.reserve(entries.size());
    for (const Json &entry : entries) {
        // A non-object entry gets end() for both lookups, so the single check below rejects it
        // together with missing or mistyped fields. One bad entry fails the whole list.
        const auto packages = entry.is_object() ? entry.find("packages") : entry.end();
        const auto text = entry.is_object() ? entry.find("text") : entry.end();
        if (packages == entry.end() || !packages->is_array() || text == entry.end() || !text->is_string())
            throw FormatException(QStringLiteral("A package licence has no packages or text"));
        LicenseEntry license;
        // Names that are not strings are skipped: ["a", 3] gives just "a". An empty array is
        // accepted too.
        for (const Json &name : *packages) {
            if (name.is_string())
                license.packages << fromStd(name.get<std::string>());
        }
        license.text = fromStd(text->get<std::string>());
        out.push_back(std::move(license));
    }
    return out;
}

void registerPackageLicenses(LicenseRegistry &registry)
{
    // Passes the function, not its result, so the JSON is read and parsed when the licences are
    // collected and not during startup.
    registry.addLicense(&packageLicenses);
}

std::vector<LicenseEntry> shaderLicenses()
{
    return {
            {{QStringLiteral("Anime4K")},
             QStringLiteral("MIT License\n\nCopyright (c) 2019-2021 bloc97\n\n") + kMitBody},
            {{QStringLiteral("NVIDIA Image Scaling (NVScaler)")},
             QStringLiteral("The MIT License (MIT)\n\nCopyright (c) 2022 NVIDIA CORPORATION & AFFILIATES. All rights "
                            "reserved.\n\n")
                     + kMitBody},
    };
}

void registerShaderLicenses(LicenseRegistry &registry)
{
    registry.addLicense(&shaderLicenses);
}

QCoro::Task<void> cleanLegacyImageCache(std::shared_ptr<SettingsService> settings, QString tempDir)
{
    // The frame holds the service: the worker may finish after the
    // application has let go of it.
    if (settings->read(SettingsCatalogue::cleanedOldImageCache))
        co_return;
    std::exception_ptr failure;
    // The old cache can hold many files: it goes on a worker, not the UI thread.
    auto removeLegacy = [tempDir] {
        // An empty tempDir would make this path relative to the working directory, so the check
        // below must come before anything is deleted. The lambda holds its own copy of tempDir
        // because it runs on another thread.
        QDir legacy(QDir(tempDir).filePath(QStringLiteral("plexImageCache")));
        if (!tempDir.isEmpty() && legacy.exists() && !legacy.removeRecursively())
            throw FileSystemError(QStringLiteral("Could not delete ") + legacy.path());
    };
    try {
        co_await runInPool(removeLegacy);
    } catch (...) {
        failure = std::current_exception();
    }
    // The flag is set even when the deletion failed, so the cleanup is tried once and not repeated
    // at every start. The failure is rethrown only afterwards, which lets the task runner log it.
    co_await settings->write(SettingsCatalogue::cleanedOldImageCache, true);
    if (failure)
        std::rethrow_exception(failure);
}

// Never suspends, so both lines are logged before the call returns and the performance reference
// is needed no longer than that.
QCoro::Task<void> logEnvironmentDiagnostics(const DevicePerformance &performance, std::optional<DisplayReading> display)
{
    startupTasksLog().info(
            QStringLiteral("Zorvan v%1 [effects: %2]").arg(packageVersionText(), performance.describeSync()));
    startupTasksLog().info(QStringLiteral("Display: ") + performance.describeDisplay(display));
    co_return;
}

// Each step that uses services captures its own copy of them, so shared owners stay alive while it
// runs. Nothing happens while the list is built: settings are read and the display is queried when
// a step is run. The settings pointer must be set, since the cleanup and fullscreen steps read it
// without a check.
std::vector<BestEffortTask> nonessentialStartupTasks(NonessentialServices s)
{
    std::vector<BestEffortTask> tasks;
    tasks.push_back({QStringLiteral("Legacy image cache cleanup"),
                     [s] { return cleanLegacyImageCache(s.settings, s.tempDir); }});
    tasks.push_back({QStringLiteral("Native window"), [s]() -> QCoro::Task<void> {
                         if (s.initializeNativeWindow)
                             co_await s.initializeNativeWindow();
                     }});
    tasks.push_back({QStringLiteral("Fullscreen monitor"), [s]() -> QCoro::Task<void> {
                         // Both conditions are needed: the user's setting must be on and the
                         // platform must have supplied a way to enter fullscreen.
                         if (s.settings->read(SettingsCatalogue::startInFullscreen) && s.enterFullscreen)
                             co_await s.enterFullscreen();
                     }});
    tasks.push_back({QStringLiteral("Gamepad"), [s]() -> QCoro::Task<void> {
                         if (s.gamepad)
                             co_await s.gamepad->start();
                     }});
    tasks.push_back({QStringLiteral("Discord RPC"), [s]() -> QCoro::Task<void> {
                         if (s.discord)
                             co_await s.discord->initialize();
                     }});
    tasks.push_back({QStringLiteral("External player detection"), [s]() -> QCoro::Task<void> {
                         if (s.knownPlayers)
                             co_await s.knownPlayers->getForCurrentPlatform();
                     }});
    // This build has no crash reporter to start: the step does nothing.
    tasks.push_back({QString(), []() -> QCoro::Task<void> { co_return; }});
    tasks.push_back({QStringLiteral("Shader licenses"), [s]() -> QCoro::Task<void> {
                         if (s.licenses)
                             registerShaderLicenses(*s.licenses);
                         // Makes the lambda a coroutine; without it the body would have no task to
                         // return. The step completes without suspending.
                         co_return;
                     }});
    tasks.push_back({QStringLiteral("Image cache budget"), [s]() -> QCoro::Task<void> {
                         if (s.performance && s.imageCache)
                             applyImageCacheBudget(*s.performance, *s.imageCache, s.view);
                         co_return;
                     }});
    tasks.push_back({QStringLiteral("Environment diagnostics"),
                     [s] { return logEnvironmentDiagnostics(*s.performance, readDisplay(s.view)); }});
    return tasks;
}

void startNonessentialInitialization(NonessentialServices services)
{
    // The list is a temporary that is gone when this statement ends, while steps may still be
    // suspended. They go on from the copies held by runLoggingFailure.
    startBestEffortTasks(nonessentialStartupTasks(std::move(services)));
}

SharedFuture<bool> NotificationPermission::ensure()
{
    // The first call stores an already completed true, and later calls return that same result, so
    // a caller never waits here and no prompt is shown.
    if (!m_request)
        m_request = SharedFuture<bool>::completed(true);
    return *m_request;
}

} // namespace zorvan
