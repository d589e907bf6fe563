/*
 * Builds the player's row of icon buttons and turns key presses and activations into focus moves,
 * callbacks and sheets. Host state is copied into one stored Inputs snapshot, while the tracks and
 * the selection come live from the player's streams. buttons() computes the row anew from both on
 * every call, and changes to them end in buttonsChanged, which refreshes the list model. A
 * position given to activate or to the key handler is an index into that row, so the append order
 * in trackControlButtons ties a press to its action. Sheets work on a copy of the snapshot taken
 * when they open.
 */
#include "app/video_controls/track_chapter_controls.h"

#include "app/focus/focusable_wrapper.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/media/items/track_label_builder.h"
#include "app/mpv/player.h"
#include "app/services/playback/shader_service.h"
#include "app/services/playback/sleep_timer_service.h"
#include "app/services/plex/plex_client.h"
#include "app/services/servers/provider_extensions.h"
#include "app/services/tracks/transcode_quality_preset.h"
#include "app/utils/async/task_helpers.h"
#include "app/video_controls/overlay/vaze_deraz_oruvered_state.h"
#include "app/video_controls/sheets/chapter_queue_sheets.h"
#include "app/video_controls/sheets/sheet_frame.h"
#include "app/video_controls/sheets/subtitle_search_sheet.h"
#include "app/video_controls/sheets/track_sheet.h"
#include "app/video_controls/sheets/video_settings_sheet.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QVariantMap>

#include <cmath>

