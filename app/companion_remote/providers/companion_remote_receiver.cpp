/*
 * Turns a remote command into a simulated key press or a call of a stored callback, and answers
 * whether that happened. handleCommand asks keyOf first and goes on to the callback switch when
 * the command has no key. A main screen fills its callbacks through wire and a player through
 * openPlayer; both sides share m_slots.onHome, so these methods and their counterparts move home
 * actions between that slot and savedHome. Owner pointers are compared but not dereferenced, so a
 * late release or close by an earlier owner leaves the newer owner's callbacks in place.
 */
#include "app/companion_remote/providers/companion_remote_receiver.h"

#include "app/companion_remote/models/companion_remote_log.h"
#include "app/keys/key_event.h"
#include "app/keys/key_event_simulator.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

CompanionRemoteReceiver::CompanionRemoteReceiver(KeyEventSimulatorController *keys, QObject *parent)
    : QObject(parent), m_keys(keys)
{}

void CompanionRemoteReceiver::wire(const void *owner, Slots callbacks)
{
    m_mainScreenOwner = owner;
    // With player P open, the exchange puts P's home action into `callbacks` and the new screen's
    // into `savedHome`. It has to run before `m_slots` is replaced below, or P's action would be
    // overwritten and lost.
    if (playerOwner) {
        // The open player keeps the home action; this screen's comes back
        // when the player closes.
        savedHome = std::exchange(callbacks.onHome, std::move(m_slots.onHome));
        m_savedHomeOwner = owner;
    }
    m_slots = std::move(callbacks);
}

void CompanionRemoteReceiver::releaseIfOwner(const void *owner)
{
    // A home action kept for after the player is the main screen's too: it
    // must not come back once that screen is gone.
    if (m_savedHomeOwner == owner) {
        savedHome = {};
        m_savedHomeOwner = nullptr;
    }
    // If screen B was wired before screen A is released, the owner is already B, so A's release
    // ends here and B's slots stay.
    if (m_mainScreenOwner != owner)
        return;
    m_mainScreenOwner = nullptr;
    // An open player's home action is the player's, not this screen's.
    std::function<void()> playerHome = playerOwner ? std::move(m_slots.onHome) : std::function<void()>();
    // This empties the whole struct, which is why the player's action is moved out before it and
    // put back after.
    m_slots = {};
    m_slots.onHome = std::move(playerHome);
}

void CompanionRemoteReceiver::openPlayer(const void *player, PlayerHandlers handlers, std::function<void()> home)
{
    // Main screen home H, then player P, then player Q: P's opening saves H, and Q's finds
    // `savedHome` filled and leaves it alone. Closing Q therefore brings back H, not P's action.
    if (!savedHome) {
        savedHome = m_slots.onHome;
        m_savedHomeOwner = m_mainScreenOwner;
    }
    playerOwner = player;
    playerHandlers = std::move(handlers);
    m_slots.onHome = std::move(home);
}

void CompanionRemoteReceiver::closePlayer(const void *player)
{
    // The null test matters because `playerOwner` is null while no player is open: a null `player`
    // would match it and replace the home action with an empty `savedHome`.
    if (!player || playerOwner != player)
        return;
    playerHandlers = {};
    m_slots.onHome = std::exchange(savedHome, {});
    m_savedHomeOwner = nullptr;
    playerOwner = nullptr;
}

std::optional<int> CompanionRemoteReceiver::keyOf(RemoteCommandType type)
{
    switch (type) {
    case RemoteCommandType::dpadUp:
        return Qt::Key_Up;
    case RemoteCommandType::dpadDown:
        return Qt::Key_Down;
    case RemoteCommandType::dpadLeft:
        return Qt::Key_Left;
    case RemoteCommandType::dpadRight:
        return Qt::Key_Right;
    case RemoteCommandType::select:
        return Qt::Key_Return;
    case RemoteCommandType::back:
        return AppKeys::gamepadB;
    case RemoteCommandType::contextMenu:
        return Qt::Key_Menu;
    case RemoteCommandType::play:
    case RemoteCommandType::pause:
    case RemoteCommandType::playPause:
        return Qt::Key_Space;
    default:
        return std::nullopt;
    }
}

bool CompanionRemoteReceiver::isViewerInput(RemoteCommandType type)
{
    switch (type) {
    case RemoteCommandType::ping:
    case RemoteCommandType::pong:
    case RemoteCommandType::ack:
    case RemoteCommandType::deviceInfo:
    case RemoteCommandType::disconnect:
    case RemoteCommandType::syncState:
        return false;
    // A command type added later counts as viewer input unless it is listed above.
    default:
        return true;
    }
}

