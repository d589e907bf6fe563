/*
 * Works out what the audio and subtitle track sheet shows and carries out the choices made there.
 * TrackSheetLayout::build() turns the playback state, the player's tracks and the current
 * selection into rows, each column based on either server streams or player tracks.
 * TrackSheetState repeats this in rebuild() when an input changes and copies the rows to the list
 * models. The row indexes it is later given refer to that same layout, where the row's kind
 * decides whether a server callback or the player is used. Server choices run through a scope per
 * column; player choices are started detached.
 */
#include "app/video_controls/sheets/track_sheet.h"

#include "app/i18n/translations.h"
#include "app/media/items/track_label_builder.h"
#include "app/mpv/player.h"
#include "app/utils/async/task_helpers.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QVariantMap>

namespace zorvan {

namespace {

using Row = TrackSheetLayout::Row;
using RowKind = TrackSheetLayout::RowKind;

// Off is either no selection at all or the player's own "no" track, so after a false result the
// optional is known to hold a value.
bool isOff(const std::optional<SubtitleTrack> &track)
{
    return !track || track->id == u"no";
}

std::optional<int> effectiveSourceAudioId(const TrackControlsState &state)
{
    // The chosen stream counts only while it is still in the list. Otherwise the stream flagged as
    // selected is taken, and with neither the result is empty.
    if (state.selectedSourceAudioStreamId) {
        for (const MediaAudioTrack &t : state.sourceAudioTracks) {
            if (t.id == *state.selectedSourceAudioStreamId)
                return t.id;
        }
    }
    for (const MediaAudioTrack &t : state.sourceAudioTracks) {
        if (t.selected == true)
            return t.id;
    }
    return std::nullopt;
}

PlaybackSourceSubtitleChoice effectiveSourceSubtitleChoice(const TrackControlsState &state)
{
    if (const std::optional<PlaybackSourceSubtitleChoice> &choice = state.selectedSourceSubtitleChoice) {
        // An explicit off wins without a look at the list, so a stream flagged as selected cannot
        // bring subtitles back. A chosen stream that has left the list is passed over in favour of
        // the flagged one.
        if (choice->off)
            return *choice;
        for (const MediaSubtitleTrack &t : state.sourceSubtitleTracks) {
            if (choice->streamId == t.id)
                return *choice;
        }
    }
    for (const MediaSubtitleTrack &t : state.sourceSubtitleTracks) {
        if (t.selected == true)
            return {.off = false, .streamId = t.id};
    }
    return PlaybackSourceSubtitleChoice::offChoice();
}

} // namespace

TrackSheetLayout TrackSheetLayout::build(const i18n::Translations &texts, const TrackControlsState &state,
                                         const std::optional<Tracks> &tracks, const TrackSelection &selection)
{
    TrackSheetLayout layout;
    const QList<AudioTrack> playerAudio =
            TrackFilterHelper::extractAndFilterTracks(tracks, [](const Tracks &t) { return t.audio; });
    const QList<SubtitleTrack> playerSubtitles =
            TrackFilterHelper::extractAndFilterTracks(tracks, [](const Tracks &t) { return t.subtitle; });
    bool anyExternalAudio = false;
    for (const MediaAudioTrack &t : state.sourceAudioTracks)
        anyExternalAudio = anyExternalAudio || t.external;
    // Server streams replace the player's list when transcoding or when at least one stream is
    // external, but just with two or more to choose from and a callback to switch them. Two
    // embedded tracks in direct play therefore come from the player. activateAudio() relies on
    // this condition and calls the callback untested.
    const bool sourceAudio = (state.isTranscoding || anyExternalAudio) && state.sourceAudioTracks.size() >= 2
            && bool(state.onSourceAudioStreamSelected);
    const bool sourceSubtitles = state.canUseSourceSubtitles();
    layout.showAudio = sourceAudio || playerAudio.size() >= 2;
    layout.showSubtitles = state.hasSubtitleControls(tracks);
    layout.audioSource = sourceAudio ? AudioSource::source : AudioSource::player;
    layout.subtitleSource = sourceSubtitles ? SubtitleSource::source : SubtitleSource::player;
    layout.canSearchSubtitles = state.canSearchSubtitles();
    // With neither column shown, the title and icon are those of the subtitles.
    if (layout.showAudio && layout.showSubtitles) {
        layout.title = texts.videoControls()->tracksButton();
        layout.icon = kSubtitlesIcon;
    } else if (layout.showAudio) {
        layout.title = texts.videoControls()->audioLabel();
        layout.icon = kAudioIcon;
    } else {
        layout.title = texts.videoControls()->subtitlesLabel();
        layout.icon = kSubtitlesIcon;
    }

    // Audio column.
    if (sourceAudio) {
        const std::optional<int> effective = effectiveSourceAudioId(state);
        for (qsizetype i = 0; i < state.sourceAudioTracks.size(); ++i) {
            const MediaAudioTrack &t = state.sourceAudioTracks[i];
            layout.audioRows.append(Row{.kind = RowKind::sourceTrack,
                                        .label = t.label(texts),
                                        .selected = effective == t.id,
                                        .streamId = t.id});
            // An empty effective id equals no stream, so in that case no row is selected and
            // initialAudioRow keeps its default.
            if (effective == t.id)
                layout.initialAudioRow = int(i);
        }
    } else {
        // No selection gives an empty id, which the test below rejects so that it cannot match a
        // track.
        const QString selectedId = selection.audio ? selection.audio->id : QString();
        for (qsizetype i = 0; i < playerAudio.size(); ++i) {
            const AudioTrack &t = playerAudio[i];
            const std::optional<int> channels = t.channels ? std::optional<int>(int(*t.channels)) : std::nullopt;
            const bool selected = !selectedId.isEmpty() && t.id == selectedId;
            layout.audioRows.append(
                    Row{.kind = RowKind::playerTrack,
                        .label = TrackLabelBuilder::audioLabel(texts, channels, t.codec, int(i), t.language, t.title),
                        .selected = selected,
                        .audio = t});
            if (selected)
                layout.initialAudioRow = int(i);
        }
    }

    // Subtitle column.
    if (sourceSubtitles) {
        const PlaybackSourceSubtitleChoice choice = effectiveSourceSubtitleChoice(state);
        // Off takes row 0, so stream i sits in row i + 1: with the third stream selected, i is 2
        // and initialSubtitleRow becomes 3.
        layout.subtitleRows.append(
                Row{.kind = RowKind::off, .label = {texts.common()->off(), std::nullopt}, .selected = choice.off});
        layout.initialSubtitleRow = 0;
        for (qsizetype i = 0; i < state.sourceSubtitleTracks.size(); ++i) {
            const MediaSubtitleTrack &t = state.sourceSubtitleTracks[i];
            const bool selected = !choice.off && choice.streamId == t.id;
            layout.subtitleRows.append(Row{.kind = RowKind::sourceTrack,
                                           .label = t.labelForIndex(texts, int(i)),
                                           .selected = selected,
                                           .streamId = t.id});
            if (selected)
                layout.initialSubtitleRow = int(i) + 1;
        }
        // The server's list is complete here. Secondary badges and sidecar rows belong to the
        // player's list alone, so secondaryActive keeps its default.
        return layout;
    }

    const bool off = isOff(selection.subtitle);
    const bool secondary = selection.secondarySubtitle.has_value() && !isOff(selection.secondarySubtitle);
    layout.secondaryActive = secondary;
    layout.subtitleRows.append(
            Row{.kind = RowKind::off, .label = {texts.common()->off(), std::nullopt}, .selected = off});
    if (!off)
        layout.initialSubtitleRow = 0;
    for (qsizetype i = 0; i < playerSubtitles.size(); ++i) {
        const SubtitleTrack &t = playerSubtitles[i];
        // The dereferences here and in the next line hold because !off and secondary each imply
        // that their optional has a track.
        const bool primary = !off && t.id == selection.subtitle->id;
        const bool isSecondary = secondary && t.id == selection.secondarySubtitle->id;
        // Badges appear just while a secondary subtitle is active. With primary id 1 and secondary
        // id 2 those rows get badges 1 and 2 and the others 0; without a secondary even the
        // primary gets 0.
        layout.subtitleRows.append(Row{
                .kind = RowKind::playerTrack,
                .label = TrackLabelBuilder::subtitleLabel(texts, t.codec, t.isForced, int(i), t.language, t.title),
                .selected = primary,
                .badge = secondary ? (primary               ? 1
                                              : isSecondary ? 2
                                                            : 0)
                                   : 0,
                .subtitle = t,
        });
        if (primary)
            layout.initialSubtitleRow = int(i) + 1;
    }
    // Server subtitles opened as sidecars that the player does not list yet.
    QList<int> loaded;
    // A sidecar counts as loaded when an external player track has its url as uri. Its stream id
    // is noted so that the same subtitle is not listed twice.
    for (const PlaybackSubtitleSidecar &sidecar : state.subtitleSidecars) {
        if (!sidecar.streamId || sidecar.url.isEmpty())
            continue;
        for (const SubtitleTrack &t : playerSubtitles) {
            if (t.isExternal && t.uri == sidecar.url)
                loaded.append(*sidecar.streamId);
        }
    }
    const std::optional<int> chosenStream =
            state.selectedSourceSubtitleChoice ? state.selectedSourceSubtitleChoice->streamId : std::nullopt;
    // A stream already chosen as primary or secondary is left out as well, even if the player does
    // not list it yet.
    for (const MediaSubtitleTrack &s : state.directPlaySourceSidecars()) {
        if (loaded.contains(s.id) || chosenStream == s.id || state.secondarySourceSubtitleStreamId == s.id)
            continue;
        const int row = int(layout.subtitleRows.size());
        // Label numbering goes on from the player's tracks. After the off row and two tracks the
        // new row is 3 and its label index 2, its zero-based place among the subtitles.
        layout.subtitleRows.append(
                Row{.kind = RowKind::extraSidecar, .label = s.labelForIndex(texts, row - 1), .streamId = s.id});
    }
    return layout;
}

QVariantList trackRowsToVariant(const QList<TrackSheetLayout::Row> &rows)
{
    QVariantList out;
    for (const Row &row : rows) {
        // The key is the size before the append, so rows are keyed 0, 1, 2 by position and not by
        // track.
        out.append(QVariantMap{{QStringLiteral("key"), QString::number(out.size())},
                               {QStringLiteral("primary"), row.label.primary},
                               {QStringLiteral("secondary"), row.label.secondary.value_or(QString())},
                               {QStringLiteral("selected"), row.selected},
                               {QStringLiteral("badge"), row.badge}});
    }
    return out;
}

// Each column has a scope of its own, so audio and subtitle choices report their busy state
// separately, while both close the same sheet through their hook.
TrackSheetState::TrackSheetState(QQuickItem *parent)
    : QQuickItem(parent),
      m_audioRows(new KeyedListModel(this)),
      m_subtitleRows(new KeyedListModel(this)),
      m_audioColumn(std::make_unique<SheetSelectionColumnScope>(SheetSelectionColumnScope::Hooks{
              .closeSheet = [this] { closeSheet(); },
              .busyChanged = [this] { Q_EMIT audioBusyChanged(); },
      })),
      m_subtitleColumn(std::make_unique<SheetSelectionColumnScope>(SheetSelectionColumnScope::Hooks{
              .closeSheet = [this] { closeSheet(); },
              .busyChanged = [this] { Q_EMIT subtitleBusyChanged(); },
      }))
{
    m_sections.remember();
}

TrackSheetState::~TrackSheetState() = default;

void TrackSheetState::setTexts(i18n::Translations *texts)
{
    if (m_texts == texts)
        return;
    m_texts = texts;
    Q_EMIT textsChanged();
    // Title and labels are worded from the texts, so the layout has to be built again.
    rebuild();
}

void TrackSheetState::setInputs(Player *player, TrackControlsState state)
{
    // The state is replaced on each call, while the subscriptions are renewed just for a different
    // player.
    m_state = std::move(state);
    if (player != m_player) {
        m_player = player;
        // The old player's subscriptions are dropped first, so that its events cannot overwrite
        // the tracks of the new one.
        m_tracksSubscription = NotifierSubscription();
        m_selectionSubscription = NotifierSubscription();
        if (m_player) {
            // The present values are read as well as listened for, so the layout does not have to
            // wait for the next change to know the tracks.
            m_tracks = m_player->state().tracks;
            m_selection = m_player->state().track;
            m_tracksSubscription = m_player->streams().tracks.listen([this](const Tracks &tracks) {
                m_tracks = tracks;
                rebuild();
            });
            m_selectionSubscription = m_player->streams().track.listen([this](const TrackSelection &selection) {
                m_selection = selection;
                rebuild();
            });
        }
    }
    rebuild();
}

void TrackSheetState::rebuild()
{
    // Without texts nothing can be worded, and m_layout stays as it is. The models are filled
    // before notify(), so whoever reacts to its signals finds rows that match the layout.
    if (m_texts)
        m_layout = TrackSheetLayout::build(*m_texts, m_state, m_tracks, m_selection);
    m_audioRows->setItems(trackRowsToVariant(m_layout.audioRows));
    m_subtitleRows->setItems(trackRowsToVariant(m_layout.subtitleRows));
    m_sections.notify();
}

void TrackSheetState::closeSheet()
{
    OverlaySheetController::closeAdaptive(this);
}

void TrackSheetState::run(SheetSelectionColumnScope &column, std::function<QCoro::Task<void>()> action)
{
    // The scope has the hook that closes the sheet, which is why the callers return without
    // closing it themselves.
    runDetached(column.runExclusive(std::move(action)), QStringLiteral("Track selection failed"));
}

void TrackSheetState::activateAudio(int row)
{
    if (row < 0 || row >= m_layout.audioRows.size())
        return;
    // A copy, because the callbacks below may lead to a rebuild() that replaces m_layout and its
    // rows.
    const Row target = m_layout.audioRows[row];
    if (target.kind == RowKind::sourceTrack) {
        // Callback and id are copied into the action, so it does not depend on m_state, which
        // setInputs() may replace in the meantime.
        const auto select = m_state.onSourceAudioStreamSelected;
        const int id = *target.streamId;
        run(*m_audioColumn, [select, id]() { return select(id); });
        return;
    }
    // The switch runs detached, so the callback is told and the sheet closed without waiting for
    // the player. build() sets the audio track on each player row, which makes the dereference
    // valid.
    if (m_player)
        runDetached(m_player->selectAudioTrack(*target.audio), QStringLiteral("Audio track selection failed"));
    if (m_state.onAudioTrackChanged)
        m_state.onAudioTrackChanged(*target.audio);
    closeSheet();
}

void TrackSheetState::turnSecondaryOff()
{
    // Without a player the callback still gets the off track.
    if (m_player)
        runDetached(m_player->selectSecondarySubtitleTrack(SubtitleTrack::off()),
                    QStringLiteral("Subtitle track selection failed"));
    if (m_state.onSecondarySubtitleTrackChanged)
        m_state.onSecondarySubtitleTrackChanged(SubtitleTrack::off());
}

void TrackSheetState::activateSubtitle(int row)
{
    if (row < 0 || row >= m_layout.subtitleRows.size())
        return;
    const Row target = m_layout.subtitleRows[row];
    const auto sourceSelect = m_state.onSourceSubtitleSelected;
    // A sidecar row stands in the player's list but is a server stream, so it takes the server's
    // path too. With no callback the choice is ignored and the sheet stays open.
    if (m_layout.subtitleSource == TrackSheetLayout::SubtitleSource::source || target.kind == RowKind::extraSidecar) {
        if (!sourceSelect)
            return;
        const PlaybackSourceSubtitleChoice choice = target.kind == RowKind::off
                ? PlaybackSourceSubtitleChoice::offChoice()
                : PlaybackSourceSubtitleChoice{.off = false, .streamId = target.streamId};
        run(*m_subtitleColumn, [sourceSelect, choice]() { return sourceSelect(choice); });
        return;
    }
    const SubtitleTrack track = target.kind == RowKind::off ? SubtitleTrack::off() : *target.subtitle;
    const bool isCurrentSecondary = m_layout.secondaryActive && m_selection.secondarySubtitle
            && target.kind == RowKind::playerTrack && m_selection.secondarySubtitle->id == track.id;
    // Runs before the primary changes. With primary 1 and secondary 2, choosing 2 first clears the
    // secondary and then makes 2 the primary, so one track does not fill both places. Choosing off
    // clears both.
    if ((target.kind == RowKind::off && m_layout.secondaryActive) || isCurrentSecondary)
        turnSecondaryOff();
    if (m_player)
        runDetached(m_player->selectSubtitleTrack(track), QStringLiteral("Subtitle track selection failed"));
    if (m_state.onSubtitleTrackChanged)
        m_state.onSubtitleTrackChanged(track);
    closeSheet();
}

void TrackSheetState::secondarySubtitleAction(int row)
{
    // A secondary subtitle can be set from the player's list alone. Unlike activateSubtitle(), no
    // path here closes the sheet, so the primary can be chosen afterwards.
    if (m_layout.subtitleSource != TrackSheetLayout::SubtitleSource::player || row < 0
        || row >= m_layout.subtitleRows.size())
        return;
    const Row target = m_layout.subtitleRows[row];
    if (target.kind == RowKind::off) {
        if (m_layout.secondaryActive)
            turnSecondaryOff();
        return;
    }
    // A sidecar row has no player track to hand over, so it cannot become the secondary until the
    // player lists it.
    if (target.kind != RowKind::playerTrack)
        return;
    if (m_layout.secondaryActive && m_selection.secondarySubtitle
        && m_selection.secondarySubtitle->id == target.subtitle->id) {
        // Acting again on the current secondary turns it off, which makes the action a toggle.
        turnSecondaryOff();
        return;
    }
    if (target.selected)
        return; // the primary row does nothing
    if (m_player)
        runDetached(m_player->selectSecondarySubtitleTrack(*target.subtitle),
                    QStringLiteral("Subtitle track selection failed"));
    if (m_state.onSecondarySubtitleTrackChanged)
        m_state.onSecondarySubtitleTrackChanged(*target.subtitle);
}

void TrackSheetState::searchSubtitles()
{
    // The flag is the one from the last build(), and the opener may be unset.
    if (m_layout.canSearchSubtitles && m_openSubtitleSearch)
        m_openSubtitleSearch();
}

} // namespace zorvan
