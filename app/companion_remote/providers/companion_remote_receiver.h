#pragma once

#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <optional>

namespace zorvan {

// The commands of a connected companion remote that the main screen and the
// player screen perform. One receiver serves the process; the main screen
// that wired it owns its slots and clears them when it goes, unless a newer
// main screen has taken it over. The player's handlers, the home handler and
// the home handler saved before the first player are plain slots the player
// screen that registered last (`playerScreen`) fills and clears. UI thread only.
class CompanionRemoteReceiver : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    struct Slots
    {
        std::function<void()> tabNext;
        std::function<void()> tabPrevious;
        std::function<void()> tabDiscover;
        std::function<void()> tabLibraries;
        std::function<void()> tabSearch;
        std::function<void()> tabDownloads;
        std::function<void()> tabSettings;
        std::function<void()> home;
        // The command's data field "query", when given.
        std::function<void(const std::optional<QString> &)> search;
    };

    // The commands of a playback; each optional, called without arguments.
    struct PlayerHandlers
    {
        std::function<void()> stop;
        std::function<void()> nextTrack;
        std::function<void()> previousTrack;
        std::function<void()> seekForward;
        std::function<void()> seekBackward;
        std::function<void()> volumeUp;
        std::function<void()> volumeDown;
        std::function<void()> volumeMute;
        std::function<void()> subtitles;
        std::function<void()> audioTracks;
        std::function<void()> fullscreen;
    };

    PlayerHandlers playerHandlers;
    const void *playerScreen = nullptr;
    std::function<void()> savedHomeHandler;
    // The handler "home" runs (the main screen wires its own).
    std::function<void()> &homeHandler() { return m_slots.home; }

    const void *owner() const { return m_owner; }
    // `owner` takes the receiver over with its slots.
    void wire(const void *owner, Slots callbacks);
    // Clears the slots and the owner when `owner` still holds them.
    void releaseIfOwner(const void *owner);
    // Runs the slot or player handler of the command `type` when it is set;
    // whether one ran. Commands nobody handles here are logged.
    bool handleCommand(const QString &type, const QVariantMap &data = {});

private:
    const void *m_owner = nullptr;
    Slots m_slots;
};

} // namespace zorvan
