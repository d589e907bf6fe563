/*
 * Builds the playback settings page's state: one tile object per setting, plus flags telling which
 * conditional rows to show. openPlaybackSettingsScreen gathers preferences, translations, platform
 * facts and callbacks into a PlaybackSettingsParts, constructs the state from it and pushes the
 * QML page with that state. The constructor checks the parts, makes the rows group by group, then
 * watches the preferences that its conditional rows depend on. Tiles are bound to entries of
 * SettingsCatalogue; a few also carry a follow-up action that reaches a service, such as
 * refreshing the keyboard shortcuts after a skip length changes.
 */
#include "app/screens/settings/playback/playback_settings_screen.h"

#include "app/composition/context/app_context.h"
#include "app/i18n/translations.h"
#include "app/navigation/settings_page.h"
#include "app/screens/settings/playback/external_player_screen.h"
#include "app/screens/settings/playback/mpv_config_screen.h"
#include "app/screens/settings/playback/subtitle_styling_screen.h"
#include "app/screens/settings/settings_log.h"
#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/tracks/transcode_quality_preset.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/utils/platform_detector.h"

#include <QQuickWindow>

namespace zorvan {

namespace {

// Each row has its own icon constant even where two share a glyph (0xE425, 0xE050 and 0xE044 each
// appear twice), so one row's icon can be changed without touching the other's.
constexpr IconGlyph externalPlayerIcon{0xE89E}; // open_in_new
constexpr IconGlyph hardwareDecodingIcon{0xE322}; // memory
constexpr IconGlyph refreshRateIcon{0xE30C}; // desktop_windows
constexpr IconGlyph dynamicRangeIcon{0xE3AE}; // hdr_on
constexpr IconGlyph delayIcon{0xE425}; // timer
constexpr IconGlyph passthroughIcon{0xE32D}; // speaker
constexpr IconGlyph downmixIcon{0xE310}; // headphones
constexpr IconGlyph centerBoostIcon{0xE050}; // volume_up
constexpr IconGlyph normalizeIcon{0xE429}; // tune
constexpr IconGlyph bufferIcon{0xE1DB}; // storage
constexpr IconGlyph qualityIcon{0xE8B8}; // settings
constexpr IconGlyph musicQualityIcon{0xE405}; // music_note
constexpr IconGlyph subtitlesIcon{0xE048}; // subtitles
constexpr IconGlyph configIcon{0xE86F}; // code
constexpr IconGlyph smallSkipIcon{0xE056}; // forward_10
constexpr IconGlyph largeSkipIcon{0xE044}; // fast_forward
constexpr IconGlyph rewindIcon{0xE020}; // fast_rewind
constexpr IconGlyph sleepTimerIcon{0xE51C}; // bedtime
constexpr IconGlyph maxVolumeIcon{0xE050}; // volume_up
constexpr IconGlyph discordIcon{0xE0B7}; // chat
constexpr IconGlyph companionRemoteIcon{0xE333}; // tv
constexpr IconGlyph trackSelectionIcon{0xE3E9}; // audiotrack
constexpr IconGlyph serverTracksIcon{0xE875}; // dns
constexpr IconGlyph chapterIcon{0xE8EF}; // view_list
constexpr IconGlyph specialsIcon{0xE8B5}; // schedule
constexpr IconGlyph clickIcon{0xE323}; // mouse
constexpr IconGlyph speedIcon{0xE9E4}; // speed
constexpr IconGlyph shaderIcon{0xE3B7}; // filter
constexpr IconGlyph aspectIcon{0xE85B}; // aspect_ratio
constexpr IconGlyph syncIcon{0xE627}; // sync
constexpr IconGlyph introIcon{0xE044}; // fast_forward
constexpr IconGlyph creditsIcon{0xE01F}; // skip_next
constexpr IconGlyph fallbackIcon{0xE8F4}; // visibility
constexpr IconGlyph autoSkipDelayIcon{0xE425}; // timer
constexpr IconGlyph patternIcon{0xE8B6}; // search

// The tile options take the icon as a plain int, so the code point is converted here;
// externalPlayerIcon, 0xE89E, is passed on as 59550.
int playbackGlyph(IconGlyph icon)
{
    return int(icon.codePoint);
}

// Checks the two parts that every group of rows relies on before anything dereferences them. The
// constructor calls this first, so a missing preferences pointer or an empty texts function ends
// in an ArgumentError instead of a half-built page.
const PreferenceServices &playbackPreferences(const PlaybackSettingsParts &parts)
{
    if (!parts.preferences || !parts.texts)
        throw ArgumentError(QStringLiteral("The playback settings need the preferences and the texts"));
    return *parts.preferences;
}

// The number is turned into text here and the translation places the unit, so word order stays
// with the language.
QString secondsText(const i18n::Translations &texts, qint64 seconds)
{
    return texts.settings()->secondsUnit({.seconds = QString::number(seconds)});
}

// Zero is a stored value with a meaning of its own, automatic sizing, and must not be shown as a
// size; 64 goes to the translation as "64" for the MB text.
QString bufferSizeLabel(const i18n::Translations &texts, qint64 size)
{
    if (size == 0)
        return texts.settings()->bufferSizeAuto();
    return texts.settings()->bufferSizeMB({.size = QString::number(size)});
}

// A preset without a bitrate is the untouched original and gets the translated word for that. For
// the others the number is shown with a fixed, untranslated unit: a bitrate of 128 reads "128
// kbps".
QString musicQualityLabel(const i18n::Translations &texts, AudioQualityPreset preset)
{
    const std::optional<int> bitrate = musicBitrate(preset);
    if (!bitrate)
        return texts.videoControls()->qualityOriginal();
    return QString::number(*bitrate) + QStringLiteral(" kbps");
}

// Used for the choices in the list and for the row's own text, so both name an ordering alike.
QString specialsOrderingLabel(const i18n::Translations &texts, SpecialsOrdering ordering)
{
    // There is no default case, which lets a compiler warn when a new enumerator is left out.
    switch (ordering) {
    case SpecialsOrdering::respectServer:
        return texts.settings()->specialsOrderingServer();
    case SpecialsOrdering::airDate:
        return texts.settings()->specialsOrderingAirDate();
    case SpecialsOrdering::specialsLast:
        return texts.settings()->specialsOrderingLast();
    }
    // Reached only by a value outside the named enumerators; it then reads like respectServer, so
    // the function returns a label for whatever it is given.
    return texts.settings()->specialsOrderingServer();
}

// Joins the current choice and the explanation into one line, for selection rows whose label
// builder has to deliver both.
QString withDescription(const QString &label, const QString &description)
{
    return label + QStringLiteral(" · ") + description;
}

} // namespace

// Names a scope in the language of the given texts. makeScopeRows uses it twice, for the list of
// choices and for the current value. A value outside the enumerators is labelled like global.
QString playerSettingScopeLabel(const i18n::Translations &texts, PlayerSettingScope scope)
{
    switch (scope) {
    case PlayerSettingScope::off:
        return texts.settings()->playerScopeOff();
    case PlayerSettingScope::global:
        return texts.settings()->playerScopeGlobal();
    case PlayerSettingScope::library:
        return texts.settings()->playerScopeLibrary();
    case PlayerSettingScope::title:
        return texts.settings()->playerScopeTitle();
    }
    return texts.settings()->playerScopeGlobal();
}

// Takes over the parts, then builds in a fixed order: check, rows, watchers, shortcuts. The row
// makers read m_parts rather than the parameter, which has been moved from by the time the body
// runs.
PlaybackSettingsScreenState::PlaybackSettingsScreenState(PlaybackSettingsParts parts, QObject *parent)
    : QObject(parent), m_parts(std::move(parts))
{
    // The check in playbackPreferences runs while this context is being filled, ahead of the first
    // row, so the row makers may call m_parts.texts() and dereference m_parts.preferences without
    // testing them again.
    const SettingRowContext rows{.preferences = playbackPreferences(m_parts), .texts = m_parts.texts};
    makePlayerRows(rows);
    makePageRows(rows);
    makeSeekRows(rows);
    makeBehaviorRows(rows);
    makeScopeRows(rows);
    makeAutoSkipRows(rows);

    using C = SettingsCatalogue;
    // The builder gets clones of the catalogue entries and reports a change to one of them through
    // its changed signal. A preference that updateConditions starts to read has to be added here
    // too, or the flags would not follow it.
    PrefList layout{C::useExoplayer.clonePref(), C::matchRefreshRate.clonePref(), C::matchDynamicRange.clonePref(),
                    C::matchContentFrameRate.clonePref(), C::audioDownmix.clonePref()};
    m_layout = new SettingsBuilder(*m_parts.preferences, std::move(layout), this);
    connect(m_layout, &SettingsBuilder::changed, this, &PlaybackSettingsScreenState::updateConditions);
    // The signal only covers later changes, so the flags are computed once by hand from the values
    // already stored.
    updateConditions();
    // A constructor cannot wait for a coroutine, so the loading runs on its own and a failure is
    // reported with this text. The page works meanwhile; until the service arrives m_shortcuts is
    // empty and the skip rows just store their values.
    if (m_parts.keyboardShortcuts)
        runDetached(loadKeyboardShortcuts(), QStringLiteral("The keyboard shortcuts could not be loaded"));
}

PlaybackSettingsScreenState::~PlaybackSettingsScreenState()
{
    // Runs in the destructor body, while the members still exist. loadKeyboardShortcuts waits
    // through m_life and writes m_shortcuts afterwards, so the guard has to be ended before that
    // member goes away.
    m_life.end();
}

// Called only when the keyboardShortcuts function is set, since the body calls it without a test.
QCoro::Task<void> PlaybackSettingsScreenState::loadKeyboardShortcuts()
{
    // The page may be closed during this wait, which is why the task is awaited through m_life and
    // not directly. The member is touched only after the wait has completed.
    std::shared_ptr<KeyboardShortcutsService> service = co_await m_life.guard(m_parts.keyboardShortcuts());
    m_shortcuts = std::move(service);
}

// Makes the follow-up action for the two skip length rows. The new number is ignored, because the
// shortcuts service is told to refresh from storage rather than being handed the value.
SettingChanged<qint64> PlaybackSettingsScreenState::refreshShortcuts()
{
    // The returned handler holds a QPointer instead of a bare this; it turns null when the state
    // is destroyed, so a late call finds out and does nothing.
    QPointer<PlaybackSettingsScreenState> self(this);
    return [self](qint64) -> QCoro::Task<void> {
        // Two separate cases are covered: the state is gone, or it is alive but the service has
        // not been loaded. Either way the handler finishes normally.
        if (self && self->m_shortcuts)
            self->m_shortcuts->refreshFromStorage();
        co_return;
    };
}

// Common maker for the on/off rows. The tile gets this state as its QObject parent and is deleted
// along with it, so the returned pointer must not be deleted by hand. Rows without a side effect
// leave onChanged out.
SettingSwitchTileState *PlaybackSettingsScreenState::switchRow(const SettingRowContext &rows, const Pref<bool> &pref,
                                                               int icon, QString title, QString subtitle,
                                                               SettingChanged<bool> onChanged)
{
    return new SettingSwitchTileState(rows, pref,
                                      {.icon = icon,
                                       .title = std::move(title),
                                       .subtitle = std::move(subtitle),
                                       .onChanged = std::move(onChanged)},
                                      this);
}

// Common maker for rows counted in seconds; min and max are in that unit as well. Rows in other
// units, or with a sentence of their own as the subtitle, build their SettingNumberTileState
// directly.
SettingNumberTileState *PlaybackSettingsScreenState::secondsRow(const SettingRowContext &rows, const IntPref &pref,
                                                                int icon, QString title, int min, int max,
                                                                SettingChanged<qint64> onChanged)
{
    // The function is copied so that the subtitle builder does not need this state. It asks for
    // the texts on each call and so follows the current translations, whereas the title, label and
    // suffix are read once, when the row is made.
    const std::function<const i18n::Translations &()> textsOf = m_parts.texts;
    const auto *s = m_parts.texts().settings();
    return new SettingNumberTileState(rows, pref,
                                      {.icon = icon,
                                       .title = std::move(title),
                                       .subtitleBuilder = [textsOf](qint64 n) { return secondsText(textsOf(), n); },
                                       .labelText = s->secondsLabel(),
                                       .suffixText = s->secondsShort(),
                                       .min = min,
                                       .max = max,
                                       .onChanged = std::move(onChanged)},
                                      this);
}

// Makes the rows for the external player, decoding, display matching, audio output, buffer and
// quality. Labels are read now through texts; the builders that run later keep textsOf instead of
// that reference.
void PlaybackSettingsScreenState::makePlayerRows(const SettingRowContext &rows)
{
    using C = SettingsCatalogue;
    const i18n::Translations &texts = m_parts.texts();
    const auto *s = texts.settings();
    const std::function<const i18n::Translations &()> textsOf = m_parts.texts;

    // Without this callback there is no external player row at all: m_externalPlayer is not
    // created, no preferences are watched for it, and updateExternalPlayer returns early.
    if (m_parts.openExternalPlayer) {
        // The subtitle starts out empty because it depends on stored values; updateExternalPlayer
        // fills it in below. The page builder is left empty since the tap callback opens the
        // screen itself.
        m_externalPlayer = new SettingNavigationTileState({.icon = playbackGlyph(externalPlayerIcon),
                                                           .title = texts.externalPlayer()->title(),
                                                           .subtitle = QString(),
                                                           .pageBuilder = {},
                                                           .onTap = m_parts.openExternalPlayer},
                                                          this);
        // Both values are watched, because the subtitle depends on whether an external player is
        // used and on which one is selected.
        PrefList values{C::useExternalPlayer.clonePref(), C::selectedExternalPlayer.clonePref()};
        m_externalPlayerValues = new SettingsBuilder(*m_parts.preferences, std::move(values), this);
        connect(m_externalPlayerValues, &SettingsBuilder::changed, this,
                &PlaybackSettingsScreenState::updateExternalPlayer);
        // Has to come after the tile is created, as the method does nothing without one.
        updateExternalPlayer();
    }
    m_hardwareDecoding = switchRow(rows, C::enableHardwareDecoding, playbackGlyph(hardwareDecodingIcon),
                                   s->hardwareDecoding(), s->hardwareDecodingDescription());
    m_matchRefreshRate = switchRow(rows, C::matchRefreshRate, playbackGlyph(refreshRateIcon), s->matchRefreshRate(),
                                   s->matchRefreshRateDescription());
    m_matchDynamicRange = switchRow(rows, C::matchDynamicRange, playbackGlyph(dynamicRangeIcon), s->matchDynamicRange(),
                                    s->matchDynamicRangeDescription());
    // Accepts 0 to 10 seconds. The row is always created; whether it is shown is decided by the
    // flag that updateConditions keeps.
    m_displaySwitchDelay =
            secondsRow(rows, C::displaySwitchDelay, playbackGlyph(delayIcon), s->displaySwitchDelay(), 0, 10);
    // Only the explanation differs on Apple TV; the preference and the row are the same on every
    // platform.
    m_audioPassthrough =
            switchRow(rows, C::audioPassthrough, playbackGlyph(passthroughIcon), s->audioPassthrough(),
                      m_parts.appleTv ? s->audioPassthroughDescriptionAppleTv() : s->audioPassthroughDescription());
    m_audioDownmix = switchRow(rows, C::audioDownmix, playbackGlyph(downmixIcon), s->audioDownmix(),
                               s->audioDownmixDescription());
    // Built directly because the value is in decibels, not seconds: a stored 6 is passed to the
    // translation as db "6". The range is 0 to 12.
    m_downmixCenterBoost = new SettingNumberTileState(rows, C::downmixCenterBoost,
                                                      {.icon = playbackGlyph(centerBoostIcon),
                                                       .title = s->downmixCenterBoost(),
                                                       .subtitleBuilder =
                                                               [textsOf](qint64 n) {
                                                                   return textsOf().settings()->downmixCenterBoostValue(
                                                                           {.db = QString::number(n)});
                                                               },
                                                       .labelText = s->downmixCenterBoostLabel(),
                                                       .suffixText = s->downmixCenterBoostShort(),
                                                       .min = 0,
                                                       .max = 12},
                                                      this);
    m_audioDownmixNormalize = switchRow(rows, C::audioDownmixNormalize, playbackGlyph(normalizeIcon),
                                        s->audioDownmixNormalize(), s->audioDownmixNormalizeDescription());

    // The labels in this list are fixed when the row is made, while the label builder below
    // translates the current value anew on each call. Both go through bufferSizeLabel, so 0 reads
    // as automatic in either place.
    QList<SettingChoice<qint64>> sizes;
    for (qint64 size : {0, 64, 128, 256, 512, 1024})
        sizes.append({.value = size, .label = bufferSizeLabel(texts, size)});
    m_bufferSize = SettingSelectionTileState::create<qint64>(
            rows, C::bufferSize,
            {.icon = playbackGlyph(bufferIcon),
             .title = s->bufferSize(),
             .labelBuilder = [textsOf](const qint64 &size) { return bufferSizeLabel(textsOf(), size); },
             .options = sizes},
            this);

    // The order of the choices comes from transcodeQualityDisplayOrder, so a preset missing from
    // that order cannot be picked here.
    QList<SettingChoice<TranscodeQualityPreset>> qualities;
    for (TranscodeQualityPreset preset : transcodeQualityDisplayOrder())
        qualities.append({.value = preset, .label = qualityPresetLabel(texts, preset)});
    m_defaultQuality = SettingSelectionTileState::create<TranscodeQualityPreset>(
            rows, C::defaultQualityPreset,
            {.icon = playbackGlyph(qualityIcon),
             .title = s->defaultQualityTitle(),
             .labelBuilder =
                     [textsOf](const TranscodeQualityPreset &preset) { return qualityPresetLabel(textsOf(), preset); },
             .options = qualities},
            this);

    // The order is written out, from the original down to low, and does not depend on how the enum
    // is declared. A new preset has to be added to this list to be offered.
    QList<SettingChoice<AudioQualityPreset>> musicQualities;
    for (AudioQualityPreset preset :
         {AudioQualityPreset::original, AudioQualityPreset::high, AudioQualityPreset::medium, AudioQualityPreset::low})
        musicQualities.append({.value = preset, .label = musicQualityLabel(texts, preset)});
    m_musicQuality = SettingSelectionTileState::create<AudioQualityPreset>(
            rows, C::musicQualityPreset,
            {.icon = playbackGlyph(musicQualityIcon),
             .title = s->musicQualityTitle(),
             .labelBuilder =
                     [textsOf](const AudioQualityPreset &preset) { return musicQualityLabel(textsOf(), preset); },
             .options = musicQualities},
            this);
}

// Makes the two rows that lead to other pages. They edit no preference themselves, hence the
// unused row context.
void PlaybackSettingsScreenState::makePageRows(const SettingRowContext &rows)
{
    Q_UNUSED(rows);
    const i18n::Translations &texts = m_parts.texts();
    const auto *s = texts.settings();
    // The callbacks below capture this raw pointer and a copy of the texts function, not the
    // state. The preferences therefore have to outlive the rows and the pages opened from them.
    const PreferenceServices *preferences = m_parts.preferences;
    const std::function<const i18n::Translations &()> textsOf = m_parts.texts;

    // Shows the first of the tile's two ways to navigate: a page builder returns the page to open,
    // and the tap callback stays empty.
    m_subtitleStyling = new SettingNavigationTileState(
            {.icon = playbackGlyph(subtitlesIcon),
             .title = s->subtitleStyling(),
             .subtitle = s->subtitleStylingDescription(),
             .pageBuilder = [preferences,
                             textsOf] { return subtitleStylingPage({.preferences = preferences, .texts = textsOf}); },
             .onTap = {}},
            this);
    // Uses the second way: no page builder, and a tap callback that opens the screen itself,
    // starting from the tapped item.
    m_mpvConfig = new SettingNavigationTileState(
            {.icon = playbackGlyph(configIcon),
             .title = texts.mpvConfig()->title(),
             .subtitle = texts.mpvConfig()->description(),
             .pageBuilder = {},
             .onTap =
                     [preferences, textsOf](QQuickItem *from) {
                         openMpvConfigScreen(from, {.preferences = preferences, .texts = textsOf});
                     }},
            this);
}

void PlaybackSettingsScreenState::makeSeekRows(const SettingRowContext &rows)
{
    using C = SettingsCatalogue;
    const auto *s = m_parts.texts().settings();
    const std::function<const i18n::Translations &()> textsOf = m_parts.texts;

    // Both skip lengths start at 1, so a skip of zero seconds is not offered, and end at 120. They
    // carry the refresh handler because the shortcuts service reads these lengths from storage and
    // would otherwise go on with the old ones.
    m_smallSkipDuration = secondsRow(rows, C::seekTimeSmall, playbackGlyph(smallSkipIcon), s->smallSkipDuration(), 1,
                                     120, refreshShortcuts());
    m_largeSkipDuration = secondsRow(rows, C::seekTimeLarge, playbackGlyph(largeSkipIcon), s->largeSkipDuration(), 1,
                                     120, refreshShortcuts());
    // Here 0 is in the range, unlike for the skips, and no handler is needed since the shortcuts
    // are not refreshed for this value.
    m_rewindOnResume = secondsRow(rows, C::rewindOnResume, playbackGlyph(rewindIcon), s->rewindOnResume(), 0, 10);
    // Counted in minutes, from 5 up to 240, which is four hours.
    m_defaultSleepTimer = new SettingNumberTileState(
            rows, C::sleepTimerDuration,
            {.icon = playbackGlyph(sleepTimerIcon),
             .title = s->defaultSleepTimer(),
             .subtitleBuilder =
                     [textsOf](qint64 n) { return textsOf().settings()->minutesUnit({.minutes = QString::number(n)}); },
             .labelText = s->minutesLabel(),
             .suffixText = s->minutesShort(),
             .min = 5,
             .max = 240},
            this);
    // A percentage that starts at 100, so this limit can raise the maximum above normal volume, up
    // to 300, but not lower it. The percent sign is a fixed suffix, while the subtitle's wording
    // comes from the translation.
    m_maxVolume = new SettingNumberTileState(rows, C::maxVolume,
                                             {.icon = playbackGlyph(maxVolumeIcon),
                                              .title = s->maxVolume(),
                                              .subtitleBuilder =
                                                      [textsOf](qint64 n) {
                                                          return textsOf().settings()->maxVolumePercent(
                                                                  {.percent = QString::number(n)});
                                                      },
                                              .labelText = s->maxVolumeDescription(),
                                              .suffixText = QStringLiteral("%"),
                                              .min = 100,
                                              .max = 300},
                                             this);
}

void PlaybackSettingsScreenState::makeBehaviorRows(const SettingRowContext &rows)
{
    using C = SettingsCatalogue;
    const i18n::Translations &texts = m_parts.texts();
    const auto *s = texts.settings();
    const std::function<const i18n::Translations &()> textsOf = m_parts.texts;

    // The side effects run once the switch's value is stored; a failing one
    // reaches the switch's write, which logs it.
    std::function<QCoro::Task<void>(bool)> discord = m_parts.setDiscordEnabled;
    // The callback is copied out of m_parts into the handler, which therefore does not touch this
    // state when it runs.
    m_discordRichPresence = switchRow(rows, C::enableDiscordRpc, playbackGlyph(discordIcon), s->discordRichPresence(),
                                      s->discordRichPresenceDescription(), [discord](bool on) -> QCoro::Task<void> {
                                          // The callback is optional, and calling an empty
                                          // std::function would throw. Without one the switch
                                          // still stores its value and nothing else happens.
                                          if (discord)
                                              co_await discord(on);
                                      });
    std::function<QCoro::Task<void>(bool)> companion = m_parts.applyCompanionRemoteServer;
    m_companionRemoteServer = switchRow(rows, C::enableCompanionRemoteServer, playbackGlyph(companionRemoteIcon),
                                        s->companionRemoteServer(), s->companionRemoteServerDescription(),
                                        [companion](bool on) -> QCoro::Task<void> {
                                            // Same rule as for the switch above: with no callback
                                            // supplied, the preference changes and no server
                                            // action follows.
                                            if (companion)
                                                co_await companion(on);
                                        });
    m_rememberTrackSelections = switchRow(rows, C::rememberTrackSelections, playbackGlyph(trackSelectionIcon),
                                          s->rememberTrackSelections(), s->rememberTrackSelectionsDescription());
    m_followServerTrackSelections =
            switchRow(rows, C::followServerTrackSelections, playbackGlyph(serverTracksIcon),
                      s->followServerTrackSelections(), s->followServerTrackSelectionsDescription());
    m_showChapterMarkers = switchRow(rows, C::showChapterMarkersOnTimeline, playbackGlyph(chapterIcon),
                                     s->showChapterMarkersOnTimeline(), s->showChapterMarkersOnTimelineDescription());

    QList<SettingChoice<SpecialsOrdering>> orderings;
    for (SpecialsOrdering ordering :
         {SpecialsOrdering::respectServer, SpecialsOrdering::airDate, SpecialsOrdering::specialsLast})
        orderings.append({.value = ordering, .label = specialsOrderingLabel(texts, ordering)});
    // The choices carry the short label alone, while the row's own text appends the explanation,
    // for example the air date label, then " · ", then the description.
    m_specialsOrdering = SettingSelectionTileState::create<SpecialsOrdering>(
            rows, C::specialsOrdering,
            {.icon = playbackGlyph(specialsIcon),
             .title = s->specialsOrdering(),
             .labelBuilder =
                     [textsOf](const SpecialsOrdering &ordering) {
                         return withDescription(specialsOrderingLabel(textsOf(), ordering),
                                                textsOf().settings()->specialsOrderingDescription());
                     },
             .options = orderings},
            this);
    m_clickVideoTogglesPlayback = switchRow(rows, C::clickVideoTogglesPlayback, playbackGlyph(clickIcon),
                                            s->clickVideoTogglesPlayback(), s->clickVideoTogglesPlaybackDescription());
}

void PlaybackSettingsScreenState::makeScopeRows(const SettingRowContext &rows)
{
    using C = SettingsCatalogue;
    const i18n::Translations &texts = m_parts.texts();
    const auto *s = texts.settings();
    const std::function<const i18n::Translations &()> textsOf = m_parts.texts;

    // One list serves all four rows, so they offer the same scopes in the same order.
    QList<SettingChoice<PlayerSettingScope>> scopes;
    for (PlayerSettingScope scope :
         {PlayerSettingScope::off, PlayerSettingScope::global, PlayerSettingScope::library, PlayerSettingScope::title})
        scopes.append({.value = scope, .label = playerSettingScopeLabel(texts, scope)});
    // This helper captures by reference and is only called before the function returns. The label
    // builder inside it is kept by the tile and runs later, so that one takes its own copy of
    // textsOf.
    const auto scopeRow = [&](const EnumPref<PlayerSettingScope> &pref, IconGlyph icon, QString title) {
        return SettingSelectionTileState::create<PlayerSettingScope>(
                rows, pref,
                {.icon = playbackGlyph(icon),
                 .title = std::move(title),
                 .labelBuilder =
                         [textsOf](const PlayerSettingScope &scope) {
                             return withDescription(playerSettingScopeLabel(textsOf(), scope),
                                                    textsOf().settings()->rememberPlayerChangesDescription());
                         },
                 .options = scopes},
                this);
    };
    m_playbackSpeedScope = scopeRow(C::playbackSpeedScope, speedIcon, s->scopePlaybackSpeed());
    m_shaderPresetScope = scopeRow(C::shaderPresetScope, shaderIcon, s->scopeShaderPreset());
    m_boxFitScope = scopeRow(C::boxFitScope, aspectIcon, s->scopeAspectRatio());
    m_syncOffsetScope = scopeRow(C::syncOffsetScope, syncIcon, s->scopeSyncOffsets());
}

void PlaybackSettingsScreenState::makeAutoSkipRows(const SettingRowContext &rows)
{
    using C = SettingsCatalogue;
    const auto *s = m_parts.texts().settings();
    const std::function<const i18n::Translations &()> textsOf = m_parts.texts;

    m_autoSkipIntro = switchRow(rows, C::autoSkipIntro, playbackGlyph(introIcon), s->autoSkipIntro(),
                                s->autoSkipIntroDescription());
    m_autoSkipCredits = switchRow(rows, C::autoSkipCredits, playbackGlyph(creditsIcon), s->autoSkipCredits(),
                                  s->autoSkipCreditsDescription());
    m_forceSkipMarkerFallback = switchRow(rows, C::forceSkipMarkerFallback, playbackGlyph(fallbackIcon),
                                          s->forceSkipMarkerFallback(), s->forceSkipMarkerFallbackDescription());
    // Not made with secondsRow, because the subtitle is a full sentence around the number and not
    // just the number with its unit. The delay runs from 1 to 30 seconds.
    m_autoSkipDelay = new SettingNumberTileState(rows, C::autoSkipDelay,
                                                 {.icon = playbackGlyph(autoSkipDelayIcon),
                                                  .title = s->autoSkipDelay(),
                                                  .subtitleBuilder =
                                                          [textsOf](qint64 n) {
                                                              return textsOf().settings()->autoSkipDelayDescription(
                                                                      {.seconds = QString::number(n)});
                                                          },
                                                  .labelText = s->secondsLabel(),
                                                  .suffixText = s->secondsShort(),
                                                  .min = 1,
                                                  .max = 30},
                                                 this);
    // The default pattern is taken from the catalogue entry itself, so the row and the preference
    // cannot disagree about what the default is.
    m_introPattern = new SettingRegexTileState(rows, C::introPattern,
                                               {.icon = playbackGlyph(patternIcon),
                                                .title = s->introPattern(),
                                                .subtitle = s->introPatternDescription(),
                                                .defaultPattern = C::introPattern.defaultValue},
                                               this);
    m_creditsPattern = new SettingRegexTileState(rows, C::creditsPattern,
                                                 {.icon = playbackGlyph(patternIcon),
                                                  .title = s->creditsPattern(),
                                                  .subtitle = s->creditsPatternDescription(),
                                                  .defaultPattern = C::creditsPattern.defaultValue},
                                                 this);
}

// Recomputes the two visibility flags from the stored values and signals only real changes. If
// refresh rate matching is already on and dynamic range matching is switched on as well, the delay
// flag was true and stays true, so nothing is emitted.
void PlaybackSettingsScreenState::updateConditions()
{
    SettingsService &settings = m_parts.preferences->settingsInstance();
    // On Apple TV the delay row is shown whatever the two switches say; elsewhere one of them
    // being on is enough.
    const bool delay = m_parts.appleTv || settings.read(SettingsCatalogue::matchRefreshRate)
            || settings.read(SettingsCatalogue::matchDynamicRange);
    const bool downmix = settings.read(SettingsCatalogue::audioDownmix);
    // The member is written before the signal goes out, so a listener that reads the flag back
    // gets the new value.
    if (delay != m_showsDisplaySwitchDelay) {
        m_showsDisplaySwitchDelay = delay;
        Q_EMIT showsDisplaySwitchDelayChanged();
    }
    if (downmix != m_showsDownmixRows) {
        m_showsDownmixRows = downmix;
        Q_EMIT showsDownmixRowsChanged();
    }
}

// Sets the external player row's subtitle from storage. Runs once when the row is made and again
// whenever one of the two watched preferences changes.
void PlaybackSettingsScreenState::updateExternalPlayer()
{
    if (!m_externalPlayer)
        return;
    SettingsService &settings = m_parts.preferences->settingsInstance();
    const auto *texts = m_parts.texts().externalPlayer();
    QString subtitle;
    // The switch is looked at first: a player that was selected earlier stays stored but is not
    // named while external playback is off.
    if (!settings.read(SettingsCatalogue::useExternalPlayer)) {
        subtitle = texts->off();
    } else {
        const ExternalPlayer selected = settings.read(SettingsCatalogue::selectedExternalPlayer);
        // The entry with this id is shown with a translated text; other players appear under their
        // own name. Changing the id here alone would make that entry show its plain name.
        subtitle = selected.id == QStringLiteral("system_default") ? texts->systemDefault() : selected.name;
    }
    m_externalPlayer->setSubtitle(subtitle);
}

// ---- The page, opened from the settings root ------------------------------------------

namespace {

// Collects what the page needs from the application. It dereferences pages and its app without a
// test, so the caller must have checked both. The callbacks capture app by reference, which means
// the application context has to outlive the page.
PlaybackSettingsParts playbackPartsFor(QQuickItem *from, const SettingsScreensEnvironmentPtr &pages)
{
    const SettingsScreensEnvironment &environment = *pages;
    AppContext &app = *environment.app;
    PlaybackSettingsParts parts;
    parts.preferences = &app.preferences();
    // Texts supplied by the environment take precedence over the application's locale settings.
    // The fallback lambda spells out its reference return type; otherwise it would return a copy,
    // and the function would hand out a reference to a temporary.
    if (environment.services && environment.services->texts)
        parts.texts = environment.services->texts;
    else
        parts.texts = [&app]() -> const i18n::Translations & { return app.localeSettings().currentTranslations(); };
    parts.appleTv = PlatformDetector::isAppleTV();
    // An item that is not in a window has none to measure, so the form factor is then worked out
    // from a default QSizeF. The size is read once, when the page is opened.
    const QQuickWindow *window = from ? from->window() : nullptr;
    const FormFactorContext form{.windowSize = window ? QSizeF(window->size()) : QSizeF(),
                                 .platform = ThemePlatform::desktop};
    parts.mobile = PlatformDetector::isMobile(form);
    parts.sideNavigation = PlatformDetector::shouldUseSideNavigation(form);
    // Leaving this callback empty is how an unsupported platform drops the row, see
    // makePlayerRows. The lambda copies the shared pointer, so the environment stays alive for as
    // long as the row can be tapped.
    if (PlatformDetector::supportsExternalPlayers())
        parts.openExternalPlayer = [pages](QQuickItem *row) { openExternalPlayerScreen(row, pages); };
    // Passed on as it is, possibly empty; the switch's handler tests it before calling.
    parts.applyCompanionRemoteServer = environment.applyCompanionRemoteServer;
    parts.setDiscordEnabled = [&app](bool on) -> QCoro::Task<void> { co_await app.discordRpc().setEnabled(on); };
    parts.keyboardShortcuts = [&app]() -> QCoro::Task<std::shared_ptr<KeyboardShortcutsService>> {
        co_return co_await app.keyboardShortcuts();
    };
    return parts;
}

} // namespace

// Entry point for the page. A failure is logged and the function returns without pushing anything,
// so the user stays on the current page and no exception from building the state reaches the
// caller.
void openPlaybackSettingsScreen(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment)
{
    // The order of the tests matters: environment->app may only be read once environment is known
    // to be set.
    if (!from || !environment || !environment->app) {
        appLogger(lcSettings()).warning(QStringLiteral("Video Playback: no application to open the page over"));
        return;
    }
    PlaybackSettingsScreenState *state = nullptr;
    try {
        // If the constructor throws, the new expression frees the memory, and the QObject base
        // deletes the rows that were already parented to the state.
        state = new PlaybackSettingsScreenState(playbackPartsFor(from, environment));
    } catch (...) {
        // Catches whatever was thrown, including the ArgumentError from the parts check. The
        // current exception has to be read inside this handler, as it is no longer available after
        // it.
        appLogger(lcSettings())
                .warning(QStringLiteral("Video Playback: the page could not be made"),
                         errorText(std::current_exception()));
        return;
    }
    // Reached only with a fully built state, which is passed along with the QML file's folder and
    // name.
    pushSettingsPage(from, QStringLiteral("qrc:/Zorvan/screens/settings/playback/"),
                     QStringLiteral("PlaybackSettingsScreen.qml"), state, lcSettings(),
                     QStringLiteral("Video Playback"));
}

} // namespace zorvan