bool CompanionRemoteReceiver::pressKey(int key)
{
    if (!m_keys)
        return false;
    m_keys->simulateKeyPress(key);
    return true;
}

bool CompanionRemoteReceiver::handleCommand(const RemoteCommand &command)
{
    const RemoteCommandType type = command.type();
    appLogger(lcCompanionRemote())
            .debug(QStringLiteral("CompanionRemoteReceiver: Handling command: ") + enumText(type));
    // This comes before the dispatch and does not depend on its result, so even a command that
    // ends up unhandled, such as skipIntro, is reported as input.
    if (isViewerInput(type)) {
        if (KeyRoad *road = m_keys ? m_keys->road() : nullptr) {
            road->reportNonPointerInput();
            road->requestFrame();
        }
    }
    if (const std::optional<int> key = keyOf(type))
        return pressKey(*key);

    // An empty std::function throws when called, so an unfilled slot is answered with false
    // instead.
    const auto run = [](const std::function<void()> &slot) {
        if (!slot)
            return false;
        slot();
        return true;
    };
    switch (type) {
    case RemoteCommandType::stop:
        return run(playerHandlers.onStop);
    case RemoteCommandType::seekForward:
        return run(playerHandlers.onSeekForward);
    case RemoteCommandType::seekBackward:
        return run(playerHandlers.onSeekBackward);
    case RemoteCommandType::nextTrack:
        return run(playerHandlers.onNextTrack);
    case RemoteCommandType::previousTrack:
        return run(playerHandlers.onPreviousTrack);
    case RemoteCommandType::volumeUp:
        return run(playerHandlers.onVolumeUp);
    case RemoteCommandType::volumeDown:
        return run(playerHandlers.onVolumeDown);
    case RemoteCommandType::volumeMute:
        return run(playerHandlers.onVolumeMute);
    case RemoteCommandType::subtitles:
        return run(playerHandlers.onSubtitles);
    case RemoteCommandType::audioTracks:
        return run(playerHandlers.onAudioTracks);
    // The choice hangs on the handler, not on `playerOwner`: an open player that left onFullscreen
    // empty also gets the F key.
    case RemoteCommandType::fullscreen:
        // Without a player the window's own full-screen key.
        return playerHandlers.onFullscreen ? run(playerHandlers.onFullscreen) : pressKey(Qt::Key_F);
    case RemoteCommandType::tabNext:
        return run(m_slots.onTabNext);
    case RemoteCommandType::tabPrevious:
        return run(m_slots.onTabPrevious);
    case RemoteCommandType::tabDiscover:
        return run(m_slots.onTabDiscover);
    case RemoteCommandType::tabLibraries:
        return run(m_slots.onTabLibraries);
    case RemoteCommandType::tabSearch:
        return run(m_slots.onTabSearch);
    case RemoteCommandType::tabDownloads:
        return run(m_slots.onTabDownloads);
    case RemoteCommandType::tabSettings:
        return run(m_slots.onTabSettings);
    case RemoteCommandType::home:
        return run(m_slots.onHome);
    case RemoteCommandType::search: {
        // Checked before the query is read, so without a search slot even a malformed query gives
        // false and does not throw.
        if (!m_slots.onSearch)
            return false;
        std::optional<QString> query;
        if (command.data() && command.data()->contains(QStringLiteral("query"))) {
            const QVariant value = command.data()->value(QStringLiteral("query"));
            if (value.isValid() && !value.isNull()) {
                // The type must be QString itself, without conversion: a query of 5 throws here,
                // before the slot runs. An absent or null query leaves `query` empty, and the
                // search still opens.
                if (value.typeId() != QMetaType::QString)
                    throw FormatException(QStringLiteral("The search query is not text"));
                query = value.toString();
            }
        }
        m_slots.onSearch(query);
        return true;
    }
    case RemoteCommandType::skipIntro:
    case RemoteCommandType::skipCredits:
    case RemoteCommandType::volumeSet:
    case RemoteCommandType::qualitySettings:
        appLogger(lcCompanionRemote())
                .warning(QStringLiteral("CompanionRemoteReceiver: Unhandled command type: ") + enumText(type));
        return false;
    default:
        return false;
    }
}

bool CompanionRemoteReceiver::handleCommand(const QString &type, const QVariantMap &data)
{
    const std::optional<RemoteCommandType> known = enumFromName<RemoteCommandType>(type);
    if (!known)
        return false;
    return handleCommand(RemoteCommand(*known, data.isEmpty() ? std::nullopt : std::optional<QVariantMap>(data)));
}

} // namespace zorvan