namespace zorvan {

namespace {

// Glyphs of the row (Material Symbols).
constexpr int kSettingsGlyph = 0xE8B8;
constexpr int kChaptersGlyph = 0xE98B;
constexpr int kQueueGlyph = 0xE03C;
constexpr int kFitLetterbox = 0xE3C4;
constexpr int kFitFill = 0xE5D0;
constexpr int kFitStretch = 0xE56B;
constexpr int kRotationLocked = 0xE897;
constexpr int kRotationUnlocked = 0xE898;
constexpr int kLockGlyph = 0xE899;
constexpr int kPinGlyph = 0xF10D;
constexpr int kFullscreenGlyph = 0xE5D0;
constexpr int kExitFullscreenGlyph = 0xE5D1;

const QString kSheets = QStringLiteral("qrc:/Zorvan/video_controls/sheets/");

// Linear search by id. An id that is not in the list gives 0, the same as the first entry, so the
// result can number a label but cannot tell whether the track is present.
int positionIn(const auto &list, const QString &id)
{
    for (qsizetype i = 0; i < list.size(); ++i) {
        if (list[i].id == id)
            return int(i);
    }
    return 0;
}

// The parameters are taken by value because this is a coroutine: its frame must own the url and
// the callback after the caller's copies are gone.
QCoro::Task<void> pushSheetPage(QPointer<QQuickItem> at, QString url, std::function<void(QQuickItem *)> configure)
{
    const SheetShowOptions options;
    co_await showSheetPage(at, std::move(url), options, std::move(configure), true);
}

} // namespace

// Any mode other than 1 or 2, a negative one included, reads as letterbox, which matches the icon
// choice in trackControlButtons.
QString boxFitTooltip(const i18n::Translations &texts, int mode)
{
    if (mode == 1)
        return texts.videoControls()->fillScreen();
    if (mode == 2)
        return texts.videoControls()->stretch();
    return texts.videoControls()->letterbox();
}

// Audio comes first, then the subtitle. A missing pick and the pseudo track "no" both add nothing,
// so with subtitles off the text is the audio label alone, and with both off there is no value at
// all.
std::optional<QString> trackSelectionSemanticValue(const i18n::Translations &texts, const std::optional<Tracks> &tracks,
                                                   const TrackSelection &selection)
{
    QStringList parts;
    if (const std::optional<AudioTrack> &a = selection.audio; a && a->id != u"no") {
        // The position is the index in the player's list, so the third entry gives 2; before any
        // list has arrived it is 0.
        const int position = tracks ? positionIn(tracks->audio, a->id) : 0;
        const std::optional<int> channels = a->channels ? std::optional<int>(int(*a->channels)) : std::nullopt;
        parts.append(
                TrackLabelBuilder::audioLabel(texts, channels, a->codec, position, a->language, a->title).joined());
    }
    if (const std::optional<SubtitleTrack> &s = selection.subtitle; s && s->id != u"no") {
        const int position = tracks ? positionIn(tracks->subtitle, s->id) : 0;
        parts.append(TrackLabelBuilder::subtitleLabel(texts, s->codec, s->isForced, position, s->language, s->title)
                             .joined());
    }
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> versionQualitySemanticValue(const i18n::Translations &texts, const TrackControlsState &state)
{
    QStringList parts;
    // A single version is no choice and stays unnamed. The range check keeps a stale index from
    // reading past the list: with two versions, index 1 is named and index 2 is skipped while the
    // preset can still follow.
    if (state.availableVersions.size() > 1 && state.selectedMediaIndex >= 0
        && state.selectedMediaIndex < state.availableVersions.size())
        parts.append(state.availableVersions[state.selectedMediaIndex].displayLabel(texts));
    if (state.serverSupportsTranscoding)
        parts.append(qualityPresetLabel(texts, state.selectedQualityPreset));
    if (parts.isEmpty())
        return std::nullopt;
    return parts.join(QStringLiteral(" / "));
}

bool playbackAdjustmentInEffect(const TrackControlsState &state, bool sleepTimerActive)
{
    // Zoom is a double, so it is compared with a tolerance: 1.00005 still counts as unchanged,
    // 1.01 as adjusted. The shader service may be null, and then it simply does not count.
    return sleepTimerActive || state.audioSyncOffset != 0 || state.subtitleSyncOffset != 0
            || (state.shaderService && state.shaderService->currentPreset().type != ShaderPresetType::none)
            || std::abs(state.videoZoom - 1.0) > 0.0001;
}

// The state pointer is dereferenced at once and must not be null. Settings, tracks and full screen
// are present in every row; the others come and go and shift what follows. With just the fit
// callback set, the fit button is at 2 and full screen at 3; once chapters exist, they move to 3
// and 4.
QList<TrackControlButton> trackControlButtons(const i18n::Translations &texts, const TrackControlsRowInputs &in)
{
    using Kind = TrackControlButton::Kind;
    const TrackControlsState &s = *in.state;
    const auto *vc = texts.videoControls();
    QList<TrackControlButton> buttons;
    const bool adjusted = playbackAdjustmentInEffect(s, in.sleepTimerActive);
    // An adjustment in effect sets both checked and active, so the button stands out while a
    // timer, offset, shader or zoom is on.
    buttons.append({Kind::settings, kSettingsGlyph, vc->settingsButton(), vc->settingsButton(),
                    versionQualitySemanticValue(texts, s), adjusted, adjusted});

    int tracksIcon = kAudioIcon;
    if (s.hasSubtitleControls(in.tracks)) {
        const bool subtitleChosen = in.selection.subtitle && in.selection.subtitle->id != u"no";
        // The "off" icon needs a chosen subtitle that is hidden. With no subtitle chosen the plain
        // subtitle icon stays, since there is nothing to hide.
        tracksIcon = subtitleChosen && !s.subtitlesVisible ? kSubtitlesOffIcon : kSubtitlesIcon;
    }
    buttons.append({Kind::tracks, tracksIcon, vc->tracksButton(), vc->tracksButton(),
                    trackSelectionSemanticValue(texts, in.tracks, in.selection)});
    if (in.hasChapters && !in.hideChapterAndQueueButtons)
        buttons.append({Kind::chapters, kChaptersGlyph, vc->chaptersButton(), vc->chaptersButton()});
    // The queue sheet hands its pick to onQueueItemSelected, so the flag alone does not bring up
    // the button; the callback must be there too.
    if (s.showQueue && s.onQueueItemSelected && !in.hideChapterAndQueueButtons)
        buttons.append({Kind::queue, kQueueGlyph, vc->queue(), vc->queue()});
    if (s.onCycleBoxFitMode) {
        const int icon = s.boxFitMode == 1 ? kFitFill : s.boxFitMode == 2 ? kFitStretch : kFitLetterbox;
        const QString fit = boxFitTooltip(texts, s.boxFitMode);
        // The label stays the general name of the button, while the current fit serves as both
        // tooltip and accessible value, so the mode is told in words as well as by the icon.
        buttons.append({Kind::videoFit, icon, vc->aspectRatioButton(), fit, fit});
    }
    if (in.mobileLayout) {
        // The tooltip names what a press will do and the icon shows the present state: a locked
        // row has the locked icon, the unlock tooltip and checked set.
        buttons.append({Kind::rotationLock, s.isRotationLocked ? kRotationLocked : kRotationUnlocked,
                        vc->rotationLockButton(), s.isRotationLocked ? vc->unlockRotation() : vc->lockRotation(),
                        std::nullopt, s.isRotationLocked});
        buttons.append({Kind::screenLock, kLockGlyph, vc->screenLockButton(), vc->lockScreen()});
    }
    if (s.onToggleAlwaysOnTop)
        buttons.append({Kind::alwaysOnTop, kPinGlyph, vc->alwaysOnTopButton(), vc->alwaysOnTopButton(), std::nullopt,
                        s.isAlwaysOnTop, s.isAlwaysOnTop});
    // Label, tooltip and icon name the action, so they flip once full screen is on; the state
    // itself is carried by checked.
    const QString fullscreen = s.isFullscreen ? vc->exitFullscreenButton() : vc->fullscreenButton();
    buttons.append({Kind::fullscreen, s.isFullscreen ? kExitFullscreenGlyph : kFullscreenGlyph, fullscreen, fullscreen,
                    std::nullopt, s.isFullscreen});
    return buttons;
}

// The model is keyed by kind, which works because trackControlButtons adds a kind at most once. A
// second button of the same kind would need another key.
TrackChapterControlsState::TrackChapterControlsState(QQuickItem *parent)
    : QQuickItem(parent), m_buttons(new KeyedListModel(QStringLiteral("kind"), {}, this))
{
    // The buttons' model follows their signal, before the row hears of it.
    connect(this, &TrackChapterControlsState::buttonsChanged, this, [this] { m_buttons->setItems(buttonRows()); });
    // No texts are set at this point, so this first fill is empty; the row appears once setTexts
    // has run.
    m_buttons->setItems(buttonRows());
    // The flag is a MEMBER property without a setter of its own, so its change signal is the place
    // to trigger a rebuild.
    connect(this, &TrackChapterControlsState::hideChapterAndQueueButtonsChanged, this,
            &TrackChapterControlsState::buttonsChanged);
}

TrackChapterControlsState::~TrackChapterControlsState()
{
    // This runs in the destructor body, while the members, the stream subscriptions among them,
    // still exist.
    m_life.end();
}

void TrackChapterControlsState::setTexts(i18n::Translations *texts)
{
    if (m_texts == texts)
        return;
    m_texts = texts;
    Q_EMIT textsChanged();
    // Labels and tooltips are stored as translated strings, and without texts the row is empty, so
    // a change of texts has to rebuild it.
    Q_EMIT buttonsChanged();
}

VazeDerazOruveredState *TrackChapterControlsState::host() const
{
    return m_host;
}

void TrackChapterControlsState::setHost(VazeDerazOruveredState *host)
{
    if (m_host == host)
        return;
    // The old host is cut off first; otherwise its later state changes would still refresh a row
    // that now belongs to another host.
    QObject::disconnect(m_hostConnection);
    m_host = host;
    if (m_host)
        m_hostConnection = connect(m_host, &VazeDerazOruveredState::stateChanged, this,
                                   &TrackChapterControlsState::refreshFromHost);
    Q_EMIT hostChanged();
    // stateChanged reports only later changes, so the host's present state is pulled in once here.
    refreshFromHost();
}

void TrackChapterControlsState::refreshFromHost()
{
    // Without a host, inputs handed directly to setInputs stay as they are.
    if (!m_host)
        return;
    const VazeDerazOruveredInputs &in = m_host->inputs();
    QPointer<VazeDerazOruveredState> host = m_host;
    setInputs({
            .player = in.player,
            .chapters = m_host->chapters(),
            .chaptersLoaded = m_host->chaptersLoaded(),
            .state = m_host->tracks()->buildTrackControlsState(),
            .onSeek = in.onSeek,
            .onSeekApplied = in.onSeekCompleted,
            .sleepTimer = m_host->sheetServices().sleepTimer,
    });
}

// The order matters: the new inputs are stored, the player followed and the timer connected before
// the single buttonsChanged, so listeners that rebuild the row see one consistent state.
void TrackChapterControlsState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    follow(m_inputs.player);
    // Each host refresh comes through here. Without dropping the previous connection they would
    // pile up, and one timer change would rebuild the row several times.
    QObject::disconnect(m_sleepConnection);
    if (m_inputs.sleepTimer)
        m_sleepConnection = connect(m_inputs.sleepTimer, &SleepTimerService::changed, this,
                                    &TrackChapterControlsState::buttonsChanged);
    Q_EMIT buttonsChanged();
}

void TrackChapterControlsState::follow(Player *player)
{
    // Host refreshes mostly bring the same player; returning here keeps the tracks already
    // received and avoids subscribing again.
    if (m_followed == player)
        return;
    m_followed = player;
    // Everything from the previous player is dropped before the null check, so a row without a
    // player shows no leftover tracks or selection.
    m_tracksSubscription = NotifierSubscription();
    m_selectionSubscription = NotifierSubscription();
    m_tracks.reset();
    m_selection = {};
    if (!player)
        return;
    // The streams tell of changes, so the current values are copied first; the row is then right
    // without waiting for the next event.
    m_tracks = player->state().tracks;
    m_selection = player->state().track;
    m_tracksSubscription = player->streams().tracks.listen([this](const Tracks &tracks) {
        m_tracks = tracks;
        Q_EMIT buttonsChanged();
    });
    m_selectionSubscription = player->streams().track.listen([this](const TrackSelection &selection) {
        m_selection = selection;
        Q_EMIT buttonsChanged();
    });
}

TrackControlsRowInputs TrackChapterControlsState::rowInputs() const
{
    // The state is passed as a pointer into m_inputs, not copied, so the result is for immediate
    // use and must not outlive this object. Chapters count as soon as the list has entries,
    // whatever chaptersLoaded says.
    return {.state = &m_inputs.state,
            .tracks = m_tracks,
            .selection = m_selection,
            .hasChapters = !m_inputs.chapters.isEmpty(),
            .hideChapterAndQueueButtons = m_hideChapterAndQueueButtons,
            .sleepTimerActive = m_inputs.sleepTimer && m_inputs.sleepTimer->isActive(),
            .mobileLayout = false};
}

QList<TrackControlButton> TrackChapterControlsState::buttons() const
{
    // With no texts the row is empty, and activate then rejects every position as out of range.
    return m_texts ? trackControlButtons(*m_texts, rowInputs()) : QList<TrackControlButton>();
}

QVariantList TrackChapterControlsState::buttonRows() const
{
    QVariantList rows;
    for (const TrackControlButton &b : buttons()) {
        // The kind travels as an int, the model's key, and an absent accessible value becomes an
        // empty string.
        rows.append(QVariantMap{{QStringLiteral("kind"), int(b.kind)},
                                {QStringLiteral("icon"), b.icon},
                                {QStringLiteral("label"), b.label},
                                {QStringLiteral("tooltip"), b.tooltip},
                                {QStringLiteral("value"), b.value.value_or(QString())},
                                {QStringLiteral("checked"), b.checked},
                                {QStringLiteral("active"), b.active}});
    }
    return rows;
}

void TrackChapterControlsState::registerButton(int position, FocusableWrapperState *button)
{
    if (position < 0 || !button)
        return;
    // Buttons may register in any order. Registering position 4 first grows the list to five
    // entries, with 0 to 3 null until their own buttons arrive.
    if (m_buttonItems.size() <= position)
        m_buttonItems.resize(position + 1);
    m_buttonItems[position] = button;
    QPointer<TrackChapterControlsState> self(this);
    // The handler is held by the button, which may outlive the row, hence the guarded pointer. The
    // position is fixed at registration, but the count is computed at each key press, so the right
    // end follows buttons that appear or vanish.
    button->setKeyEventHandler([self, position](const AppKeyEvent &event) {
        if (!self)
            return KeyResult::ignored;
        return self->handleButtonKeyEvent(event, position, int(self->buttons().size()));
    });
}

FocusableWrapperState *TrackChapterControlsState::buttonAt(int position) const
{
    // Entries are guarded pointers, so a destroyed button reads as null, just like a position that
    // was never registered.
    return position >= 0 && position < m_buttonItems.size() ? m_buttonItems[position].data() : nullptr;
}

void TrackChapterControlsState::buttonFocusChanged(bool focused)
{
    if (onFocusChange)
        onFocusChange(focused);
}

bool TrackChapterControlsState::focusButton(int position)
{
    FocusableWrapperState *button = buttonAt(position);
    return button && button->requestFocus();
}

KeyResult TrackChapterControlsState::handleButtonKeyEvent(const AppKeyEvent &event, int position, int count)
{
    // Repeats count as presses, so holding an arrow keeps moving; key releases are left to others.
    if (!event.isDown() && !event.isRepeat())
        return KeyResult::ignored;
    const int key = event.logicalKey;
    if (isLeftKey(key)) {
        // An unregistered neighbour is not skipped: the focus stays put, and the key still counts
        // as handled. Leaving to the left happens from position 0 alone.
        if (position > 0 && position - 1 < m_buttonItems.size() && m_buttonItems[position - 1])
            focusButton(position - 1);
        else if (position == 0) {
            if (onNavigateLeftOut)
                onNavigateLeftOut();
            Q_EMIT navigateLeftOut();
        }
        return KeyResult::handled;
    }
    if (isRightKey(key)) {
        // At the right end the key is consumed without effect. With five buttons, position 4 stays
        // focused, as the row has no exit to the right.
        if (position < count - 1)
            focusButton(position + 1);
        return KeyResult::handled;
    }
    if (isUpKey(key)) {
        // The callback and the signal both fire, callback first, so an owner that uses both would
        // be told twice.
        if (onNavigateUp)
            onNavigateUp();
        Q_EMIT navigateUp();
        return KeyResult::handled;
    }
    if (isDownKey(key)) {
        if (onNavigateDown)
            onNavigateDown();
        Q_EMIT navigateDown();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

void TrackChapterControlsState::activate(int position)
{
    // The position is resolved against the row as it is now, so the kind always matches the
    // current inputs and not those at registration.
    const QList<TrackControlButton> all = buttons();
    if (position < 0 || position >= all.size())
        return;
    const TrackControlsState &s = m_inputs.state;
    switch (all[position].kind) {
    case TrackControlButton::Kind::settings:
    case TrackControlButton::Kind::tracks:
    case TrackControlButton::Kind::chapters:
    case TrackControlButton::Kind::queue:
        // openSheet is a coroutine, so it is started on its own and activate returns without
        // waiting for the sheet.
        runDetached(openSheet(all[position].kind), QStringLiteral("Opening a player sheet failed"));
        return;
    case TrackControlButton::Kind::videoFit:
        if (s.onCycleBoxFitMode)
            s.onCycleBoxFitMode();
        return;
    case TrackControlButton::Kind::rotationLock:
        if (s.onToggleRotationLock)
            s.onToggleRotationLock();
        return;
    case TrackControlButton::Kind::screenLock:
        if (s.onToggleScreenLock)
            s.onToggleScreenLock();
        return;
    case TrackControlButton::Kind::alwaysOnTop:
        if (s.onToggleAlwaysOnTop)
            s.onToggleAlwaysOnTop();
        return;
    case TrackControlButton::Kind::fullscreen:
        // This button is shown even without a callback, and a press then does nothing.
        if (s.onToggleFullscreen)
            s.onToggleFullscreen();
        return;
    }
}

QCoro::Task<void> TrackChapterControlsState::openSheet(TrackControlButton::Kind kind)
{
    // With no overlay host there is nowhere to show a sheet. Leaving here, before the auto-hide is
    // cancelled, means no cancel is left without its restart.
    OverlaySheetController *sheets = OverlaySheetController::maybeOf(this);
    if (!sheets)
        co_return;
    // The snapshot is copied because setInputs can replace m_inputs while the sheet is open. The
    // configure callbacks capture this copy and never touch the row itself.
    const Inputs in = m_inputs;
    QPointer<VazeDerazOruveredState> host = m_host;
    i18n::Translations *texts = m_texts;
    QPointer<QQuickItem> sheetHost(&sheets->host());
    std::function<void(QQuickItem *)> configure;
    QString page;
    SettingsService *settings = host ? host->sheetServices().settings : nullptr;
    switch (kind) {
    case TrackControlButton::Kind::settings:
        page = QStringLiteral("VideoSettingsSheet.qml");
        // The cast gives null when the page's root item is of another type, and the page is then
        // left unconfigured.
        configure = [in, host, settings](QQuickItem *item) {
            if (auto *sheet = qobject_cast<VideoSettingsSheetState *>(item))
                sheet->setInputs({.player = in.player,
                                  .state = in.state,
                                  .settings = settings,
                                  .sleepTimer = in.sleepTimer,
                                  .shaderProvider = host ? host->trackServices().shaderProvider : nullptr,
                                  .filePicker = host ? host->sheetServices().filePicker : nullptr});
        };
        break;
    case TrackControlButton::Kind::tracks:
        page = QStringLiteral("TrackSheet.qml");
        configure = [in, host, settings, sheetHost](QQuickItem *item) {
            auto *sheet = qobject_cast<TrackSheetState *>(item);
            if (!sheet)
                return;
            sheet->setInputs(in.player, in.state);
            const TrackControlsState state = in.state;
            const ServerClientLookup *servers = host ? host->trackServices().servers : nullptr;
            // The search is opened later, from within the track sheet, so the closure carries all
            // it needs by value, including the guarded sheet host on which the search page is
            // pushed.
            sheet->setOpenSubtitleSearch([state, servers, settings, sheetHost] {
                auto configureSearch = [state, servers, settings](QQuickItem *page) {
                    if (auto *search = qobject_cast<SubtitleSearchSheetState *>(page))
                        search->setInputs({
                                .ratingKey = state.ratingKey,
                                .serverId = state.serverId.value_or(QString()),
                                .mediaTitle = state.mediaTitle,
                                .onSubtitleDownloaded = state.onSubtitleDownloaded,
                                .plexClient = [servers](const QString &serverId) -> std::shared_ptr<PlexClient> {
                                    // The lookup runs when the search asks for a client. It gives
                                    // null without a server lookup, and also when the server's
                                    // client is not a PlexClient.
                                    return servers
                                            ? std::dynamic_pointer_cast<PlexClient>(servers->plexClient(serverId))
                                            : nullptr;
                                },
                                .settings = settings,
                                .systemLanguage = {},
                        });
                };
                runDetached(
                        pushSheetPage(sheetHost, kSheets + QStringLiteral("SubtitleSearchSheet.qml"), configureSearch),
                        QStringLiteral("Opening the subtitle search failed"));
            });
        };
        break;
    case TrackControlButton::Kind::chapters:
        page = QStringLiteral("ChapterSheet.qml");
        configure = [in](QQuickItem *item) {
            if (auto *sheet = qobject_cast<ChapterSheetState *>(item))
                sheet->setInputs({.player = in.player,
                                  .chapters = in.chapters,
                                  .chaptersLoaded = in.chaptersLoaded,
                                  .canControl = in.state.canControl,
                                  .serverId = in.state.serverId,
                                  .onSeek = in.onSeek,
                                  .onSeekApplied = in.onSeekApplied,
                                  .localArtwork = {}});
        };
        break;
    case TrackControlButton::Kind::queue:
        page = QStringLiteral("QueueSheet.qml");
        configure = [in, host, settings](QQuickItem *item) {
            if (auto *sheet = qobject_cast<QueueSheetState *>(item))
                sheet->setInputs({.playbackState = host ? host->sheetServices().playbackState : nullptr,
                                  .settings = settings,
                                  .onQueueItemSelected = in.state.onQueueItemSelected});
        };
        break;
    // The remaining kinds act through callbacks in activate and have no sheet.
    default:
        co_return;
    }
    Q_UNUSED(texts);
    const auto cancel = in.state.onCancelAutoHide;
    const auto restart = in.state.onRestartAutoHide;
    // Auto-hide is cancelled before the sheet is awaited, so the controls cannot hide while it
    // opens. The restart is handed on with the page, not called here.
    if (cancel)
        cancel();
    const SheetShowOptions options;
    co_await showSheetPageThen(sheetHost, kSheets + page, options, configure, restart);
}

} // namespace zorvan
