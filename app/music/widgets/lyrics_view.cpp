/*
 * Follows the playback position through a track's lyrics and tells the QML side when to scroll. A
 * new request clears the state and starts a guarded wait, whose result fills the line model.
 * Position events then pick the active line, which also leads the focused line until the pane has
 * focus. Keys and taps go the other way: they move the focus, seek the service or ask the host to
 * take over. Scrolling itself is only requested by signal, after a frame.
 */
#include "app/music/widgets/lyrics_view.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"
#include "app/utils/async/task_helpers.h"

#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

// ---- lines ---------------------------------------------------------------------

int LyricLinesModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat: a valid parent is a line, and lines have no children.
    return parent.isValid() ? 0 : int(m_lines.size());
}

QVariant LyricLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= int(m_lines.size()))
        return {};
    const LyricLine &line = m_lines.at(index.row());
    switch (role) {
    case TextRole:
        return line.text.isEmpty() ? QStringLiteral("…") : line.text;
    case HasStartRole:
        return line.startMs.has_value();
    default:
        return {};
    }
}

QHash<int, QByteArray> LyricLinesModel::roleNames() const
{
    return {{TextRole, "text"}, {HasStartRole, "hasStart"}};
}

void LyricLinesModel::setLines(QList<LyricLine> lines)
{
    beginResetModel();
    m_lines = std::move(lines);
    endResetModel();
}

int activeLyricLineIndex(const QList<LyricLine> &lines, qint64 positionMs)
{
    if (lines.isEmpty())
        return -1;
    int low = 0;
    int high = int(lines.size()) - 1;
    bool untimed = false;
    // Needs ascending start times. Lines before low start at or before the position and lines
    // after high start later, so low - 1 is the answer. With starts 0, 1000, 2000 and position
    // 1500, low moves to 2, high drops to 1, and the result is 1.
    while (high >= low) {
        const int middle = low + (high - low) / 2;
        const std::optional<qint64> &start = lines.at(middle).startMs;
        // Only probed lines are checked; the first one without a start time abandons the search
        // for the scan below.
        if (!start) {
            untimed = true;
            break;
        }
        if (positionMs < *start)
            high = middle - 1;
        else
            low = middle + 1;
    }
    if (!untimed)
        return low - 1;
    int found = -1;
    for (int i = 0; i < int(lines.size()); ++i) {
        const std::optional<qint64> &start = lines.at(i).startMs;
        if (start && *start <= positionMs)
            found = i;
    }
    return found;
}

// ---- the view --------------------------------------------------------------------

LyricsViewState::LyricsViewState(QQuickItem *parent) : QQuickItem(parent)
{
    setFlag(ItemHasContents, false);
}

LyricsViewState::~LyricsViewState()
{
    // Ended first, so pending frame callbacks and loads find their token dead. The key handler
    // captures this and is removed for the same reason.
    m_life.end();
    m_loads.end();
    if (m_node)
        m_node->setKeyHandler({});
}

void LyricsViewState::setService(MusicPlaybackService *service)
{
    if (m_service == service)
        return;
    m_service = service;
    // The old subscription goes before a new one is made, so the former service can no longer move
    // the active line. With a null service none replaces it.
    m_positions.cancel();
    if (service) {
        m_positions = service->positionStream().listen(
                [this](const PlayerDuration &position) { applyPosition(position.count(), true); });
    }
    Q_EMIT serviceChanged();
}

void LyricsViewState::setRequest(LyricsRequest *request)
{
    if (m_request == request)
        return;
    m_request = request;
    resetForRequest();
    Q_EMIT requestChanged();
    // awaitRequest() begins a new load itself. Without a request begin() is called here, so that
    // an earlier wait cannot deliver its lyrics; the view then stays in the loading section.
    if (request)
        runDetached(awaitRequest(request->lyrics()), QStringLiteral("Lyrics view: waiting for the lyrics failed"));
    else
        m_loads.begin();
}

