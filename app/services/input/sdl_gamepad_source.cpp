/*
 * Runs SDL on one worker thread and passes its controller events to the UI thread. The thread
 * loads the library, starts the controller subsystem, opens the pads already plugged in, publishes
 * their list and then has ready() emitted; a failed set-up stores its reason and emits ready()
 * too, so nobody waits forever. After that it pumps events until the destructor sets the stop flag
 * and joins it. The pad list and the failure text cross threads under a mutex, the stop and pause
 * flags are atomics, and signals are always queued to the UI thread.
 */
#include "app/services/input/sdl_gamepad_source.h"

#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroSignal>

#include <SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <map>
#include <optional>

namespace zorvan {

namespace {

// SDL reports a trigger as an axis from 0 to 32767, so 16383 still counts as released and 16384 as
// pressed.
constexpr Sint16 triggerHalfTravel = 16384;

// The SDL functions the source calls, resolved from the shared object at the
// source's start: linking SDL would load its whole audio and video stack
// (PulseAudio, ALSA, the codecs of libsndfile, Wayland, X11) into every run
// before the first frame.
struct SdlFunctions
{
    // decltype takes each signature from SDL's header without referring to the function itself, so
    // the pointers keep the right types and no link dependency arises. A function added here also
    // needs its resolve() line in loadSdl, or it stays null.
    decltype(&SDL_SetHint) setHint = nullptr;
    decltype(&SDL_InitSubSystem) initSubSystem = nullptr;
    decltype(&SDL_GetError) getError = nullptr;
    decltype(&SDL_Quit) quit = nullptr;
    decltype(&SDL_GameControllerUpdate) gameControllerUpdate = nullptr;
    decltype(&SDL_HasEvent) hasEvent = nullptr;
    decltype(&SDL_WaitEventTimeout) waitEventTimeout = nullptr;
    decltype(&SDL_GameControllerOpen) gameControllerOpen = nullptr;
    decltype(&SDL_GameControllerClose) gameControllerClose = nullptr;
    decltype(&SDL_GameControllerGetJoystick) gameControllerGetJoystick = nullptr;
    decltype(&SDL_JoystickInstanceID) joystickInstanceId = nullptr;
    decltype(&SDL_GameControllerName) gameControllerName = nullptr;
    decltype(&SDL_GameControllerGetVendor) gameControllerGetVendor = nullptr;
    decltype(&SDL_GameControllerGetProduct) gameControllerGetProduct = nullptr;
};

// Opens `fileName` and resolves every function; on failure the reason. The
// library stays loaded to the end of the process (a later start finds it).
std::optional<SdlFunctions> loadSdl(const char *fileName, QString &error)
{
    // RTLD_NOW binds every symbol at once, so an incomplete library fails here and not at some
    // later call. RTLD_LOCAL keeps its symbols from serving other libraries loaded afterwards.
    void *handle = dlopen(fileName, RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        error = QString::fromUtf8(dlerror());
        return std::nullopt;
    }
    SdlFunctions f;
    bool complete = true;
    auto resolve = [&](auto &slot, const char *name) {
        // The cast uses the slot's own pointer type, so one lambda serves all signatures.
        // `complete` makes the first missing name the reported one; later misses leave the message
        // unchanged.
        slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(dlsym(handle, name));
        if (!slot && complete) {
            complete = false;
            error = QStringLiteral("%1 has no %2").arg(QString::fromUtf8(fileName), QString::fromUtf8(name));
        }
    };
    resolve(f.setHint, "SDL_SetHint");
    resolve(f.initSubSystem, "SDL_InitSubSystem");
    resolve(f.getError, "SDL_GetError");
    resolve(f.quit, "SDL_Quit");
    resolve(f.gameControllerUpdate, "SDL_GameControllerUpdate");
    resolve(f.hasEvent, "SDL_HasEvent");
    resolve(f.waitEventTimeout, "SDL_WaitEventTimeout");
    resolve(f.gameControllerOpen, "SDL_GameControllerOpen");
    resolve(f.gameControllerClose, "SDL_GameControllerClose");
    resolve(f.gameControllerGetJoystick, "SDL_GameControllerGetJoystick");
    resolve(f.joystickInstanceId, "SDL_JoystickInstanceID");
    resolve(f.gameControllerName, "SDL_GameControllerName");
    resolve(f.gameControllerGetVendor, "SDL_GameControllerGetVendor");
    resolve(f.gameControllerGetProduct, "SDL_GameControllerGetProduct");
    if (!complete)
        return std::nullopt;
    return f;
}

// Buttons without a counterpart, such as paddles or a touchpad click, give nullopt and are dropped
// by the caller. The triggers are absent here because SDL delivers them as axes; run() turns those
// into button events.
std::optional<GamepadButton> buttonOf(Uint8 sdlButton)
{
    switch (sdlButton) {
    case SDL_CONTROLLER_BUTTON_A:
        return GamepadButton::a;
    case SDL_CONTROLLER_BUTTON_B:
        return GamepadButton::b;
    case SDL_CONTROLLER_BUTTON_X:
        return GamepadButton::x;
    case SDL_CONTROLLER_BUTTON_Y:
        return GamepadButton::y;
    case SDL_CONTROLLER_BUTTON_BACK:
        return GamepadButton::back;
    case SDL_CONTROLLER_BUTTON_GUIDE:
        return GamepadButton::guide;
    case SDL_CONTROLLER_BUTTON_START:
        return GamepadButton::start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK:
        return GamepadButton::leftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK:
        return GamepadButton::rightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER:
        return GamepadButton::leftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER:
        return GamepadButton::rightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP:
        return GamepadButton::dpadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN:
        return GamepadButton::dpadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT:
        return GamepadButton::dpadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT:
        return GamepadButton::dpadRight;
    default:
        return std::nullopt;
    }
}

// Gives nullopt for both trigger axes, which run() handles before it asks here.
std::optional<GamepadAxis> stickAxisOf(Uint8 sdlAxis)
{
    switch (sdlAxis) {
    case SDL_CONTROLLER_AXIS_LEFTX:
        return GamepadAxis::leftStickX;
    case SDL_CONTROLLER_AXIS_LEFTY:
        return GamepadAxis::leftStickY;
    case SDL_CONTROLLER_AXIS_RIGHTX:
        return GamepadAxis::rightStickX;
    case SDL_CONTROLLER_AXIS_RIGHTY:
        return GamepadAxis::rightStickY;
    default:
        return std::nullopt;
    }
}

// SDL returns null for an unknown name and 0 for an unknown vendor or product, so those fields
// keep their defaults and 0 is never stored as an id.
GamepadInfo infoOf(const SdlFunctions &sdl, SDL_GameController *controller, SDL_JoystickID id)
{
    GamepadInfo info{.id = int(id)};
    if (const char *name = sdl.gameControllerName(controller); name && *name)
        info.name = QString::fromUtf8(name);
    if (const Uint16 vendor = sdl.gameControllerGetVendor(controller))
        info.vendorId = vendor;
    if (const Uint16 product = sdl.gameControllerGetProduct(controller))
        info.productId = product;
    return info;
}

} // namespace

// What the SDL thread and the UI thread share.
struct SdlGamepadSource::Shared
{
    std::atomic<bool> stop{false};
    std::atomic<bool> paused{false};
    // Guards `pads` and `failure`, which the SDL thread writes and the UI thread reads. The two
    // flags above are atomic and need no lock.
    mutable std::mutex mutex;
    QList<GamepadInfo> pads;
    QString failure;
};

// Only the pointer to the library name is kept, so the string has to stay valid until the thread
// has loaded the library.
SdlGamepadSource::SdlGamepadSource(QObject *parent, const char *libraryFile)
    : GamepadSource(parent), m_shared(std::make_shared<Shared>()), m_libraryFile(libraryFile)
{
    // Connected first, so Qt calls this slot before any later one, and m_ready is already true
    // when a waiting listGamepads() resumes. ready() is emitted on the UI thread, which is why a
    // plain bool is enough.
    connect(this, &SdlGamepadSource::ready, this, [this] { m_ready = true; });
}

SdlGamepadSource::~SdlGamepadSource()
{
    // The join has to come before the members go, since run() uses `this` throughout. In the event
    // loop the thread notices the flag within about 50 ms; during set-up the join waits until that
    // is done.
    if (m_thread.joinable()) {
        m_shared->stop = true;
        m_thread.join();
    }
}

void SdlGamepadSource::ensureStarted()
{
    // A thread that has returned stays joinable until it is joined, and only the destructor joins
    // it. So each source starts at most one thread, and a failed set-up is not tried again.
    if (!m_thread.joinable())
        m_thread = std::thread([this] { run(); });
}

QString SdlGamepadSource::failure() const
{
    std::lock_guard lock(m_shared->mutex);
    return m_shared->failure;
}

QCoro::Task<std::vector<GamepadInfo>> SdlGamepadSource::listGamepads()
{
    ensureStarted();
    if (!m_ready) {
        // The source may be destroyed while ready() is awaited, so the token is checked before any
        // member is read again.
        const LifeGuard::Token life = m_life.token();
        co_await qCoro(this, &SdlGamepadSource::ready);
        if (!life.alive())
            throw StateError(QStringLiteral("The gamepad source went away"));
    }
    // Taken only after the wait, as a lock must not be held across a suspension. The list is
    // copied under it, so the caller's vector does not change when pads come and go.
    std::lock_guard lock(m_shared->mutex);
    if (!m_shared->failure.isEmpty())
        throw StateError(QStringLiteral("SDL game controllers unavailable: ") + m_shared->failure);
    co_return std::vector<GamepadInfo>(m_shared->pads.cbegin(), m_shared->pads.cend());
}

QCoro::Task<> SdlGamepadSource::pause()
{
    // Only delivery stops: the thread goes on pumping, opening and closing pads, so listGamepads()
    // stays current. It does not start the thread.
    m_shared->paused = true;
    co_return;
}

QCoro::Task<> SdlGamepadSource::resume()
{
    // Events missed during the pause are not replayed. A button let go meanwhile, for instance,
    // yields no release event after resuming.
    m_shared->paused = false;
    ensureStarted();
    co_return;
}

// Called on the SDL thread. This first test saves queueing events that would be dropped anyway;
// the one inside the lambda runs on the UI thread and catches events queued just before pause()
// was called.
void SdlGamepadSource::post(GamepadEvent event)
{
    if (m_shared->paused)
        return;
    // Queued to the UI thread; destroying the source drops what is still queued.
    QMetaObject::invokeMethod(
            this,
            [this, event = std::move(event)] {
                if (!m_shared->paused)
                    Q_EMIT gamepadEvent(event);
            },
            Qt::QueuedConnection);
}

void SdlGamepadSource::run()
{
    // Stores the reason before ready() is queued, so a listGamepads() woken by the signal finds it
    // and throws. The lock is released before the signal is queued.
    auto fail = [this](const QString &reason) {
        {
            std::lock_guard lock(m_shared->mutex);
            m_shared->failure = reason;
        }
        QMetaObject::invokeMethod(
                this, [this] { Q_EMIT ready(); }, Qt::QueuedConnection);
    };
    QString loadError;
    const std::optional<SdlFunctions> loaded = loadSdl(m_libraryFile, loadError);
    if (!loaded)
        return fail(loadError);
    const SdlFunctions &sdl = *loaded;
    // Events of pads keep coming while another window has the focus: the
    // gamepad service decides what a blurred window does with them.
    sdl.setHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // Hints are set before the subsystem starts, because SDL would otherwise install its own
    // SIGINT and SIGTERM handlers during that start and take those signals from the application.
    sdl.setHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    // Only the game-controller subsystem (joysticks and events) starts.
    if (sdl.initSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
        // The text belongs to SDL, so it is copied before SDL is shut down.
        const QString reason = QString::fromUtf8(sdl.getError());
        sdl.quit();
        return fail(reason);
    }

    // `info` is kept so that a removal can still name the pad, and the two flags remember the last
    // trigger state so that only changes are posted.
    struct Open
    {
        SDL_GameController *controller;
        GamepadInfo info;
        bool leftTrigger = false;
        bool rightTrigger = false;
    };
    // Used by this thread alone and therefore unlocked; publish() copies the infos into the shared
    // list under the mutex. Keys are instance ids, which stay the same while a pad is connected.
    std::map<SDL_JoystickID, Open> open;
    auto publish = [&] {
        std::lock_guard lock(m_shared->mutex);
        m_shared->pads.clear();
        for (const auto &[id, pad] : open)
            m_shared->pads.append(pad.info);
    };
    // Pads present at start arrive as "added" events on the first pump.
    sdl.gameControllerUpdate();
    bool announced = false;
    SDL_Event event;
    while (!m_shared->stop) {
        // Tested before each wait. With two pads plugged in, the loop handles both "added" events
        // before this finds none left; with no pad, an empty list is announced in the first round.
        if (!announced && !sdl.hasEvent(SDL_CONTROLLERDEVICEADDED)) {
            // Every pad present at start is open: the list is complete.
            publish();
            announced = true;
            QMetaObject::invokeMethod(
                    this, [this] { Q_EMIT ready(); }, Qt::QueuedConnection);
        }
        // The timeout bounds how long a stop request can go unnoticed when no pad sends anything.
        if (sdl.waitEventTimeout(&event, 50) != 1)
            continue;
        switch (event.type) {
        case SDL_CONTROLLERDEVICEADDED: {
            // For an "added" event `which` is a device index, whereas removal, button and axis
            // events carry the instance id. The id is therefore asked of the opened joystick.
            SDL_GameController *controller = sdl.gameControllerOpen(event.cdevice.which);
            if (!controller)
                break;
            const SDL_JoystickID id = sdl.joystickInstanceId(sdl.gameControllerGetJoystick(controller));
            // SDL counts opens per controller, so this close only takes back the extra one and the
            // pad stays open.
            if (open.contains(id)) {
                sdl.gameControllerClose(controller);
                break;
            }
            open[id] = Open{controller, infoOf(sdl, controller, id)};
            // The list is published before the event is posted, so a listener that reacts by
            // listing the pads already finds this one. Removal below keeps the same order.
            publish();
            post(GamepadEvent::connection(open[id].info, true));
            break;
        }
        case SDL_CONTROLLERDEVICEREMOVED: {
            const auto found = open.find(event.cdevice.which);
            if (found == open.end())
                break;
            // Copied, because the entry is erased before the event is posted.
            const GamepadInfo info = found->second.info;
            sdl.gameControllerClose(found->second.controller);
            open.erase(found);
            publish();
            post(GamepadEvent::connection(info, false));
            break;
        }
        case SDL_CONTROLLERBUTTONDOWN:
        case SDL_CONTROLLERBUTTONUP:
            if (const auto button = buttonOf(event.cbutton.button))
                post(GamepadEvent::buttonEvent(*button, event.cbutton.state == SDL_PRESSED, event.cbutton.which));
            break;
        case SDL_CONTROLLERAXISMOTION: {
            const Uint8 axis = event.caxis.axis;
            if (axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
                const auto found = open.find(event.caxis.which);
                if (found == open.end())
                    break;
                const bool left = axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT;
                bool &held = left ? found->second.leftTrigger : found->second.rightTrigger;
                const bool pressed = event.caxis.value >= triggerHalfTravel;
                // Posts only when the half-way mark is crossed: values 10000, 20000, 25000, 9000
                // give one press at 20000 and one release at 9000. The flag is updated while
                // paused as well, although post() then drops the event.
                if (pressed != held) {
                    held = pressed;
                    post(GamepadEvent::buttonEvent(left ? GamepadButton::leftTrigger : GamepadButton::rightTrigger,
                                                   pressed, event.caxis.which));
                }
            } else if (const auto stick = stickAxisOf(axis)) {
                // SDL's range is lopsided: -32768 / 32767 falls just below -1, so the clamp brings
                // it back to -1.0. No dead zone is applied here.
                const double value = std::clamp(event.caxis.value / 32767.0, -1.0, 1.0);
                post(GamepadEvent::axisEvent(*stick, value, event.caxis.which));
            }
            break;
        }
        default:
            break;
        }
    }
    // Controllers are closed while SDL is still running, since their handles are no longer valid
    // after the shutdown.
    for (auto &[id, pad] : open)
        sdl.gameControllerClose(pad.controller);
    // Nothing else in the process uses SDL: all of it goes, its hints and
    // mappings included.
    sdl.quit();
}

} // namespace zorvan
