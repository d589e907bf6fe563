#pragma once

#include "app/keys/shortcut_action_rules.h"
#include "app/models/hot_key.h"
#include "app/services/settings/settings_binding_owner.h"
#include "app/services/settings/settings_hotkeys.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/serial_future_queue.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class Player;
class PreferenceServices;
namespace i18n {
class Translations;
}

// A key event as the player screen hands it to the shortcuts: the kind, the
// physical key and which of Shift, Control, Alt and Meta are held now.
struct ShortcutKeyEvent
{
    enum class Kind { down, repeat, up };
    Kind kind = Kind::down;
    PhysicalKey key;
    Qt::KeyboardModifiers held;
};

enum class ShortcutKeyResult { handled, ignored };

// What the shortcuts need of the player: its rate and two commands.
class ShortcutPlayer
{
public:
    virtual ~ShortcutPlayer() = default;
    virtual double rate() const = 0;
    virtual QCoro::Task<void> setRate(double rate) = 0;
    virtual QCoro::Task<void> command(QStringList args) = 0;
};

// The application's player as a ShortcutPlayer; `player` outlives it.
std::unique_ptr<ShortcutPlayer> shortcutPlayer(Player &player);

// The player screen's part of each action, and its permissions (a
// watch-together guest may lack either; both are true outside a session).
struct VideoPlayerShortcutActions
{
    std::function<void()> playPause;
    std::function<void()> volumeUp;
    std::function<void()> volumeDown;
    std::function<void(int seconds)> seekBy;
    std::function<void()> toggleFullscreen;
    std::function<void()> toggleMute;
    std::function<void()> toggleSubtitles;
    std::function<void()> nextAudioTrack;
    std::function<void()> nextSubtitleTrack;
    std::function<void()> nextChapter;
    std::function<void()> previousChapter;
    std::function<void()> toggleShaders;
    std::function<void()> zoomIn;
    std::function<void()> zoomOut;
    std::function<void()> zoomReset;
    std::function<void(double rate)> rateChanged;
    std::function<void()> showScreenshotToast;
    std::function<void()> nextEpisode; // may be empty: the key is then swallowed
    std::function<void()> previousEpisode; // may be empty
    std::function<void()> skipMarker; // may be empty
    bool canControlPlayback = true;
    bool canNavigateMediaItems = true;
};

// The player's keyboard shortcuts: mirrors "keyboard_hotkeys" and the two seek
// times, lets the settings change or reset the bindings (writes one after
// another, a failed one not holding up the next) and turns a player key event
// into its action. Emits changed() when a later sync finds the bindings or a
// seek time different. UI thread only.
class KeyboardShortcutsService : public QObject
{
    Q_OBJECT
public:
    static constexpr double minRate = 0.25;
    static constexpr double maxRate = 8.0;
    static constexpr double rateStep = 0.25;

    explicit KeyboardShortcutsService(PreferenceServices &preferences, QObject *parent = nullptr);
    ~KeyboardShortcutsService() override;

    // Binds to the settings and reads them; when the binding fails the service
    // is disposed and the failure passed on.
    QCoro::Task<void> initialize();
    void dispose();
    bool isDisposed() const { return m_disposed; }

    KeyboardHotkeys hotkeys() const { return m_hotkeys; }
    int seekTimeSmall() const { return m_seekTimeSmall; }
    int seekTimeLarge() const { return m_seekTimeLarge; }

    // Re-reads the three settings.
    void refreshFromStorage();
    // Writes the map with `actionId` bound to `hotKey` (none: no shortcut).
    QCoro::Task<void> setHotkey(QString actionId, std::optional<HotKey> hotKey);
    // Writes every action's default binding.
    QCoro::Task<void> resetToDefaults();

    // The first action id, in map order, bound to the same key and modifier set.
    std::optional<QString> getActionForHotkey(const HotKey &hotKey) const;
    // "Ctrl + Shift + Arrow Right"; none gives "No shortcut set".
    static QString formatHotkey(const i18n::Translations &texts, const std::optional<HotKey> &hotKey);
    QString getActionDisplayName(const i18n::Translations &texts, const QString &actionId) const;

    // The player screen's key handling: the first binding whose key and exact
    // modifiers match decides, and the event is then handled even when the
    // action may not run (a repeat of a non-repeating action, a missing
    // permission or callback).
    ShortcutKeyResult handleVideoPlayerKeyEvent(const ShortcutKeyEvent &event, ShortcutPlayer &player,
                                                const VideoPlayerShortcutActions &actions);

Q_SIGNALS:
    void changed();

private:
    void syncFromSettings(SettingsService &settings);
    QCoro::Task<void> mutateHotkeys(std::function<KeyboardHotkeys(KeyboardHotkeys)> change);
    void runAction(ShortcutAction action, ShortcutPlayer &player, const VideoPlayerShortcutActions &actions);

    PreferenceServices &m_preferences;
    SettingsBindingOwner m_binding;
    KeyboardHotkeys m_hotkeys;
    int m_seekTimeSmall = 10;
    int m_seekTimeLarge = 30;
    bool m_syncedOnce = false;
    bool m_disposed = false;
    SerialFutureQueue m_mutations;
    LifeGuard m_life;
};

// Whether the modifiers held now satisfy a binding listing `listed`: caps lock
// and fn always count as held, and Shift, Control, Alt and Meta must be held
// exactly as listed.
bool hotKeyModifiersMatch(const std::vector<HotKeyModifier> &listed, Qt::KeyboardModifiers held);

// A key's name for display from a fixed table of 325 keys: "A", "5", "F10",
// "Space", "Arrow Right", "Ctrl" (either Control key); a key without a name
// as "Key 0x" and its usage in eight lower-case hexadecimal digits.
QString physicalKeyLabel(PhysicalKey key);

} // namespace zorvan