void LyricsViewState::resetForRequest()
{
    m_lyrics.reset();
    m_loading = true;
    m_lines.setLines({});
    // Compared before the reset, so each index signal goes out only for a real change, and after
    // both indices hold their new values.
    const bool activeMoved = m_activeIndex != -1;
    const bool focusMoved = m_focusedIndex != 0;
    m_activeIndex = -1;
    m_focusedIndex = 0;
    Q_EMIT linesChanged();
    if (activeMoved)
        Q_EMIT activeIndexChanged();
    if (focusMoved)
        Q_EMIT focusedIndexChanged();
}

QCoro::Task<void> LyricsViewState::awaitRequest(SharedFuture<std::optional<Lyrics>> lyrics)
{
    const LifeGuard::Token load = m_loads.begin();
    std::optional<Lyrics> value;
    try {
        value = co_await load.guard(lyrics);
    } catch (...) {
        // A failed request shows the empty state.
        value.reset();
    }
    // The view may be gone or have a newer request by now, so no member is touched before this
    // check. The catch block above changes only the local value.
    if (!load.alive())
        co_return;
    showLyrics(std::move(value));
}

void LyricsViewState::showLyrics(std::optional<Lyrics> lyrics)
{
    m_lyrics = std::move(lyrics);
    m_loading = false;
    m_lines.setLines(m_lyrics ? m_lyrics->lines : QList<LyricLine>());
    Q_EMIT linesChanged();
    // Places the highlight at once, without animation, instead of waiting for the next position
    // event.
    if (m_service)
        applyPosition(m_service->position().count(), false);
}

LyricsViewState::Section LyricsViewState::section() const
{
    if (m_loading)
        return Section::loading;
    return m_lyrics && !m_lyrics->lines.isEmpty() ? Section::lines : Section::empty;
}

void LyricsViewState::applyPosition(qint64 positionMs, bool animate)
{
    if (!synced())
        return;
    const int index = activeLyricLineIndex(m_lyrics->lines, positionMs);
    // Many positions fall within one line; only a change of line goes on, so each line is revealed
    // once when it becomes active.
    if (index == m_activeIndex)
        return;
    m_activeIndex = index;
    Q_EMIT activeIndexChanged();
    // While the pane has focus the D-pad owns the focused line. Before the first line the index is
    // -1, which becomes 0 here.
    if (!m_hasFocus)
        setFocusedIndex(std::max(index, 0));
    if (index >= 0)
        reveal(index, animate, false);
}

void LyricsViewState::reveal(int index, bool animate, bool force)
{
    // A reveal within the hold is dropped, not postponed: after a drag at 10000 ms, one at 12999
    // is lost and one at 13000 passes.
    if (!force && m_lastUserScrollMs && appClock().steadyMs() - *m_lastUserScrollMs < userScrollHoldMs)
        return;
    FocusManager *manager = focusManager();
    if (!manager)
        return;
    const LifeGuard::Token alive = m_life.token();
    manager->frames().addPostFrameCallback([this, alive, index, animate] {
        // State can change before the callback runs, so everything is checked again, the token
        // first because the other checks read this.
        if (!alive.alive() || !isVisible() || index < 0 || index >= m_lines.rowCount())
            return;
        Q_EMIT revealRequested(index, animate ? revealDurationMs : 0);
    });
    // Asks for a frame so that the callback does not depend on something else causing one.
    manager->frames().scheduleFrame();
}

void LyricsViewState::userScrolled()
{
    m_lastUserScrollMs = appClock().steadyMs();
}

void LyricsViewState::tapLine(int index)
{
    if (synced())
        seekTo(index);
}

void LyricsViewState::seekTo(int index)
{
    if (!m_service || !m_lyrics || index < 0 || index >= int(m_lyrics->lines.size()))
        return;
    const std::optional<qint64> start = m_lyrics->lines.at(index).startMs;
    // Even synced lyrics can hold a line without a start time; choosing it does nothing.
    if (!start)
        return;
    runDetached(m_service->seek(PlayerDuration(*start)), QStringLiteral("Lyrics view: seeking to a line failed"));
}

void LyricsViewState::setFocusedIndex(int index)
{
    if (m_focusedIndex == index)
        return;
    m_focusedIndex = index;
    Q_EMIT focusedIndexChanged();
}

