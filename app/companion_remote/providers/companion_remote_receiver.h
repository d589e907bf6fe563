#pragma once

#include "app/companion_remote/models/remote_command.h"

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zorvan {

class KeyEventSimulatorController;

// Where the commands of a connected companion remote end on the steered
// instance. The D-pad, select, back, menu and play keys become simulated key
// presses down the window's key road (so they meet the same focus and key
// handling as a keyboard or a TV remote); the other commands go to the slots
// the screens on show have filled: the main screen's navigation slots and,
// while a player is open, the player's playback slots and its home action.
//
// One receiver serves the process (the composition root makes it and hands
// it to the main screen and the player pages). The main screen that wired it
// owns its slots and clears them when it goes, unless a newer main screen has
// taken it over; the player that opened last (`playerOwner`) owns the player
// handlers and the home action, and the home action it replaced is kept in
// `savedHome` until that player closes. UI thread only.
class CompanionRemoteReceiver : public QObject
{
    Q_OBJECT
public:
    // `keys` sends the simulated presses (the remotes' directional-pad
    // simulator); without one, the key commands do nothing.
    explicit CompanionRemoteReceiver(KeyEventSimulatorController *keys = nullptr, QObject *parent = nullptr);

    struct Slots
    {
        std::function<void()> onTabNext;
        std::function<void()> onTabPrevious;
        std::function<void()> onTabDiscover;
        std::function<void()> onTabLibraries;
        std::function<void()> onTabSearch;
        std::function<void()> onTabDownloads;
        std::function<void()> onTabSettings;
        std::function<void()> onHome;
        // The command's data field "query", when given.
        std::function<void(const std::optional<QString> &)> onSearch;
    };

    // The commands of a playback; each optional, called without arguments.
    struct PlayerHandlers
    {
        std::function<void()> onStop;
        std::function<void()> onNextTrack;
        std::function<void()> onPreviousTrack;
        std::function<void()> onSeekForward;
        std::function<void()> onSeekBackward;
        std::function<void()> onVolumeUp;
        std::function<void()> onVolumeDown;
        std::function<void()> onVolumeMute;
        std::function<void()> onSubtitles;
        std::function<void()> onAudioTracks;
        std::function<void()> onFullscreen;
    };

    PlayerHandlers playerHandlers;
    const void *playerOwner = nullptr;
    std::function<void()> savedHome;
    // The handler "home" runs (the main screen wires its own).
    std::function<void()> &onHome() { return m_slots.onHome; }

    const void *mainScreenOwner() const { return m_mainScreenOwner; }
    // `owner` takes the receiver over with its slots (while a player is open
    // its home action waits for the player to close).
    void wire(const void *owner, Slots callbacks);
    // Clears the slots and the owner when `owner` still holds them, and a
    // home action of `owner` kept for after the player in any case.
    void releaseIfOwner(const void *owner);

    // A player screen opens: the home action it replaces is kept (unless an
    // earlier player's is already kept, which is the main screen's), and
    // `player` takes the player handlers and the home action over.
    void openPlayer(const void *player, PlayerHandlers handlers, std::function<void()> home);
    // The player closes: when it is still the one registered, its handlers
    // go and the kept home action comes back; else nothing changes.
    void closePlayer(const void *player);

    // Acts on one command of the remote: viewer input first switches the
    // window to keyboard mode and asks for a frame; then the key press or the
    // slot of the command runs. Whether a key was sent or a slot ran. A
    // "query" of a search that is not text throws a FormatException.
    bool handleCommand(const RemoteCommand &command);
    // The same by the type's name ("select"); a name no type has does nothing.
    bool handleCommand(const QString &type, const QVariantMap &data = {});

    // The logical key a command presses, or none for the commands that go
    // to slots (fullscreen presses F only while no player handles it).
    static std::optional<int> keyOf(RemoteCommandType type);
    // Whether the command is the viewer's input (every type but the
    // protocol's own: ping, pong, ack, deviceInfo, disconnect, syncState).
    static bool isViewerInput(RemoteCommandType type);

private:
    bool pressKey(int key);

    KeyEventSimulatorController *m_keys = nullptr;
    const void *m_mainScreenOwner = nullptr;
    // The main screen whose home action `savedHome` is.
    const void *m_savedHomeOwner = nullptr;
    Slots m_slots;
};

} // namespace zorvan
