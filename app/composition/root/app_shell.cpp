/*
 * Drives the start-up as a small state machine and wires it to the real services. The first frame
 * starts an attempt through retry(); it ends in accepted dependencies, a failure shown in a view,
 * or a discarded result. A repair can lead back to retry() or block further repairs until a
 * restart. Coroutines here outlive their callers, so after a wait they ask a life token before
 * touching members again. The second half builds the hooks from the application context, which
 * must outlive the shell.
 */
#include "app/composition/root/app_shell.h"

#include "app/services/services_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

AppLogger appShellLog()
{
    return appLogger(lcStartup());
}

// Hands a result the shell no longer takes to `discard`; needs nothing of the shell.
QCoro::Task<void> discardStartupResult(std::function<QCoro::Task<void>(StartupDependencies)> discard,
                                       StartupDependencies result)
{
    // Errors stop here, since the attempt that awaits this has no use for its result any more.
    // Without a discard hook the result is simply destroyed with the parameter.
    try {
        if (discard)
            co_await discard(std::move(result));
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        appShellLog().error(
                QStringLiteral("Failed to dispose an uncommitted startup result (%1)").arg(describeError(error).kind),
                errorText(error));
    }
}

} // namespace

StartupBootstrap::StartupBootstrap(StartupBootstrapHooks hooks, QObject *parent)
    : QObject(parent), m_hooks(std::move(hooks))
{}

StartupBootstrap::~StartupBootstrap()
{
    dispose();
    m_life.end();
}

void StartupBootstrap::start()
{
    // If this fails, m_theme stays empty and the shell keeps the system look, hence only a debug
    // message.
    if (m_hooks.resolveTheme)
        runDetached(resolveTheme(), QStringLiteral("Could not resolve the persisted startup theme"), LogLevel::debug);
}

void StartupBootstrap::onFirstFrame()
{
    if (m_hooks.mark)
        m_hooks.mark(AndroidStartupPhase::firstFrame);
    if (alive())
        retry();
}

void StartupBootstrap::retry()
{
    // A QCoro task runs at once up to its first real wait, so m_initializing is already set when
    // runDetached returns and a second call is turned away here.
    if (m_initializing || m_ready || !alive())
        return;
    runDetached(runAttempt(), QStringLiteral("Startup attempt failed unexpectedly"), LogLevel::error);
}

void StartupBootstrap::repair()
{
    if (!m_error || m_repairing || m_restartRequired || !alive())
        return;
    runDetached(runRepair(), QStringLiteral("Startup storage repair failed"), LogLevel::error);
}

void StartupBootstrap::dispose()
{
    if (m_disposed)
        return;
    m_disposed = true;
    // Ends the token of a running attempt. Tokens from m_life.token() last until the destructor
    // calls end(), which is why the repair and the theme also test alive().
    m_life.supersede();
}

StartupBootstrap::Status StartupBootstrap::status() const
{
    if (m_ready)
        return Status::ready;
    // Loading also covers the time before the first attempt, when there is neither a result nor a
    // failure.
    return m_failure ? Status::failed : Status::loading;
}

