/*
 * Answers player key events from an in-memory copy of the hotkey map and the two seek times, so a
 * key press reads no settings. One method, syncFromSettings, replaces that copy; it is the
 * callback given to the settings binding that initialize() binds. Changes travel the other way,
 * through a serial queue that writes a whole new map to the settings. A matching key event is
 * checked for repeat and permissions, then run as a callback of the player screen or as a detached
 * player command that may finish after the key handler has returned.
 */
#include "app/services/input/keyboard_shortcuts_service.h"

#include "app/i18n/translations.h"
#include "app/mpv/player.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"

#include <algorithm>

namespace zorvan {

namespace {

// Holds only a reference, so it keeps no state of its own: rate() reads the player's current state
// at each call, and the two tasks are the player's own, passed on unchanged.
class AppShortcutPlayer final : public ShortcutPlayer
{
public:
    explicit AppShortcutPlayer(Player &player) : m_player(player) {}
    double rate() const override { return m_player.state().rate; }
    QCoro::Task<void> setRate(double rate) override { return m_player.setRate(rate); }
    QCoro::Task<void> command(QStringList args) override { return m_player.command(std::move(args)); }

private:
    Player &m_player;
};

QString modifierLabel(HotKeyModifier modifier)
{
    switch (modifier) {
    case HotKeyModifier::alt:
        return QStringLiteral("Alt");
    case HotKeyModifier::control:
        return QStringLiteral("Ctrl");
    case HotKeyModifier::shift:
        return QStringLiteral("Shift");
    case HotKeyModifier::meta:
        return QStringLiteral("Meta");
    case HotKeyModifier::capsLock:
        return QStringLiteral("CapsLock");
    case HotKeyModifier::fn:
        return QStringLiteral("Fn");
    }
    // Reached only by a value outside the enum; formatHotkey would then join an empty part.
    return QString();
}

// Both parameters are taken by value so that they live in the coroutine's frame, since the caller
// has usually returned by the time the command completes. A command that throws leaves at the
// co_await, so `then` runs after success only and the exception reaches whoever awaits or detaches
// this task.
QCoro::Task<void> afterCommand(QCoro::Task<void> command, std::function<void()> then)
{
    co_await std::move(command);
    if (then)
        then();
}

// Writes the complete map, not a single entry. The service's own m_hotkeys is not touched here; it
// changes when syncFromSettings next runs.
QCoro::Task<void> storeHotkeys(PreferenceServices &preferences, KeyboardHotkeys hotkeys)
{
    const auto settings = co_await preferences.settings();
    co_await settings->write(SettingsCatalogue::keyboardHotkeys, std::move(hotkeys));
}

} // namespace

bool hotKeyModifiersMatch(const std::vector<HotKeyModifier> &listed, Qt::KeyboardModifiers held)
{
    // Caps lock and fn are left out of the table, so listing them never prevents a match. With
    // {shift} listed and Shift+Control held, the shift row agrees, but the control row has wanted
    // = false against a held flag, and the result is false. Other Qt flags, such as the keypad
    // one, are not looked at either.
    const std::pair<HotKeyModifier, Qt::KeyboardModifier> exact[] = {
            {HotKeyModifier::shift, Qt::ShiftModifier},
            {HotKeyModifier::control, Qt::ControlModifier},
            {HotKeyModifier::alt, Qt::AltModifier},
            {HotKeyModifier::meta, Qt::MetaModifier},
    };
    for (const auto &[modifier, flag] : exact) {
        const bool wanted = std::find(listed.begin(), listed.end(), modifier) != listed.end();
        if (wanted != held.testFlag(flag))
            return false;
    }
    return true;
}

std::unique_ptr<ShortcutPlayer> shortcutPlayer(Player &player)
{
    return std::make_unique<AppShortcutPlayer>(player);
}

// The three preferences listed for the binding are the ones syncFromSettings reads; keep the two
// in step when a setting is added.
KeyboardShortcutsService::KeyboardShortcutsService(PreferenceServices &preferences, QObject *parent)
    : QObject(parent),
      m_preferences(preferences),
      m_binding(
              preferences, [this](SettingsService &settings) { syncFromSettings(settings); },
              SettingsBindingOwner::prefList(SettingsCatalogue::keyboardHotkeys, SettingsCatalogue::seekTimeSmall,
                                             SettingsCatalogue::seekTimeLarge))
{}

KeyboardShortcutsService::~KeyboardShortcutsService()
{
    // Ends the life tokens before anything else is torn down, so a suspended initialize() or a
    // queued write that resumes later sees alive() as false and leaves the members alone.
    m_life.end();
    m_binding.dispose();
}

QCoro::Task<void> KeyboardShortcutsService::initialize()
{
    // Taken before the first suspension, because the service can be destroyed while the binding is
    // awaited and `this` may then no longer be used.
    const LifeGuard::Token life = m_life.token();
    try {
        co_await m_binding.bind();
    } catch (...) {
        if (life.alive())
            dispose();
        throw;
    }
    // alive() has to be tested first: the short circuit keeps m_disposed from being read on a
    // destroyed object. A dispose() during the wait also ends in this error, so a normal return
    // means the service is still usable.
    if (!life.alive() || m_disposed)
        throw StateError(QStringLiteral("KeyboardShortcutsService was disposed during initialization"));
}

void KeyboardShortcutsService::dispose()
{
    if (m_disposed)
        return;
    // Set before the binding is released, so a sync arriving from here on can still update the
    // values but no longer emits changed().
    m_disposed = true;
    m_binding.dispose();
}

void KeyboardShortcutsService::syncFromSettings(SettingsService &settings)
{
    KeyboardHotkeys hotkeys = SettingsCatalogue::keyboardHotkeys.readFrom(settings);
    const int small = int(SettingsCatalogue::seekTimeSmall.readFrom(settings));
    const int large = int(SettingsCatalogue::seekTimeLarge.readFrom(settings));
    // Compared before the assignments below overwrite the old values. All three members are then
    // set before the signal goes out, so a slot that reads the getters sees the new state.
    const bool differs = !hotkeyMapsEqual(hotkeys, m_hotkeys) || small != m_seekTimeSmall || large != m_seekTimeLarge;
    m_hotkeys = std::move(hotkeys);
    m_seekTimeSmall = small;
    m_seekTimeLarge = large;
    // The first sync only replaces the built-in starting values, so it stays silent even when it
    // differs from them. For example, a stored small seek time of 15 against the initial 10 emits
    // nothing at first, while a later move from 15 to 20 does.
    const bool first = !m_syncedOnce;
    m_syncedOnce = true;
    if (!first && differs && !m_disposed)
        Q_EMIT changed();
}

void KeyboardShortcutsService::refreshFromStorage()
{
    m_binding.refresh();
}

QCoro::Task<void> KeyboardShortcutsService::mutateHotkeys(std::function<KeyboardHotkeys(KeyboardHotkeys)> change)
{
    // The map is taken when the write's turn comes, so that queued changes build on each other.
    auto job = [this, life = m_life.token(), change = std::move(change)]() -> QCoro::Task<void> {
        // A job may wait in the queue behind other writes, so the service is checked again when
        // the job starts. The lambda is no coroutine itself: `change` is applied to m_hotkeys at
        // once, and only the write is asynchronous.
        if (!life.alive())
            throw StateError(QStringLiteral("KeyboardShortcutsService was destroyed"));
        return storeHotkeys(m_preferences, change(m_hotkeys));
    };
    co_await m_mutations.run(std::move(job));
}

QCoro::Task<void> KeyboardShortcutsService::setHotkey(QString actionId, std::optional<HotKey> hotKey)
{
    // Captures copies, because the change may be applied long after this call has returned.
    // Passing no hot key keeps the action in the request with an empty binding.
    auto change = [actionId, hotKey](KeyboardHotkeys hotkeys) {
        hotkeys.set(actionId, hotKey);
        return hotkeys;
    };
    return mutateHotkeys(std::move(change));
}

QCoro::Task<void> KeyboardShortcutsService::resetToDefaults()
{
    // Ignores the current map but still goes through the queue, so a reset lands after the changes
    // requested before it and is not overwritten by them.
    auto change = [](const KeyboardHotkeys &) { return defaultKeyboardHotkeys(); };
    return mutateHotkeys(std::move(change));
}

std::optional<QString> KeyboardShortcutsService::getActionForHotkey(const HotKey &hotKey) const
{
    for (const auto &entry : m_hotkeys.entries()) {
        if (entry.hotKey && hotKeysEqual(*entry.hotKey, hotKey))
            return entry.actionId;
    }
    return std::nullopt;
}

QString KeyboardShortcutsService::formatHotkey(const i18n::Translations &texts, const std::optional<HotKey> &hotKey)
{
    if (!hotKey)
        return texts.hotkeys()->noShortcutSet();
    QStringList parts;
    // Modifiers appear in the order the hot key lists them; they are not sorted, so two equal
    // modifier sets can read differently.
    for (HotKeyModifier modifier : hotKey->modifiers)
        parts << modifierLabel(modifier);
    parts << physicalKeyLabel(hotKey->key);
    return parts.join(QStringLiteral(" + "));
}

QString KeyboardShortcutsService::getActionDisplayName(const i18n::Translations &texts, const QString &actionId) const
{
    // An id that matches no known action is shown as it is. The seek times are handed over for the
    // label, so a label fetched earlier can be out of date after changed().
    const auto action = shortcutActionFromId(actionId);
    return action ? shortcutActionLabel(texts, *action, m_seekTimeSmall, m_seekTimeLarge) : actionId;
}

ShortcutKeyResult KeyboardShortcutsService::handleVideoPlayerKeyEvent(const ShortcutKeyEvent &event,
                                                                      ShortcutPlayer &player,
                                                                      const VideoPlayerShortcutActions &actions)
{
    if (event.kind == ShortcutKeyEvent::Kind::up)
        return ShortcutKeyResult::ignored;
    // The first match ends the search whatever comes of it. If two actions share a key, the later
    // one is never reached, even when the first is refused for a repeat or a permission.
    for (const auto &entry : m_hotkeys.entries()) {
        if (!entry.hotKey || entry.hotKey->key != event.key
            || !hotKeyModifiersMatch(entry.hotKey->modifiers, event.held))
            continue;
        // A binding stored under an unknown action id still claims its key.
        const auto action = shortcutActionFromId(entry.actionId);
        if (!action)
            return ShortcutKeyResult::handled;
        if (event.kind == ShortcutKeyEvent::Kind::repeat && !shortcutAllowsRepeat(*action))
            return ShortcutKeyResult::handled;
        if (shortcutNeedsPlaybackControl(*action) && !actions.canControlPlayback)
            return ShortcutKeyResult::handled;
        if (shortcutNeedsItemNavigation(*action) && !actions.canNavigateMediaItems)
            return ShortcutKeyResult::handled;
        runAction(*action, player, actions);
        return ShortcutKeyResult::handled;
    }
    return ShortcutKeyResult::ignored;
}

void KeyboardShortcutsService::runAction(ShortcutAction action, ShortcutPlayer &player,
                                         const VideoPlayerShortcutActions &actions)
{
    using A = ShortcutAction;
    const auto call = [](const std::function<void()> &fn) {
        if (fn)
            fn();
    };
    const auto seek = [&actions](int seconds) {
        if (actions.seekBy)
            actions.seekBy(seconds);
    };
    const auto changeRate = [&player, &actions](double rate) {
        // The callback is copied because `actions` is only a reference and the rate change
        // outlives this call. It receives the requested rate, after the player has accepted it.
        runDetached(afterCommand(player.setRate(rate),
                                 [rate, callback = actions.rateChanged] {
                                     if (callback)
                                         callback(rate);
                                 }),
                    QStringLiteral("Changing the playback speed failed"));
    };
    switch (action) {
    case A::playPause:
        return call(actions.playPause);
    case A::volumeUp:
        return call(actions.volumeUp);
    case A::volumeDown:
        return call(actions.volumeDown);
    case A::seekForward:
        return seek(m_seekTimeSmall);
    case A::seekBackward:
        return seek(-m_seekTimeSmall);
    case A::seekForwardLarge:
        return seek(m_seekTimeLarge);
    case A::seekBackwardLarge:
        return seek(-m_seekTimeLarge);
    case A::fullscreenToggle:
        return call(actions.toggleFullscreen);
    case A::muteToggle:
        return call(actions.toggleMute);
    case A::subtitleToggle:
        return call(actions.toggleSubtitles);
    case A::audioTrackNext:
        return call(actions.nextAudioTrack);
    case A::subtitleTrackNext:
        return call(actions.nextSubtitleTrack);
    case A::chapterNext:
        return call(actions.nextChapter);
    case A::chapterPrevious:
        return call(actions.previousChapter);
    case A::episodeNext:
        return call(actions.nextEpisode);
    case A::episodePrevious:
        return call(actions.previousEpisode);
    case A::speedIncrease:
        // The clamp holds the rate within 0.25 to 8.0: from 1.0 a step gives 1.25, from 8.0 the
        // sum 8.25 comes back to 8.0. At the limit the rate is still set and reported again.
        return changeRate(std::clamp(player.rate() + rateStep, minRate, maxRate));
    case A::speedDecrease:
        return changeRate(std::clamp(player.rate() - rateStep, minRate, maxRate));
    case A::speedReset:
        return changeRate(1.0);
    case A::zoomIn:
        return call(actions.zoomIn);
    case A::zoomOut:
        return call(actions.zoomOut);
    case A::zoomReset:
        return call(actions.zoomReset);
    case A::subSeekNext:
        // mpv's sub-seek takes a relative count of subtitles, so 1 is the next and -1 the previous
        // one. No callback of the screen is involved.
        return runDetached(player.command({QStringLiteral("sub-seek"), QStringLiteral("1")}),
                           QStringLiteral("Seeking to the next subtitle failed"));
    case A::subSeekPrev:
        return runDetached(player.command({QStringLiteral("sub-seek"), QStringLiteral("-1")}),
                           QStringLiteral("Seeking to the previous subtitle failed"));
    case A::shaderToggle:
        return call(actions.toggleShaders);
    case A::skipMarker:
        return call(actions.skipMarker);
    case A::screenshot:
        return runDetached(afterCommand(player.command({QStringLiteral("screenshot"), QStringLiteral("subtitles")}),
                                        actions.showScreenshotToast),
                           QStringLiteral("Taking a screenshot failed"));
    }
}

} // namespace zorvan
