/*
 * Keeps the application's full-screen state and the runner's window in step over one method
 * channel. Requests go out through the channel and wait for an answer, with a platform error
 * logged instead of thrown. Reports from the runner arrive only after initialize() has installed
 * the handler, which passes each bool on to the full-screen state manager.
 */
#include "app/services/platform/native_window_service.h"

#include "app/services/platform/fullscreen_state_manager.h"
#include "app/services/playback/player_services_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

void logFailure(const QString &method, const engine::MethodResponse &response)
{
    if (const engine::MethodError *error = response.error())
        appLogger(lcPlayerServices())
                .warning(QStringLiteral("Window call %1 failed").arg(method),
                         QStringLiteral("%1: %2").arg(error->code, error->message));
}

} // namespace

NativeWindowService::NativeWindowService(engine::BinaryMessenger messenger, FullscreenStateManager &fullscreen,
                                         QObject *parent)
    : QObject(parent), m_channel(kChannel, std::move(messenger)), m_fullscreen(fullscreen)
{
    m_fullscreen.setWindowService(this);
}

// Ends the life guard first, so that calls still waiting for an answer find the service gone. The
// handler captures this and must be removed; it is touched only if initialize() installed it.
NativeWindowService::~NativeWindowService()
{
    m_life.end();
    if (m_initialized)
        m_channel.setMethodCallHandler({});
}

void NativeWindowService::initialize()
{
    if (m_initialized)
        return;
    m_initialized = true;
    m_channel.setMethodCallHandler(
            [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
                handleMethodCall(call, std::move(result));
            });
}

QCoro::Task<void> NativeWindowService::setFullScreen(bool value)
{
    engine::ValueMap arguments;
    arguments.insert(QStringLiteral("isFullScreen"), engine::Value(value));
    engine::Value wrapped(std::move(arguments));
    const engine::MethodResponse response =
            co_await m_life.guard(m_channel.invoke(QStringLiteral("setFullScreen"), wrapped));
    logFailure(QStringLiteral("setFullScreen"), response);
}

QCoro::Task<bool> NativeWindowService::isFullScreen()
{
    const engine::MethodResponse response = co_await m_life.guard(m_channel.invoke(QStringLiteral("isFullScreen")));
    logFailure(QStringLiteral("isFullScreen"), response);
    // An answer that carries no bool reads as false, so callers can't tell a failed call from a
    // window that is not full screen.
    co_return response.value().toBool(false);
}

void NativeWindowService::handleMethodCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    if (call.method != QLatin1String("onFullScreenChanged"))
        return result->notImplemented();
    // A report without a bool is ignored.
    if (call.arguments.isBool())
        m_fullscreen.setFullscreen(call.arguments.toBool());
    // Answered as a success even when the argument was no bool and nothing changed.
    result->success();
}

} // namespace zorvan
