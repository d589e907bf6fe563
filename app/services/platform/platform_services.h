#pragma once

#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

#include <QCoroTask>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace zorvan {

// What the application's lifecycle reports to the platform services.
enum class AppLifecycleEvent { resume, inactive, hide, show, pause, detach };

// Screen brightness and media volume for the player's edge gestures, over the
// channel "com.quilby/device_adjustment". Nothing serves that channel on this
// platform: the getters answer none and the setters do nothing (a missing
// plug-in is not logged). Brightness requests run one after another and only
// the latest of several queued ones reaches the platform. UI thread only.
class DeviceAdjustmentService : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *channelName = "com.quilby/device_adjustment";

    // A detached messenger: every call finds no plug-in.
    explicit DeviceAdjustmentService(engine::BinaryMessenger messenger = {}, QObject *parent = nullptr);
    ~DeviceAdjustmentService() override;

    // In 0..1, or none (no plug-in, no answer, or a platform error, logged).
    QCoro::Task<std::optional<double>> getBrightness();
    QCoro::Task<std::optional<double>> getMediaVolume();
    QCoro::Task<void> setMediaVolume(double value);
    // NaN and infinities are ignored; the first call starts listening to the
    // application's lifecycle (hide, pause and detach restore the brightness
    // unless picture-in-picture is on; resume and show call the resume callback).
    QCoro::Task<void> setBrightness(double value);
    QCoro::Task<void> restoreBrightness();

    void setResumeCallback(std::function<void()> callback) { m_resumeCallback = std::move(callback); }
    void setPictureInPicture(bool active) { m_pictureInPicture = active; }
    bool brightnessOverridden() const { return m_brightnessOverridden; }
    bool hasLifecycleListener() const { return m_lifecycleListening; }

    // Where the lifecycle listener delivers; the application state reaches it
    // once the listener exists.
    void onLifecycleEvent(AppLifecycleEvent event);

private:
    QCoro::Task<std::optional<double>> invokeDouble(QString method);
    QCoro::Task<void> applyBrightness(LifeGuard::Token request, double value);
    QCoro::Task<void> applyRestore(LifeGuard::Token request);
    void ensureLifecycleListener();

    engine::MethodChannel m_channel;
    std::function<void()> m_resumeCallback;
    bool m_pictureInPicture = false;
    bool m_brightnessOverridden = false;
    bool m_lifecycleListening = false;
    LifeGuard m_brightnessRequests; // a newer brightness change or restore supersedes an older one
    SerialFutureQueue m_queue;
    LifeGuard m_life;
};

// Whether the remote's Menu button leaves the application, on Apple TV only
// (the UI engine's tvOS system-navigation channel, a JSON message
// {"menuPassthroughEnabled": bool} answered true when applied). On any other
// platform every update completes at once and nothing is sent.
class TvosSystemNavigationService
{
public:
    static constexpr const char *channelName = "flutter/tvos_system_navigation";

    explicit TvosSystemNavigationService(bool appleTv, engine::BinaryMessenger messenger = {});

    QCoro::Task<void> setMenuPassthroughEnabled(bool enabled);

    std::optional<bool> applied() const { return m_applied; }

private:
    QCoro::Task<void> runUpdates(Promise<void> done);
    QCoro::Task<bool> send(bool enabled);

    bool m_appleTv;
    engine::BinaryMessenger m_messenger;
    std::optional<bool> m_desired;
    std::optional<bool> m_applied;
    std::optional<SharedFuture<void>> m_running;
    bool m_dirty = false;
};

// The car's driving restrictions; nothing reports them on this platform.
enum class CarUxRestrictionState { unknown };

// "CarUxRestrictionState.unknown"
QString carUxRestrictionStateText(CarUxRestrictionState state);

// The current driving restrictions; stays `unknown` on this platform.
class CarUxRestrictionsService : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    CarUxRestrictionState state() const { return m_state; }

Q_SIGNALS:
    void stateChanged();

private:
    CarUxRestrictionState m_state = CarUxRestrictionState::unknown;
};

// Whether playback commands may run now: always, as this is not a car.
bool automotivePlaybackAllowedNow();

} // namespace zorvan
