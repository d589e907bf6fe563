/*
 * Declares the state object that a QML settings page binds to. Its collaborators arrive in one
 * parts struct, whose optional callbacks and platform flags also decide which rows the page
 * offers. Each row is a separate tile object behind a CONSTANT pointer property, so QML does not
 * look again for a replaced pointer: a row has to exist before the page binds and must not be
 * swapped later. Two visibility flags can change while the page is open, and they are stored and
 * announced by signals; the other three are worked out from the parts. Coroutine work that may
 * outlast the page goes with the life guard held at the end of the class.
 */
#pragma once

#include "app/screens/settings/settings_screens_environment.h"
#include "app/screens/settings/widgets/setting_builders.h"
#include "app/screens/settings/widgets/setting_rows.h"
#include "app/services/settings/settings_enums.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorvan {

// A declaration is enough here, since std::shared_ptr can hold and return an incomplete type. Code
// that calls the service has to include its own header.
class KeyboardShortcutsService;
class PreferenceServices;

namespace i18n {
class Translations;
}

// "Don't save", "Everywhere", "Per library", "Per show or movie".
QString playerSettingScopeLabel(const i18n::Translations &texts, PlayerSettingScope scope);

// What the playback page reads and calls besides its preferences.
struct PlaybackSettingsParts
{
    // Borrowed, not owned: copying the parts copies only this pointer, so the preferences must
    // outlive the page.
    const PreferenceServices *preferences = nullptr;
    // A function instead of a reference, so that a label built later can ask for the texts again.
    // Calling it while empty throws std::bad_function_call, so it has to be tested before the
    // first call.
    std::function<const i18n::Translations &()> texts;
    // Read as the page is made.
    bool appleTv = false;
    // Turns off the row for clicking the video to toggle playback; with the default of false that
    // row is offered.
    bool mobile = false;
    // The only input to showsCompanionRemoteServer, so false hides that row whatever the other
    // parts hold.
    bool sideNavigation = true;
    // The External Player row opens the external player page from the row's
    // item; the row is absent without it (or where external players are not
    // supported).
    std::function<void(QQuickItem *)> openExternalPlayer;
    // What the Discord Rich Presence and Companion Remote Server switches do
    // once their value is stored (nothing more when unset).
    std::function<QCoro::Task<void>(bool)> setDiscordEnabled;
    // Gets the new switch value and returns a task that has to be awaited or detached. Test it
    // before calling, since an empty std::function throws when called.
    std::function<QCoro::Task<void>(bool)> applyCompanionRemoteServer;
    // The keyboard shortcuts service, which re-reads the skip durations when
    // they change (not asked when unset).
    std::function<QCoro::Task<std::shared_ptr<KeyboardShortcutsService>>()> keyboardShortcuts;
};

