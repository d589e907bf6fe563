#pragma once

#include "app/composition/context/standard_startup_gates.h"
#include "app/services/diagnostics/background_work_diagnostics.h"
#include "app/services/platform/window_manager.h"
#include "app/services/settings/settings_enums.h"
#include "app/services/startup/startup_tasks.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/account/startup_failure_view.h"
#include "app/widgets/dialogs/storage_repair.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <optional>

namespace zorvan {

// What the start-up shell is given by the entry: how to start, what to do
// with the result, and how to describe and repair a failure.
struct StartupBootstrapHooks
{
    // Runs every gate (initializeApplication over the context's gates).
    std::function<QCoro::Task<StartupDependencies>()> initialize;
    // Releases a result that came too late to be used (closes its database).
    std::function<QCoro::Task<void>(StartupDependencies)> discard;
    // What the root application is built with (its QML properties), made
    // from the result as it is accepted.
    std::function<QVariantMap(const StartupDependencies &)> builder;
    // Once, after the ready state is shown: the best-effort start tasks.
    std::function<void(const StartupDependencies &)> onReady;
    // The record of a failed attempt (describeStartupFailure).
    std::function<StartupFailureRecord(std::exception_ptr)> describeFailure;
    // Keeps the record (StartupDiagnosticsStore::record, not awaited).
    std::function<void(StartupFailureRecord)> recordFailure;
    // Reads the previous run's record once the start succeeded (not awaited).
    std::function<void()> consumePrevious;
    // The repair of a damaged store; dialogs open over `context`.
    std::function<QCoro::Task<StartupRepairResult>(QQuickItem *context, StartupFailureRecord, std::exception_ptr)>
            repair;
    // Says that a repair failed (an error snack bar "Repair failed" over `context`).
    std::function<void(QQuickItem *context)> reportRepairFailed;
    // The theme mode stored in the settings ("theme_mode").
    std::function<QCoro::Task<ThemeMode>()> resolveTheme;
    // Builds the failure view's state the first time a failure shows.
    std::function<StartupFailureViewState *(StartupFailureViewProps, QObject *parent)> makeFailureView;
    // AppExitService::requestExit: the failure view's Quit.
    std::function<QCoro::Task<bool>()> quit;
    // Marks first_frame.
    std::function<void(AndroidStartupPhase)> mark;
};

// The start-up shell (StartupShell.qml): shown from the first frame until the
// root application is ready. It runs the gates once the first frame is drawn
// and shows a progress indicator meanwhile; a failure shows the failure view
// with Retry, Repair storage (a repairable failure only) and Quit (after a
// repair that needs a restart); a result replaces the shell with the root
// application, and the shell never comes back. Only the latest attempt's
// outcome is applied; a result that arrives after a newer attempt began or
// after the shell went away is discarded. UI thread only.
class StartupBootstrap : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the application entry")
    Q_PROPERTY(Status status READ status NOTIFY statusChanged)
    Q_PROPERTY(bool ready READ isReady NOTIFY statusChanged)
    Q_PROPERTY(zorvan::StartupFailureViewState *failureView READ failureView NOTIFY failureViewChanged)
    // The item repairs open their dialogs over (the shell's own).
    Q_PROPERTY(QQuickItem *context READ context WRITE setContext NOTIFY contextChanged)
    // System until the stored theme is read; then system, light or dark (oled too).
    Q_PROPERTY(ThemeLook themeMode READ themeMode NOTIFY themeChanged)
    // The stored theme's name ("oled" included) once read, else empty.
    Q_PROPERTY(QString storedTheme READ storedTheme NOTIFY themeChanged)
    // What the root application is built with once ready.
    Q_PROPERTY(QVariantMap rootProperties READ rootProperties NOTIFY rootPropertiesChanged)

public:
    // The gates run, one failed (its view shows), or they passed.
    enum class Status { loading, failed, ready };
    Q_ENUM(Status)
    // How the shell is drawn before the theme provider runs.
    enum class ThemeLook { system, light, dark };
    Q_ENUM(ThemeLook)

    explicit StartupBootstrap(StartupBootstrapHooks hooks, QObject *parent = nullptr);
    ~StartupBootstrap() override;

    // Starts resolving the stored theme. Call once.
    void start();
    // After the first frame: marks first_frame and runs the first attempt.
    void onFirstFrame();
    // Runs the gates again (the failure view's Retry); nothing while an attempt runs.
    Q_INVOKABLE void retry();
    // The Repair action: only with a failure to repair and no repair or restart pending.
    Q_INVOKABLE void repair();
    // The shell goes away: a running attempt discards its result.
    void dispose();

