/*
 * Talks to the native side about screen brightness, media volume and the tvOS Menu button, and
 * answers fixed values for the car restrictions. Brightness changes pass through a queue, and a
 * flag remembers that an override must be given back when the application leaves the foreground.
 * Menu updates share one running loop that sends until the latest wish has been handled. Platform
 * errors are logged and not thrown to the caller.
 */
#include "app/services/platform/platform_services.h"

#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/json.h"

#include <QGuiApplication>

#include <cmath>

namespace zorvan {

namespace {

// A missing plug-in: nothing serves the channel or the method.
bool isMissingPlugin(const engine::MethodResponse &response)
{
    return response.isMissingHandler() || response.isNotImplemented();
}

QString platformErrorText(const engine::MethodError &error)
{
    return QStringLiteral("PlatformException(%1, %2)").arg(error.code, error.message);
}

void logPlatformError(const QString &message, const engine::MethodError &error)
{
    appLogger(lcPlatform()).warning(message, platformErrorText(error));
}

} // namespace

DeviceAdjustmentService::DeviceAdjustmentService(engine::BinaryMessenger messenger, QObject *parent)
    : QObject(parent), m_channel(QString::fromLatin1(channelName), std::move(messenger))
{}

DeviceAdjustmentService::~DeviceAdjustmentService()
{
    // A call the channel still answers while the members go finds the service gone.
    m_brightnessRequests.end();
    m_life.end();
}

QCoro::Task<std::optional<double>> DeviceAdjustmentService::invokeDouble(QString method)
{
    const engine::MethodResponse response = co_await m_life.guard(m_channel.invoke(method));
    if (isMissingPlugin(response))
        co_return std::nullopt;
    if (const engine::MethodError *error = response.error()) {
        logPlatformError(QStringLiteral("Failed to call ") + method, *error);
        co_return std::nullopt;
    }
    const engine::Value &value = response.value();
    if (!value.isInteger() && !value.isDouble())
        co_return std::nullopt;
    co_return std::clamp(value.toNumber(), 0.0, 1.0);
}

QCoro::Task<std::optional<double>> DeviceAdjustmentService::getBrightness()
{
    return invokeDouble(QStringLiteral("getBrightness"));
}

QCoro::Task<std::optional<double>> DeviceAdjustmentService::getMediaVolume()
{
    return invokeDouble(QStringLiteral("getMediaVolume"));
}

QCoro::Task<void> DeviceAdjustmentService::setMediaVolume(double value)
{
    // NaN needs its own case because std::clamp would hand it back unchanged. Infinities clamp to
    // 0 or 1.
    const double clamped = std::isnan(value) ? 0.0 : std::clamp(value, 0.0, 1.0);
    const engine::MethodResponse response =
            co_await m_life.guard(m_channel.invoke(QStringLiteral("setMediaVolume"), clamped));
    if (const engine::MethodError *error = response.error())
        logPlatformError(QStringLiteral("Failed to set media volume"), *error);
}

void DeviceAdjustmentService::ensureLifecycleListener()
{
    if (m_lifecycleListening)
        return;
    // Set even when there is no QGuiApplication to connect to, so onLifecycleEvent still acts when
    // it is called directly.
    m_lifecycleListening = true;
    if (auto *application = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(application, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            switch (state) {
            case Qt::ApplicationActive:
                onLifecycleEvent(AppLifecycleEvent::resume);
                break;
            case Qt::ApplicationInactive:
                onLifecycleEvent(AppLifecycleEvent::inactive);
                break;
            case Qt::ApplicationHidden:
                onLifecycleEvent(AppLifecycleEvent::hide);
                break;
            case Qt::ApplicationSuspended:
                onLifecycleEvent(AppLifecycleEvent::pause);
                break;
            }
        });
    }
}

// Ignores everything, the resume callback included, until the first setBrightness call has started
// the listening. Hiding gives the brightness back unless picture-in-picture is on; merely losing
// focus (inactive) changes nothing.
void DeviceAdjustmentService::onLifecycleEvent(AppLifecycleEvent event)
{
    if (!m_lifecycleListening)
        return;
    switch (event) {
    case AppLifecycleEvent::hide:
    case AppLifecycleEvent::pause:
    case AppLifecycleEvent::detach:
        if (!m_pictureInPicture)
            runDetached(restoreBrightness(), QStringLiteral("Failed to restore screen brightness"));
        break;
    case AppLifecycleEvent::resume:
    case AppLifecycleEvent::show:
        if (m_resumeCallback)
            m_resumeCallback();
        break;
    case AppLifecycleEvent::inactive:
        break;
    }
}

QCoro::Task<void> DeviceAdjustmentService::setBrightness(double value)
{
    ensureLifecycleListener();
    // Unlike the media volume, a value that is not finite is dropped here and the brightness stays
    // as it is.
    if (!std::isfinite(value))
        co_return;
    const double clamped = std::clamp(value, 0.0, 1.0);
    const LifeGuard::Token request = m_brightnessRequests.begin();
    // Raised before the request is queued, so a hide that comes before the native answer still
    // starts a restore.
    m_brightnessOverridden = true;
    // The lambda only calls the coroutine and is none itself: token and value are copied into the
    // parameters of applyBrightness and stay valid while it is suspended.
    auto operation = [this, request, clamped] { return applyBrightness(request, clamped); };
    co_await m_queue.run(operation);
}