QCoro::Task<void> StartupBootstrap::runAttempt()
{
    if (m_initializing)
        co_return;
    // Taken before the wait, so that a later begin() or a dispose() marks this attempt as
    // outdated.
    const LifeGuard::Token attempt = m_life.begin();
    m_failure.reset();
    m_initializing = true;
    updateFailureView();
    m_sections.notify();

    // The shell may be gone when the attempt ends: what the end needs is held here.
    const auto discard = m_hooks.discard;
    const auto recordFailure = m_hooks.recordFailure;
    const auto describeFailure = m_hooks.describeFailure;
    // The outcome is stored and handled after the try block because co_await is not allowed inside
    // a catch handler. After the block exactly one of the two is set.
    std::exception_ptr failure;
    std::optional<StartupDependencies> result;
    try {
        result = co_await m_hooks.initialize();
    } catch (...) {
        failure = std::current_exception();
    }
    // The token is asked first: once the object is destroyed, alive() would read a member that no
    // longer exists, and the short circuit prevents that.
    if (!attempt.alive() || !alive()) {
        if (result) {
            co_await discardStartupResult(discard, std::move(*result));
            co_return;
        }
        if (!attempt.alive()) {
            // The shell went while the attempt ran (the program quit): what its
            // hooks describe and keep the failure with may be gone with it.
            appShellLog().info(QStringLiteral("A start-up attempt failed after it was left"), errorText(failure));
            co_return;
        }
    }
    if (result) {
        // Dependencies and root properties are in place before m_ready is set and readyChanged is
        // emitted, so a receiver that builds the root application from the signal finds both.
        m_dependencies = std::move(result);
        if (m_hooks.builder)
            m_rootProperties = m_hooks.builder(*m_dependencies);
        m_ready = true;
        m_initializing = false;
        m_sections.notify();
        Q_EMIT readyChanged();
        if (m_hooks.consumePrevious)
            m_hooks.consumePrevious();
        if (m_hooks.onReady) {
            // The start has already succeeded, so an error in these extra tasks is logged and does
            // not turn it into a failed attempt.
            try {
                m_hooks.onReady(*m_dependencies);
            } catch (...) {
                appShellLog().error(QStringLiteral("Startup ready hook failed"), errorText(std::current_exception()));
            }
        }
        co_return;
    }
    const StartupFailureRecord record = describeFailure
            ? describeFailure(failure)
            : StartupFailureRecord::fromError(failure, QStringLiteral("unknown"), QString(), false, std::nullopt);
    appShellLog().error(QStringLiteral("Startup initialization failed: ") + record.headline(), errorText(failure));
    if (recordFailure)
        recordFailure(record);
    // The hooks above run outside code, so the attempt is checked again before members are
    // written.
    if (!attempt.alive() || !alive())
        co_return;
    m_failure = record;
    // The original exception is kept beside the record because a repair is given both.
    // m_initializing is cleared before the view is updated, or its props would still say busy.
    m_error = failure;
    m_initializing = false;
    updateFailureView();
    m_sections.notify();
}

QCoro::Task<void> StartupBootstrap::runRepair()
{
    // Repeats the checks of repair() because this can be called directly. It also needs m_failure:
    // a new attempt clears that but leaves m_error set.
    if (!m_error || m_repairing || m_restartRequired || !m_failure)
        co_return;
    m_repairing = true;
    updateFailureView();
    m_sections.notify();
    // token() and not begin(): a repair is no new attempt and must not outdate one.
    const LifeGuard::Token exists = m_life.token();
    StartupRepairResult result = StartupRepairResult::none;
    bool failed = false;
    try {
        // Without a repair hook the result stays none and the failure view just becomes usable
        // again. The record is passed by value, so the hook works on its own copy during the wait.
        if (m_hooks.repair)
            result = co_await m_hooks.repair(m_context, *m_failure, m_error);
    } catch (...) {
        appLogger(lcStartup())
                .error(QStringLiteral("Startup storage repair failed"), errorText(std::current_exception()));
        if (!exists.alive() || !alive())
            co_return;
        failed = true;
        result = StartupRepairResult::none;
    }
    if (!exists.alive() || !alive())
        co_return;
    if (failed && m_hooks.reportRepairFailed)
        m_hooks.reportRepairFailed(m_context);
    m_repairing = false;
    // From now on repair() refuses to run. For example, restart leaves the failure on show with
    // restartRequired set, retry starts a new attempt below, and none only clears busy.
    if (result == StartupRepairResult::restart)
        m_restartRequired = true;
    updateFailureView();
    m_sections.notify();
    if (result == StartupRepairResult::retry)
        retry();
}

QCoro::Task<void> StartupBootstrap::resolveTheme()
{
    const LifeGuard::Token exists = m_life.token();
    const ThemeMode mode = co_await m_hooks.resolveTheme();
    if (!exists.alive() || !alive())
        co_return;
    m_theme = mode;
    m_sections.notify();
}