void LyricsViewState::moveFocus(int delta)
{
    if (!m_lyrics || m_lyrics->lines.isEmpty())
        return;
    // Unsynced lyrics have no focused line to move: Down scrolls by 64, Up by -64, and neither
    // leaves the pane.
    if (!m_lyrics->synced) {
        Q_EMIT scrollByRequested(delta * unsyncedStep, unsyncedStepDurationMs);
        return;
    }
    const int target = m_focusedIndex + delta;
    // With 10 lines, Down on index 9 gives 10 and leaves the pane, while Up on index 0 is ignored.
    if (target >= int(m_lyrics->lines.size())) {
        Q_EMIT exitRequested();
        return;
    }
    if (target < 0)
        return;
    setFocusedIndex(target);
    reveal(target, true, true);
}

KeyResult LyricsViewState::handleKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    if (isBackKey(key)) {
        FocusManager *manager = focusManager();
        if (!manager)
            return KeyResult::ignored;
        return handleBackKeyAction(manager->guards(), event, [this] { Q_EMIT exitRequested(); });
    }
    if (isSelectKey(key)) {
        return handleOneShotSelect(event, [this] {
            if (synced())
                seekTo(m_focusedIndex);
        });
    }
    if (isUpKey(key) || isDownKey(key)) {
        // Releases do not move the focus but still count as handled, as do Left and Right below.
        if (event.isDown() || event.isRepeat())
            moveFocus(isUpKey(key) ? -1 : 1);
        return KeyResult::handled;
    }
    if (isLeftKey(key) || isRightKey(key))
        return KeyResult::handled;
    return KeyResult::ignored;
}

void LyricsViewState::focusChanged(bool hasFocus)
{
    // Runs before m_hasFocus changes, so the focused line is already the active one when
    // paneFocusedChanged goes out.
    if (hasFocus && m_activeIndex >= 0)
        setFocusedIndex(m_activeIndex);
    if (m_hasFocus == hasFocus)
        return;
    m_hasFocus = hasFocus;
    Q_EMIT paneFocusedChanged();
}

qreal LyricsViewState::revealOffset(qreal itemTop, qreal itemHeight, qreal viewportHeight, qreal contentHeight)
{
    // An item at 1000 of height 40 in a viewport of 540 gives 1000 - 500 * 0.4 = 800. Near the top
    // the target turns negative and is clamped to 0; content shorter than the viewport always
    // gives 0.
    const qreal target = itemTop - (viewportHeight - itemHeight) * revealAlignment;
    return std::clamp(target, 0.0, std::max(0.0, contentHeight - viewportHeight));
}

FocusManager *LyricsViewState::focusManager() const
{
    return window() ? FocusManager::of(*window()) : nullptr;
}

void LyricsViewState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The window is null when the item leaves a scene, and there is nothing to attach to then.
    if (change == ItemSceneChange && value.window)
        attachToWindow();
}

void LyricsViewState::attachToWindow()
{
    // The node and its handler are set up once; a later window change renews only the input mode
    // connection.
    if (!m_node) {
        m_node = FocusNode::of(this, true);
        m_node->setKeyHandler([this](const AppKeyEvent &event) { return handleKey(event); });
        connect(m_node, &FocusNode::hasFocusChanged, this, &LyricsViewState::focusChanged);
    }
    FocusManager *manager = focusManager();
    const bool keyboard = manager && manager->inputMode().isKeyboardMode();
    // Drops the connection to the previous window's tracker, which would otherwise keep changing
    // this view's mode.
    disconnect(m_modeConnection);
    if (manager) {
        m_modeConnection = connect(&manager->inputMode(), &InputModeTracker::modeChanged, this, [this, manager] {
            const bool now = manager->inputMode().isKeyboardMode();
            if (now == m_keyboardMode)
                return;
            m_keyboardMode = now;
            Q_EMIT keyboardModeChanged();
        });
    }
    if (keyboard != m_keyboardMode) {
        m_keyboardMode = keyboard;
        Q_EMIT keyboardModeChanged();
    }
}

} // namespace zorvan