// The Video Playback page (PlaybackSettingsScreen.qml): Player, Subtitles &
// Configuration, Seek & Timing, Behavior, Remember Player Changes and Auto
// Skip. Every row but the three page rows is a bound setting row writing its
// preference; Display Switch Delay shows while a match switch is on (always
// on Apple TV), the two downmix rows while Downmix to Stereo is on, both
// changing in place. The skip durations make the keyboard shortcuts service,
// once loaded, read its settings again. Made with its page and owned by it.
// UI thread only.
class PlaybackSettingsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings root")
    Q_PROPERTY(bool showsExternalPlayer READ showsExternalPlayer CONSTANT)
    Q_PROPERTY(bool showsCompanionRemoteServer READ showsCompanionRemoteServer CONSTANT)
    Q_PROPERTY(bool showsClickVideoTogglesPlayback READ showsClickVideoTogglesPlayback CONSTANT)
    Q_PROPERTY(bool showsDisplaySwitchDelay READ showsDisplaySwitchDelay NOTIFY showsDisplaySwitchDelayChanged)
    Q_PROPERTY(bool showsDownmixRows READ showsDownmixRows NOTIFY showsDownmixRowsChanged)
    Q_PROPERTY(zorvan::SettingNavigationTileState *externalPlayer READ externalPlayer CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *hardwareDecoding READ hardwareDecoding CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *matchRefreshRate READ matchRefreshRate CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *matchDynamicRange READ matchDynamicRange CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *displaySwitchDelay READ displaySwitchDelay CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *audioPassthrough READ audioPassthrough CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *audioDownmix READ audioDownmix CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *downmixCenterBoost READ downmixCenterBoost CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *audioDownmixNormalize READ audioDownmixNormalize CONSTANT)
    Q_PROPERTY(zorvan::SettingSelectionTileState *bufferSize READ bufferSize CONSTANT)
    Q_PROPERTY(zorvan::SettingSelectionTileState *defaultQuality READ defaultQuality CONSTANT)
    Q_PROPERTY(zorvan::SettingSelectionTileState *musicQuality READ musicQuality CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *subtitleStyling READ subtitleStyling CONSTANT)
    Q_PROPERTY(zorvan::SettingNavigationTileState *mpvConfig READ mpvConfig CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *smallSkipDuration READ smallSkipDuration CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *largeSkipDuration READ largeSkipDuration CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *rewindOnResume READ rewindOnResume CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *defaultSleepTimer READ defaultSleepTimer CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *maxVolume READ maxVolume CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *discordRichPresence READ discordRichPresence CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *companionRemoteServer READ companionRemoteServer CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *rememberTrackSelections READ rememberTrackSelections CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *followServerTrackSelections READ followServerTrackSelections CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *showChapterMarkers READ showChapterMarkers CONSTANT)
    Q_PROPERTY(zorvan::SettingSelectionTileState *specialsOrdering READ specialsOrdering CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *clickVideoTogglesPlayback READ clickVideoTogglesPlayback CONSTANT)
    Q_PROPERTY(zorvan::SettingSelectionTileState *playbackSpeedScope READ playbackSpeedScope CONSTANT)
    Q_PROPERTY(zorvan::SettingSelectionTileState *shaderPresetScope READ shaderPresetScope CONSTANT)
    Q_PROPERTY(zorvan::SettingSelectionTileState *boxFitScope READ boxFitScope CONSTANT)
    Q_PROPERTY(zorvan::SettingSelectionTileState *syncOffsetScope READ syncOffsetScope CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *autoSkipIntro READ autoSkipIntro CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *autoSkipCredits READ autoSkipCredits CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *forceSkipMarkerFallback READ forceSkipMarkerFallback CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *autoSkipDelay READ autoSkipDelay CONSTANT)
    Q_PROPERTY(zorvan::SettingRegexTileState *introPattern READ introPattern CONSTANT)
    Q_PROPERTY(zorvan::SettingRegexTileState *creditsPattern READ creditsPattern CONSTANT)