StartupFailureViewProps StartupBootstrap::failureProps() const
{
    StartupFailureViewProps props{.failure = *m_failure};
    // The view may hold these callbacks longer than the shell exists; the guarded pointer turns a
    // late click into nothing. The cast is needed because this method is const.
    QPointer<const StartupBootstrap> self(this);
    props.onRetry = [self] {
        if (self)
            const_cast<StartupBootstrap *>(self.data())->retry();
    };
    // For a failure that cannot be repaired, onRepair stays empty.
    if (m_failure->repairable()) {
        props.onRepair = [self] {
            if (self)
                const_cast<StartupBootstrap *>(self.data())->repair();
        };
    }
    props.busy = m_initializing || m_repairing;
    props.restartRequired = m_restartRequired;
    props.onQuit = m_hooks.quit;
    return props;
}

void StartupBootstrap::updateFailureView()
{
    // failureProps() reads *m_failure, so there must be one. While a new attempt runs there is
    // none, and an existing view keeps its last props.
    if (!m_failure)
        return;
    // The guarded pointer becomes null if the view is deleted, and the next failure then makes a
    // new one.
    if (m_failureView) {
        m_failureView->setProps(failureProps());
    } else if (m_hooks.makeFailureView) {
        m_failureView = m_hooks.makeFailureView(failureProps(), this);
    }
}

void StartupBootstrap::setContext(QQuickItem *context)
{
    if (m_context == context)
        return;
    m_context = context;
    Q_EMIT contextChanged();
}

StartupBootstrap::ThemeLook StartupBootstrap::themeMode() const
{
    if (!m_theme)
        return ThemeLook::system;
    switch (*m_theme) {
    case ThemeMode::system:
        return ThemeLook::system;
    case ThemeMode::light:
        return ThemeLook::light;
    case ThemeMode::dark:
    // The shell draws oled as dark; storedTheme() still tells the two apart. A stored oled gives
    // the look dark and the name "oled".
    case ThemeMode::oled:
        return ThemeLook::dark;
    }
    return ThemeLook::system;
}

QString StartupBootstrap::storedTheme() const
{
    return m_theme ? enumName(*m_theme) : QString();
}

} // namespace zorvan

// ---------------------------------------------------------------------------

#include "app/composition/context/app_context.h"
#include "app/services/settings/settings_service.h"
#include "app/widgets/snack_bar.h"

