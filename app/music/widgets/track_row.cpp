/*
 * Holds the state behind a track row and turns taps, keys and menu presses into calls of the hooks
 * it was given; it also keeps the detail header's width and builds its action list.
 * followService() works out the playback state again after a change of service state, item or
 * options. Keys arrive through the focus element the row is attached to, which serves one row at a
 * time and may be handed on by attach(). Column 0 is the row itself and column 1 its trailing
 * control, which decides what a select key does.
 */
#include "app/music/widgets/track_row.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/key_actions.h"
#include "app/i18n/formatters.h"
#include "app/keys/key_classification.h"
#include "app/music/services/music_playback_service.h"

namespace zorvan {

namespace {

// The row a focus element currently serves, on the element itself.
constexpr char ownerProperty[] = "zorvanTrackRowOwner";

} // namespace

std::optional<QString> trackRowArtistLine(const MediaItem &track, bool showArtist)
{
    const std::optional<QString> artist = track.trackArtistTitle();
    if (!artist || artist->isEmpty())
        return std::nullopt;
    // Without showArtist the line appears only where it tells something new: on an album by X, a
    // track by X shows none and one by Y shows Y. A missing album artist counts as different.
    if (showArtist || artist != track.albumArtistTitle())
        return artist;
    return std::nullopt;
}

QString trackRowLength(const MediaItem &track)
{
    // An unknown length shows as empty text, not as zero.
    if (!track.durationMs())
        return {};
    return formatDurationTimestamp(std::chrono::milliseconds(*track.durationMs()));
}

TrackRowState::TrackRowState(MediaItem item, MusicPlaybackService *service, Options options, Hooks hooks,
                             QObject *parent)
    : QObject(parent),
      m_item(std::move(item)),
      m_service(service),
      m_options(std::move(options)),
      m_hooks(std::move(hooks))
{
    if (service)
        m_serviceConnection = connect(service, &MusicPlaybackService::changed, this, [this] { followService(); });
    followService();
}

TrackRowState::~TrackRowState() = default;

void TrackRowState::setItem(MediaItem item)
{
    m_item = std::move(item);
    Q_EMIT itemChanged();
    // The new item may or may not be the one playing, so the current mark is worked out again.
    followService();
}

void TrackRowState::setOptions(Options options)
{
    // A field added to Options must be compared here too, or a change to it alone would be
    // dropped.
    const bool same = options.isFirst == m_options.isFirst && options.isLast == m_options.isLast
            && options.showArtist == m_options.showArtist && options.isCurrent == m_options.isCurrent
            && options.dimmed == m_options.dimmed && options.showTrackNumber == m_options.showTrackNumber
            && options.showDownloadStatus == m_options.showDownloadStatus
            && options.enableContextMenu == m_options.enableContextMenu
            && options.trailingIcon == m_options.trailingIcon;
    if (same)
        return;
    // Taken before the move overwrites the old options. showArtist affects the artist line, so
    // listeners of the item are told as well.
    const bool artistRule = options.showArtist != m_options.showArtist;
    m_options = std::move(options);
    Q_EMIT optionsChanged();
    if (artistRule)
        Q_EMIT itemChanged();
    followService();
}

QString TrackRowState::trackNumber() const
{
    const std::optional<int> number = m_item.trackNumber();
    return number ? QString::number(*number) : QString();
}

void TrackRowState::followService()
{
    const bool live = m_service && !m_service->isDisposed();
    // An isCurrent option wins even when false. A queue of A, B, A needs this: matching by key
    // would mark both copies of A.
    const bool current =
            m_options.isCurrent ? *m_options.isCurrent : live && m_service->currentTrackKey() == m_item.globalKey();
    // This is the service's state, not the row's: it is true for rows that are not current too.
    const bool playing = live && m_service->isPlaying();
    if (current == m_isCurrent && playing == m_isPlaying)
        return;
    m_isCurrent = current;
    m_isPlaying = playing;
    Q_EMIT playbackChanged();
}

// Back is tried first, and only if the row has a hook for it. Handled stops the key here, while
// ignored leaves it to others, as for the down key.
KeyResult TrackRowState::handleKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    if (m_hooks.onBack && isBackKey(key)) {
        FocusManager *manager = m_wrapper ? m_wrapper->node().manager() : nullptr;
        if (manager)
            return handleBackKeyAction(manager->guards(), event, m_hooks.onBack);
        // Without a manager the hook runs on the press alone, but repeats and the release are
        // consumed too.
        if (event.isDown())
            m_hooks.onBack();
        return KeyResult::handled;
    }
    if (isSelectKey(key)) {
        // A held select key acts once: repeats are swallowed and the release is passed on.
        if (!event.isDown())
            return event.isRepeat() ? KeyResult::handled : KeyResult::ignored;
        if (m_column == 0)
            tap();
        else if (m_hooks.onTrailingPressed)
            m_hooks.onTrailingPressed();
        else
            openMenuCentred();
        return KeyResult::handled;
    }
    // Past this point a held key keeps acting on its repeats.
    if (event.isUp())
        return KeyResult::ignored;
    if (isUpKey(key)) {
        if (!m_hooks.onNavigateUp)
            return KeyResult::ignored;
        m_hooks.onNavigateUp();
        return KeyResult::handled;
    }
    if (isRightKey(key)) {
        // Handled even if column 1 is already active, so the key does not go on to move the focus
        // elsewhere. Left does the same at column 0.
        setColumn(1);
        return KeyResult::handled;
    }
    if (isLeftKey(key)) {
        setColumn(0);
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

void TrackRowState::setFocused(bool focused)
{
    // Leaving the row also resets the column, so focus returns to the row itself next time. That
    // reset counts as a change.
    const bool changed = focused != m_focused || (!focused && m_column != 0);
    m_focused = focused;
    if (!focused)
        m_column = 0;
    if (changed)
        Q_EMIT focusChanged();
    // Called each time, even if the focus state is the same as before.
    if (m_hooks.onFocusChange)
        m_hooks.onFocusChange(focused);
}

void TrackRowState::setColumn(int column)
{
    if (column == m_column)
        return;
    m_column = column;
    Q_EMIT focusChanged();
}

void TrackRowState::attach(FocusableWrapperState *wrapper)
{
    if (m_wrapper == wrapper)
        return;
    if (m_wrapper) {
        // The old element must stop sending keys and focus changes to this row.
        m_wrapper->setKeyEventHandler({});
        disconnect(m_wrapper, nullptr, this, nullptr);
    }
    m_wrapper = wrapper;
    if (!wrapper)
        return;
    // A reused delegate hands its element from the row it showed to this one.
    if (auto *previous = qobject_cast<TrackRowState *>(wrapper->property(ownerProperty).value<QObject *>());
        previous && previous != this && previous->m_wrapper == wrapper) {
        disconnect(wrapper, nullptr, previous, nullptr);
        // Cleared so that a later attach(nullptr) on the previous row returns early and does not
        // remove the handler that this row is about to install.
        previous->m_wrapper = nullptr;
        // Its connection is cut, so the previous row would not hear of losing the focus by itself.
        previous->setFocused(false);
    }
    wrapper->setProperty(ownerProperty, QVariant::fromValue(static_cast<QObject *>(this)));
    // The element can outlive the row, and its handler then ignores keys.
    QPointer<TrackRowState> self(this);
    wrapper->setKeyEventHandler(
            [self](const AppKeyEvent &event) { return self ? self->handleKey(event) : KeyResult::ignored; });
    connect(wrapper, &FocusableWrapperState::focusChange, this, &TrackRowState::setFocused);
}

void TrackRowState::tap()
{
    if (m_hooks.onTap)
        m_hooks.onTap();
}

// Makes the same choice as the select key in column 1: the hook if there is one, else the menu.
void TrackRowState::trailingPressed()
{
    if (m_hooks.onTrailingPressed)
        m_hooks.onTrailingPressed();
    else
        openMenuCentred();
}

void TrackRowState::openMenuAtPress()
{
    openMenu(m_lastPress);
}

void TrackRowState::openMenuCentred()
{
    // A key has no press position, so no point is passed.
    openMenu(std::nullopt);
}

void TrackRowState::openMenu(std::optional<QPointF> at)
{
    // A row without the menu does nothing here.
    if (!m_options.enableContextMenu || !m_hooks.openContextMenu)
        return;
    m_hooks.openContextMenu(m_item, at);
}

void MusicDetailHeaderLayout::setAvailableWidth(double width)
{
    // qFuzzyCompare works relative to the values and fails near zero, so both are shifted by 1.
    // Tiny differences send no signal.
    if (qFuzzyCompare(m_width + 1, width + 1))
        return;
    m_width = width;
    Q_EMIT changed();
}

// Play and shuffle are present in each list; instant mix, download and trailing follow in that
// order if given. The list so holds two to five actions, and its order differs from that of the
// parameters.
QList<MusicAction> buildMusicActions(std::function<void()> onInstantMix, std::function<void()> onPlay,
                                     std::function<void()> onShuffle, std::optional<MusicAction> download,
                                     std::optional<MusicAction> trailing)
{
    QList<MusicAction> actions;
    actions.append({.id = QStringLiteral("music_play"),
                    .icon = 0,
                    .tooltipKey = QStringLiteral("common.play"),
                    .onPressed = std::move(onPlay)});
    actions.append({.id = QStringLiteral("music_shuffle"),
                    .icon = 0xE043,
                    .tooltipKey = QStringLiteral("common.shuffle"),
                    .onPressed = std::move(onShuffle)});
    if (onInstantMix)
        actions.append({.id = QStringLiteral("music_instant_mix"),
                        .icon = 0xE026,
                        .tooltipKey = QStringLiteral("music.instantMix"),
                        .onPressed = std::move(onInstantMix)});
    if (download)
        actions.append(std::move(*download));
    if (trailing)
        actions.append(std::move(*trailing));
    return actions;
}

} // namespace zorvan