    Status status() const;
    bool isReady() const { return m_ready; }
    bool isInitializing() const { return m_initializing; }
    bool isRepairing() const { return m_repairing; }
    bool restartRequired() const { return m_restartRequired; }
    int generation() const { return int(m_life.generation()); }
    const std::optional<StartupFailureRecord> &failure() const { return m_failure; }
    const std::optional<StartupDependencies> &dependencies() const { return m_dependencies; }
    StartupFailureViewState *failureView() const { return m_failureView; }
    // What the failure view is given now (failure present).
    StartupFailureViewProps failureProps() const;
    QQuickItem *context() const { return m_context; }
    void setContext(QQuickItem *context);
    ThemeLook themeMode() const;
    QString storedTheme() const;
    QVariantMap rootProperties() const { return m_rootProperties; }

    // The attempt started by retry(), for whoever waits for it.
    QCoro::Task<void> runAttempt();
    QCoro::Task<void> runRepair();

Q_SIGNALS:
    // Each step of the start-up tells these when their values differ.
    void statusChanged();
    void failureViewChanged();
    void themeChanged();
    void rootPropertiesChanged();
    void contextChanged();
    // The result was accepted: the entry replaces the shell with the root application.
    void readyChanged();

private:
    QCoro::Task<void> resolveTheme();
    void updateFailureView();
    bool alive() const { return !m_disposed; }

    StartupBootstrapHooks m_hooks;
    std::optional<StartupDependencies> m_dependencies;
    std::optional<StartupFailureRecord> m_failure;
    std::exception_ptr m_error;
    bool m_ready = false;
    bool m_initializing = false;
    bool m_repairing = false;
    bool m_restartRequired = false;
    bool m_disposed = false;
    std::optional<ThemeMode> m_theme;
    QVariantMap m_rootProperties;
    QPointer<StartupFailureViewState> m_failureView;
    QPointer<QQuickItem> m_context;
    QVariantList statusSection() const { return {QVariant::fromValue(status()), isReady()}; }
    QVariantList failureViewSection() const { return {sectionPointer(failureView())}; }
    QVariantList themeSection() const { return {QVariant::fromValue(themeMode()), storedTheme()}; }
    QVariantList rootPropertiesSection() const { return {rootProperties()}; }
    NotifySections<StartupBootstrap> m_sections{
            *this,
            {{&StartupBootstrap::statusSection, &StartupBootstrap::statusChanged},
             {&StartupBootstrap::failureViewSection, &StartupBootstrap::failureViewChanged},
             {&StartupBootstrap::themeSection, &StartupBootstrap::themeChanged},
             {&StartupBootstrap::rootPropertiesSection, &StartupBootstrap::rootPropertiesChanged}}};
    // Ends once the object is destroyed; an attempt also once a newer one began
    // or the shell was disposed.
    LifeGuard m_life;
};

class AppContext;

// What the entry gives the application shell besides the context and window.
struct AppShellOptions
{
    // The start-up's marks; moduleMain and runApp are marked already.
    AndroidExitDiagnostics *markers = nullptr;
    // The root application once the start succeeded: its QML file and the
    // properties it is built with (made from the start's result).
    QUrl rootUrl = QUrl(QStringLiteral("qrc:/Zorvan/qml/Main.qml"));
    std::function<QVariantMap(const StartupDependencies &)> rootProperties;
    // The platform's temporary folder (the legacy image cache lives there).
    QString tempDir;
    // Enters full screen (the window channel); none leaves it alone.
    std::function<QCoro::Task<void>()> enterFullscreen;
};

// The shell of a running application: the start-up's own services (the
// window manager over the main window, the form-factor detection, the
// diagnostics identity, the licence registry, the notification permission,
// the background-work diagnostics) and the start-up shell, wired to the
// context's gates, failure view, repair and exit. One per window; UI thread only.
class AppShell : public QObject
{
    Q_OBJECT
public:
    AppShell(AppContext &context, QWindow &window, AppShellOptions options, QObject *parent = nullptr);
    ~AppShell() override;

    StartupBootstrap &bootstrap() { return *m_bootstrap; }
    WindowManager &windowManager() { return *m_windowManager; }
    TvDetectionService &tvDetection() { return m_tvDetection; }
    StartupDiagnosticsIdentity &diagnosticsIdentity() { return m_identity; }
    LicenseRegistry &licenses() { return m_licenses; }
    NotificationPermission &notificationPermission() { return m_notifications; }
    BackgroundWorkDiagnosticsService &backgroundWork() { return *m_backgroundWork; }
    // The properties StartupShell.qml is built with.
    QVariantMap shellProperties() const;

private:
    StartupBootstrapHooks hooks();

    AppContext &m_context;
    QWindow &m_window;
    AppShellOptions m_options;
    // Made before the members built with `hooks()`, whose coroutines take its tokens.
    LifeGuard m_life;
    TvDetectionService m_tvDetection;
    StartupDiagnosticsIdentity m_identity;
    LicenseRegistry m_licenses;
    NotificationPermission m_notifications;
    QuickWindowManager *m_windowManager;
    BackgroundWorkDiagnosticsService *m_backgroundWork;
    StartupBootstrap *m_bootstrap;
};

} // namespace zorvan