QCoro::Task<void> DeviceAdjustmentService::applyBrightness(LifeGuard::Token request, double value)
{
    // Requests made in the same turn all reach the queue first: only the last
    // of them is sent.
    NextTurn nextTurn;
    co_await request.guard(std::move(nextTurn));
    const engine::MethodResponse response = co_await m_channel.invoke(QStringLiteral("setBrightness"), value);
    // The token is this coroutine's own copy, so it can be asked even if the service went away
    // during the call. Members may be touched only while it is alive.
    const bool current = request.alive();
    if (response.isSuccess())
        co_return;
    if (const engine::MethodError *error = response.error())
        logPlatformError(QStringLiteral("Failed to set screen brightness"), *error);
    // An older request that fails must leave the flag alone, since a newer one may rely on it.
    if (current)
        m_brightnessOverridden = false;
}

QCoro::Task<void> DeviceAdjustmentService::restoreBrightness()
{
    if (!m_brightnessOverridden)
        co_return;
    // Takes its token from the same source as setBrightness, so a restore and a set made in the
    // same turn also count as rivals and the later one wins.
    const LifeGuard::Token request = m_brightnessRequests.begin();
    auto operation = [this, request] { return applyRestore(request); };
    co_await m_queue.run(operation);
}

QCoro::Task<void> DeviceAdjustmentService::applyRestore(LifeGuard::Token request)
{
    NextTurn nextTurn;
    co_await request.guard(std::move(nextTurn));
    if (!m_brightnessOverridden)
        co_return;
    const engine::MethodResponse response = co_await m_channel.invoke(QStringLiteral("restoreBrightness"));
    const bool current = request.alive();
    if (const engine::MethodError *error = response.error()) {
        logPlatformError(QStringLiteral("Failed to restore screen brightness"), *error);
        // The flag stays raised after a platform error, so the next hide or pause tries again.
        co_return;
    }
    if (current)
        m_brightnessOverridden = false;
}

TvosSystemNavigationService::TvosSystemNavigationService(bool appleTv, engine::BinaryMessenger messenger)
    : m_appleTv(appleTv), m_messenger(std::move(messenger))
{}

// Completes when the running loop has finished, not just when this value was sent. For example,
// true is being sent when false arrives: the second call marks the loop dirty, the loop sends
// false in another pass, and both callers then resume.
QCoro::Task<void> TvosSystemNavigationService::setMenuPassthroughEnabled(bool enabled)
{
    if (!m_appleTv)
        co_return;
    m_desired = enabled;
    if (m_running) {
        m_dirty = true;
        // Copied because runUpdates resets m_running before it wakes the waiters.
        const SharedFuture<void> running = *m_running;
        co_await running;
        co_return;
    }
    // Before the first successful send m_applied is empty and equals neither value, so an initial
    // false is sent too.
    if (m_applied == enabled)
        co_return;
    Promise<void> done;
    m_running = done.future();
    // Taken before the loop starts, because the loop may finish without suspending and would then
    // have reset m_running already.
    const SharedFuture<void> running = *m_running;
    runDetached(runUpdates(done), QStringLiteral("Failed to update tvOS Menu passthrough state"));
    co_await running;
}

QCoro::Task<void> TvosSystemNavigationService::runUpdates(Promise<void> done)
{
    try {
        do {
            m_dirty = false;
            if (m_desired && m_desired != m_applied) {
                // m_desired can change while the send waits, so m_applied must record the value
                // that was really sent. A failed send leaves m_applied as it was and is repeated
                // only if another call comes.
                const bool desired = *m_desired;
                if (co_await send(desired))
                    m_applied = desired;
            }
        } while (m_dirty);
        // Reset before the promise is fulfilled, so a waiter that resumes and asks again starts a
        // new loop instead of joining a finished one.
        m_running.reset();
        done.setValue();
    } catch (...) {
        m_running.reset();
        done.setException(std::current_exception());
    }
}

// True only when the native side answers with the JSON value true. No handler, an empty answer,
// invalid JSON or any other JSON value counts as not applied.
QCoro::Task<bool> TvosSystemNavigationService::send(bool enabled)
{
    Json json = Json::object();
    json["menuPassthroughEnabled"] = enabled;
    const QByteArray message = QByteArray::fromStdString(json.dump());
    Promise<engine::BinaryResponse> promise;
    const SharedFuture<engine::BinaryResponse> reply = promise.future();
    // The callback holds its own copy of the promise, so it does not depend on this coroutine's
    // locals.
    m_messenger.send(QString::fromLatin1(channelName), message,
                     [promise](const engine::BinaryResponse &response) mutable { promise.setValue(response); });
    const engine::BinaryResponse response = co_await reply;
    if (!response.hasHandler() || response.message.isEmpty())
        co_return false;
    const std::optional<Json> answer = tryParseJson(response.message);
    if (!answer) {
        appLogger(lcPlatform())
                .warning(QStringLiteral("Failed to update tvOS Menu passthrough state"),
                         QStringLiteral("the answer is not JSON"));
        co_return false;
    }
    co_return answer->is_boolean() && answer->get<bool>();
}

QString carUxRestrictionStateText(CarUxRestrictionState state)
{
    // Without a default case, compilers can warn when a new state is not handled here.
    switch (state) {
    case CarUxRestrictionState::unknown:
        break;
    }
    return QStringLiteral("CarUxRestrictionState.unknown");
}

// No restriction is consulted: playback is allowed whatever the state.
bool automotivePlaybackAllowedNow()
{
    return true;
}

} // namespace zorvan