public:
    // Throws ArgumentError without preferences or texts, and the settings
    // service's StateError while start-up has not initialised it.
    explicit PlaybackSettingsScreenState(PlaybackSettingsParts parts, QObject *parent = nullptr);
    // QObject's destructor is virtual, so deletion through a parent or a QObject pointer also ends
    // here and releases the shared service and the life guard.
    ~PlaybackSettingsScreenState() override;

    // A std::function converts to true when it holds a target, so default parts give false. The
    // property has no change signal, which means the callback in m_parts must not be moved out or
    // replaced after construction.
    bool showsExternalPlayer() const { return bool(m_parts.openExternalPlayer); }
    // Read from the parts on each call but announced as constant: a later change of the navigation
    // layout would not reach a QML binding.
    bool showsCompanionRemoteServer() const { return m_parts.sideNavigation; }
    bool showsClickVideoTogglesPlayback() const { return !m_parts.mobile; }
    // Returns the stored answer instead of working it out again, so what QML reads agrees with the
    // last change signal.
    bool showsDisplaySwitchDelay() const { return m_showsDisplaySwitchDelay; }
    // One flag covers both the centre boost and the normalize row, so they appear and disappear
    // together.
    bool showsDownmixRows() const { return m_showsDownmixRows; }
    // The keyboard shortcuts service once it has loaded.
    KeyboardShortcutsService *keyboardShortcutsService() const { return m_shortcuts.get(); }
    // This and the row getters below lend a pointer the caller must not delete. It can be null,
    // because the members start as null, so a binding to an optional row should look at the
    // matching shows flag first.
    SettingNavigationTileState *externalPlayer() const { return m_externalPlayer; }
    SettingSwitchTileState *hardwareDecoding() const { return m_hardwareDecoding; }
    SettingSwitchTileState *matchRefreshRate() const { return m_matchRefreshRate; }
    SettingSwitchTileState *matchDynamicRange() const { return m_matchDynamicRange; }
    // The pointer is constant while the row's visibility is not. QML has to use
    // showsDisplaySwitchDelay to show or hide it; a null test here says nothing about the match
    // switches.
    SettingNumberTileState *displaySwitchDelay() const { return m_displaySwitchDelay; }
    SettingSwitchTileState *audioPassthrough() const { return m_audioPassthrough; }
    SettingSwitchTileState *audioDownmix() const { return m_audioDownmix; }
    SettingNumberTileState *downmixCenterBoost() const { return m_downmixCenterBoost; }
    SettingSwitchTileState *audioDownmixNormalize() const { return m_audioDownmixNormalize; }
    SettingSelectionTileState *bufferSize() const { return m_bufferSize; }
    SettingSelectionTileState *defaultQuality() const { return m_defaultQuality; }
    SettingSelectionTileState *musicQuality() const { return m_musicQuality; }
    SettingNavigationTileState *subtitleStyling() const { return m_subtitleStyling; }
    SettingNavigationTileState *mpvConfig() const { return m_mpvConfig; }
    SettingNumberTileState *smallSkipDuration() const { return m_smallSkipDuration; }
    SettingNumberTileState *largeSkipDuration() const { return m_largeSkipDuration; }
    SettingNumberTileState *rewindOnResume() const { return m_rewindOnResume; }
    SettingNumberTileState *defaultSleepTimer() const { return m_defaultSleepTimer; }
    SettingNumberTileState *maxVolume() const { return m_maxVolume; }
    SettingSwitchTileState *discordRichPresence() const { return m_discordRichPresence; }
    SettingSwitchTileState *companionRemoteServer() const { return m_companionRemoteServer; }
    SettingSwitchTileState *rememberTrackSelections() const { return m_rememberTrackSelections; }
    SettingSwitchTileState *followServerTrackSelections() const { return m_followServerTrackSelections; }
    SettingSwitchTileState *showChapterMarkers() const { return m_showChapterMarkers; }
    SettingSelectionTileState *specialsOrdering() const { return m_specialsOrdering; }
    SettingSwitchTileState *clickVideoTogglesPlayback() const { return m_clickVideoTogglesPlayback; }
    SettingSelectionTileState *playbackSpeedScope() const { return m_playbackSpeedScope; }
    SettingSelectionTileState *shaderPresetScope() const { return m_shaderPresetScope; }
    SettingSelectionTileState *boxFitScope() const { return m_boxFitScope; }
    SettingSelectionTileState *syncOffsetScope() const { return m_syncOffsetScope; }
    SettingSwitchTileState *autoSkipIntro() const { return m_autoSkipIntro; }
    SettingSwitchTileState *autoSkipCredits() const { return m_autoSkipCredits; }
    SettingSwitchTileState *forceSkipMarkerFallback() const { return m_forceSkipMarkerFallback; }
    SettingNumberTileState *autoSkipDelay() const { return m_autoSkipDelay; }
    SettingRegexTileState *introPattern() const { return m_introPattern; }
    SettingRegexTileState *creditsPattern() const { return m_creditsPattern; }

Q_SIGNALS:
    // Each only when its condition changed.
    void showsDisplaySwitchDelayChanged();
    // Without this signal a binding to showsDownmixRows would keep the value it read first and the
    // two rows would not react to the downmix switch.
    void showsDownmixRowsChanged();

