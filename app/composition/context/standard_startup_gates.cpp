/*
 * Fills the start-up gates with lambdas that reach the application's services through the context.
 * Building them runs no gate: the context's services are looked up when a gate is called, so the
 * context and the raw pointers handed in must outlive the returned actions. Opening the database
 * also carries a recovery, which discards interrupted native downloads and fails the active ones.
 */
#include "app/composition/context/standard_startup_gates.h"

#include "app/composition/context/app_context.h"
#include "app/database/download_operations.h"
#include "app/services/diagnostics/device_performance.h"
#include "app/services/platform/window_manager.h"
#include "app/services/services_log.h"
#include "app/services/settings/prefs_recovery.h"
#include "app/services/settings/sensitive_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/async/named_timeout.h"
#include "app/utils/errors.h"
#include "app/utils/platform_detector.h"

namespace zorvan {

namespace {

AppLogger startupGatesLog()
{
    return appLogger(lcStartup());
}

} // namespace

DownloadStorageRecovery contextDownloadStorageRecovery(AppContext &context)
{
    AppContext *ctx = &context;
    return DownloadStorageRecovery{
            .discardInterruptedDownloads = [ctx]() -> QCoro::Task<void> {
                BackgroundDownloadManager *transfers = nullptr;
                try {
                    // Getting the manager may mean making it, which can throw. The failure is
                    // logged and the task ends normally, so the recovery can go on without the
                    // cancelling; an error from the discarding below is not caught here.
                    transfers = &ctx->transferManager();
                } catch (...) {
                    startupGatesLog().warning(
                            QStringLiteral("Failed to cancel native downloads during storage recovery"),
                            errorText(std::current_exception()));
                    co_return;
                }
                co_await discardInterruptedNativeDownloadsAfterStorageFailure(*transfers);
            },
            .failActiveDownloads = &failActiveDownloadsForStorageFull,
    };
}

StartupGateActions standardStartupGates(AppContext &context, StartupGateServices services)
{
    StartupGateActions a;
    AppContext *ctx = &context;
    a.openSettings = [ctx] { return ctx->preferences().settings(); };
    a.afterPreferences = [ctx, markers = services.markers](SettingsService &settings) {
        // The level is set first so that it already applies to the flush. The flush is not awaited
        // here: its task is left with the diagnostics store as pending.
        setLoggerLevel(settings.read(SettingsCatalogue::enableDebugLogging));
        const bool crashReporting = settings.read(SettingsCatalogue::crashReporting);
        ctx->startupDiagnostics().setPendingFlush(
                flushUnreportedStartupFailure(ctx->startupDiagnostics(), crashReporting));
        if (markers)
            markers->markTelemetryReady();
    };
    a.applyLocale = [ctx](SettingsService &settings) -> QCoro::Task<void> {
        const i18n::AppLocale locale = settings.read(SettingsCatalogue::appLocale);
        co_await ctx->localeSettings().setLocale(locale);
    };
    a.initializeWindowManager = [wm = services.windowManager]() -> QCoro::Task<void> {
        // A missing window manager fails the gate, unlike the markers and the TV detection, which
        // are skipped when null. As this is a coroutine, the error reaches whoever awaits the
        // task.
        if (!wm)
            throw StateError(QStringLiteral("No window manager in this run"));
        co_await wm->ensureInitialized();
    };
    a.detectDeviceCapabilities = [ctx, tv = services.tvDetection](SettingsService &settings) -> QCoro::Task<void> {
        ctx->devicePerformance().getInstance(settings.read(SettingsCatalogue::visualEffects));
        if (tv)
            co_await tv->getInstance(settings.read(SettingsCatalogue::forceTvMode));
    };
    a.openStorage = [ctx] { return ctx->preferences().storage(); };
    a.openDatabase = [ctx]() -> QCoro::Task<AppDatabaseBootstrap> {
        std::function<QCoro::Task<AppDatabaseBootstrap>()> open = [ctx] {
            return ctx->openDatabase(PlatformDetector::isAppleTV());
        };
        // The message is taken in the language current at this call. Awaiting here, instead of
        // returning the inner task, keeps open, message and recovery alive in this frame until the
        // opening ends.
        DownloadStorageRecovery recovery = contextDownloadStorageRecovery(*ctx);
        const QString message = ctx->localeSettings().currentTranslations().downloads()->storageFull();
        co_return co_await openAppDatabaseWithDownloadRecovery(open, message, recovery);
    };
    a.applyImageCacheBudget = [ctx, view = services.view]() -> QCoro::Task<void> {
        applyImageCacheBudget(ctx->devicePerformance(), ctx->imageCache().memory(), view);
        co_return;
    };
    // Reads the download location and resolves the artwork folder, so that
    // the stored artwork paths answer from then on.
    a.initializeDownloadStorage = [ctx](SettingsService &settings) -> QCoro::Task<void> {
        ctx->downloadStorage().initialize(settings);
        co_return;
    };
    a.mark = [markers = services.markers](AndroidStartupPhase phase) {
        if (markers)
            markers->markStartupPhase(phase);
    };
    return a;
}

} // namespace zorvan