namespace zorvan {

namespace {

QCoro::Task<void> consumePreviousFailure(StartupDiagnosticsStore &store)
{
    // Wraps the store's call as a Task<void> for runDetached, dropping whatever the call yields.
    // The store is held by reference and must outlive the wait.
    co_await store.consumePrevious();
}

} // namespace

AppShell::AppShell(AppContext &context, QWindow &window, AppShellOptions options, QObject *parent)
    : QObject(parent),
      m_context(context),
      m_window(window),
      m_options(std::move(options)),
      m_windowManager(new QuickWindowManager(window, this)),
      m_backgroundWork(new BackgroundWorkDiagnosticsService({}, this)),
      m_bootstrap(new StartupBootstrap(hooks(), this))
{
    // hooks() has already run in the initializer list. It copies from m_options and takes a token
    // of m_life, so both must stay declared before m_bootstrap.
    m_identity.prime();
    // The linked packages' licences come first; the start adds the shaders' later.
    registerPackageLicenses(m_licenses);
    // The diagnostics read how the downloads of the device are going.
    m_context.downloadProvider().connectivity().bindDiagnostics(m_backgroundWork);
}

AppShell::~AppShell()
{
    // The child objects are deleted only in the QObject destructor, after this class's own members
    // are gone. So the tokens end, the diagnostics are unbound and the bootstrap is disposed now,
    // while everything they use still exists.
    m_life.end();
    m_context.downloadProvider().connectivity().bindDiagnostics(nullptr);
    m_bootstrap->dispose();
}

QVariantMap AppShell::shellProperties() const
{
    return {{QStringLiteral("bootstrap"), QVariant::fromValue(m_bootstrap)},
            {QStringLiteral("rootUrl"), m_options.rootUrl}};
}

StartupBootstrapHooks AppShell::hooks()
{
    // Lambdas that need only the context capture this pointer instead of the shell, so they do not
    // depend on the shell's lifetime.
    AppContext *ctx = &m_context;
    StartupBootstrapHooks h;
    h.initialize = [this, ctx]() -> QCoro::Task<StartupDependencies> {
        StartupGateActions gates = standardStartupGates(*ctx,
                                                        {.windowManager = m_windowManager,
                                                         .tvDetection = &m_tvDetection,
                                                         .markers = m_options.markers,
                                                         .view = &m_window});
        co_return co_await initializeApplication(std::move(gates));
    };
    h.discard = [](StartupDependencies result) -> QCoro::Task<void> {
        if (result.database)
            co_await result.database->close();
    };
    h.builder = m_options.rootProperties;
    h.onReady = [this, ctx](const StartupDependencies &result) {
        runDetached(ctx->shaderProvider().initialize(), QStringLiteral("Could not read the shader presets"));
        startNonessentialInitialization({.settings = result.settings,
                                         .performance = &ctx->devicePerformance(),
                                         .imageCache = &ctx->imageCache().memory(),
                                         .gamepad = &ctx->gamepad(),
                                         .discord = &ctx->discordRpc(),
                                         .licenses = &m_licenses,
                                         .knownPlayers = &ctx->knownPlayers(),
                                         .view = &m_window,
                                         .tempDir = m_options.tempDir,
                                         .initializeNativeWindow = {},
                                         .enterFullscreen = m_options.enterFullscreen});
    };
    // Uses m_identity, a member of the shell, so it must not be called once the shell is gone;
    // runAttempt() returns before this hook when its token has ended.
    h.describeFailure = [this](std::exception_ptr error) {
        return describeStartupFailure(error, std::nullopt, m_identity);
    };
    h.recordFailure = [ctx](StartupFailureRecord record) {
        runDetached(ctx->startupDiagnostics().record(std::move(record)),
                    QStringLiteral("Could not keep the start-up failure record"));
    };
    h.consumePrevious = [ctx] {
        runDetached(consumePreviousFailure(ctx->startupDiagnostics()),
                    QStringLiteral("Could not read the previous start-up failure"), LogLevel::debug);
    };
    h.repair = [ctx](QQuickItem *context, StartupFailureRecord failure, std::exception_ptr error) {
        return repairStartupStorage(context, ctx->preferences(), ctx->localeSettings().currentTranslations(), failure,
                                    error);
    };
    h.reportRepairFailed = [ctx](QQuickItem *context) {
        showErrorSnackBar(context, ctx->localeSettings().currentTranslations().startup()->repairFailed());
    };
    // Both waits are guarded by a token taken when the hooks were built, because the code after
    // them uses the shell's members. The theme is answered only after the TV detection has
    // finished.
    h.resolveTheme = [this, ctx, life = m_life.token()]() -> QCoro::Task<ThemeMode> {
        const std::shared_ptr<SettingsService> settings = co_await life.guard(ctx->preferences().settings());
        co_await life.guard(m_tvDetection.getInstance(settings->read(SettingsCatalogue::forceTvMode)));
        co_return settings->read(SettingsCatalogue::themeMode);
    };
    h.makeFailureView = [ctx](StartupFailureViewProps props, QObject *parent) {
        return new StartupFailureViewState(std::move(props), ctx->localeSettings().currentTranslations(),
                                           diagnosticsUploader(), parent);
    };
    h.quit = [ctx] { return ctx->appExit().requestExit(); };
    h.mark = [markers = m_options.markers](AndroidStartupPhase phase) {
        if (markers)
            markers->markStartupPhase(phase);
    };
    return h;
}

} // namespace zorvan