private:
    // The row makers share one context, which carries the preferences and the texts function, so
    // the rows work on the same store and the same language source.
    void makePlayerRows(const SettingRowContext &rows);
    void makePageRows(const SettingRowContext &rows);
    void makeSeekRows(const SettingRowContext &rows);
    void makeBehaviorRows(const SettingRowContext &rows);
    void makeScopeRows(const SettingRowContext &rows);
    void makeAutoSkipRows(const SettingRowContext &rows);
    // For rows that hold a bool. `icon` is the glyph's code point as a plain int. Leave out
    // onChanged for a row whose only effect is the stored value; pass it when something outside
    // the preferences has to follow.
    SettingSwitchTileState *switchRow(const SettingRowContext &rows, const Pref<bool> &pref, int icon, QString title,
                                      QString subtitle, SettingChanged<bool> onChanged = {});
    // The bounds are int while the callback gets qint64, the type that number rows use for their
    // values. As with switchRow, an omitted onChanged is an empty callback.
    SettingNumberTileState *secondsRow(const SettingRowContext &rows, const IntPref &pref, int icon, QString title,
                                       int min, int max, SettingChanged<qint64> onChanged = {});
    // Returns a callback and does not refresh by itself. Its type is that of secondsRow's last
    // parameter, so a skip row can be handed the result directly when it is made.
    SettingChanged<qint64> refreshShortcuts();
    // Takes no arguments because both conditions belong to the object as a whole: whichever switch
    // changed, the two flags can be brought up to date together.
    void updateConditions();
    void updateExternalPlayer();
    // A coroutine member: the page can close while this is suspended, which destroys the object.
    // After an await, members may be touched only if the object still lives, and m_life exists to
    // tell.
    QCoro::Task<void> loadKeyboardShortcuts();

    // Kept for the whole life of the page, because three of the shows getters read it on each
    // call. Treat it as fixed after construction.
    PlaybackSettingsParts m_parts;
    SettingsBuilder *m_layout = nullptr;
    SettingsBuilder *m_externalPlayerValues = nullptr;
    // Compare before assigning, since the signal promises a real change. Example: with only
    // refresh rate matching on, this is true; switching dynamic range matching on as well leaves
    // it true and calls for no signal; switching both off makes it false and calls for one, except
    // on Apple TV, where it stays true.
    bool m_showsDisplaySwitchDelay = false;
    // Starts false, so the first update signals only if downmix is already on in the stored
    // preferences.
    bool m_showsDownmixRows = false;
    // Null until the service has loaded. Holding a share keeps the service alive as long as this
    // object, and keyboardShortcutsService() lends a raw pointer that callers should not keep
    // beyond that.
    std::shared_ptr<KeyboardShortcutsService> m_shortcuts;
    // The row pointers start as null so that an early read is defined. A raw pointer deletes
    // nothing, so a row needs another owner, such as a QObject parent.
    SettingNavigationTileState *m_externalPlayer = nullptr;
    SettingSwitchTileState *m_hardwareDecoding = nullptr;
    SettingSwitchTileState *m_matchRefreshRate = nullptr;
    SettingSwitchTileState *m_matchDynamicRange = nullptr;
    SettingNumberTileState *m_displaySwitchDelay = nullptr;
    SettingSwitchTileState *m_audioPassthrough = nullptr;
    SettingSwitchTileState *m_audioDownmix = nullptr;
    SettingNumberTileState *m_downmixCenterBoost = nullptr;
    SettingSwitchTileState *m_audioDownmixNormalize = nullptr;
    SettingSelectionTileState *m_bufferSize = nullptr;
    SettingSelectionTileState *m_defaultQuality = nullptr;
    SettingSelectionTileState *m_musicQuality = nullptr;
    SettingNavigationTileState *m_subtitleStyling = nullptr;
    SettingNavigationTileState *m_mpvConfig = nullptr;
    // The skip durations are also read by the keyboard shortcuts service. A further row of this
    // kind needs the refreshShortcuts callback too, or the service would go on using the old
    // number.
    SettingNumberTileState *m_smallSkipDuration = nullptr;
    SettingNumberTileState *m_largeSkipDuration = nullptr;
    SettingNumberTileState *m_rewindOnResume = nullptr;
    SettingNumberTileState *m_defaultSleepTimer = nullptr;
    SettingNumberTileState *m_maxVolume = nullptr;
    SettingSwitchTileState *m_discordRichPresence = nullptr;
    SettingSwitchTileState *m_companionRemoteServer = nullptr;
    SettingSwitchTileState *m_rememberTrackSelections = nullptr;
    SettingSwitchTileState *m_followServerTrackSelections = nullptr;
    SettingSwitchTileState *m_showChapterMarkers = nullptr;
    SettingSelectionTileState *m_specialsOrdering = nullptr;
    SettingSwitchTileState *m_clickVideoTogglesPlayback = nullptr;
    SettingSelectionTileState *m_playbackSpeedScope = nullptr;
    SettingSelectionTileState *m_shaderPresetScope = nullptr;
    SettingSelectionTileState *m_boxFitScope = nullptr;
    SettingSelectionTileState *m_syncOffsetScope = nullptr;
    SettingSwitchTileState *m_autoSkipIntro = nullptr;
    SettingSwitchTileState *m_autoSkipCredits = nullptr;
    SettingSwitchTileState *m_forceSkipMarkerFallback = nullptr;
    SettingNumberTileState *m_autoSkipDelay = nullptr;
    SettingRegexTileState *m_introPattern = nullptr;
    SettingRegexTileState *m_creditsPattern = nullptr;
    // Keep this last. Members are destroyed in reverse order of declaration, so the guard goes
    // first, and whatever its end sets off still finds m_parts and m_shortcuts intact.
    LifeGuard m_life;
};

// Pushes the Video Playback page on the navigator nearest `from`.
void openPlaybackSettingsScreen(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment);

} // namespace zorvan
