/*
 * Shows one playlist as a list of cards that can be played, reordered, thinned out and deleted,
 * through row controls or keys. loadItems fetches the first page under a new generation of the
 * continuation coordinator, which then hands the remaining pages to applyContinuationPage. items()
 * and m_rows run in parallel, index for index, so a change to one is matched in the other before
 * row inputs and focus records are refreshed. Moves and removals change the list first and ask the
 * server afterwards: a refusal puts the earlier order back, an exception reloads the playlist.
 * Meanwhile m_mutationInFlight holds off a second change, and life tokens guard code that may
 * resume after the screen is gone.
 */
#include "app/screens/playlist/playlist_detail_screen.h"

#include "app/focus/focus_node.h"
#include "app/focus/key_actions.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/media/error_message_utils.h"
#include "app/media/media_log.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

#include <QQuickItem>

#include <algorithm>

namespace zorvan {

// The playlist entry's own id comes first because one media item can stand in a playlist twice,
// and its media id would then name two rows. The prefix keeps the two servers' ids apart: a Plex
// entry 42 gives "p:42", a Jellyfin entry "42" gives "j:42". Without an entry id the media id is
// used, so duplicates share a key in that case.
QString playlistRowKey(const MediaItem &entry)
{
    if (const PlexMediaItem *plex = entry.asPlex(); plex && plex->playlistItemId)
        return QStringLiteral("p:") + QString::number(*plex->playlistItemId);
    if (const JellyfinMediaItem *jellyfin = entry.asJellyfin(); jellyfin && jellyfin->playlistItemId)
        return QStringLiteral("j:") + *jellyfin->playlistItemId;
    return entry.id();
}

// ---- rows ----

PlaylistRowModel::PlaylistRowModel(PlaylistDetailScreenState &state) : m_state(state) {}

int PlaylistRowModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, so a valid parent, which would be a row, has no children.
    return parent.isValid() ? 0 : int(m_state.m_rows.size());
}

QVariant PlaylistRowModel::data(const QModelIndex &index, int role) const
{
    // isValid() already rules out negative rows, so the upper bound is the one left to check.
    if (!index.isValid() || index.row() >= m_state.m_rows.size())
        return {};
    PlaylistItemCardState *card = m_state.m_rows.at(index.row());
    if (role == cardRole)
        return QVariant::fromValue(card);
    if (role == rowKeyRole)
        return playlistRowKey(card->entry());
    return {};
}

QHash<int, QByteArray> PlaylistRowModel::roleNames() const
{
    return {{cardRole, "card"}, {rowKeyRole, "rowKey"}};
}

// ---- the page ----

PlaylistDetailScreenState::PlaylistDetailScreenState(DetailPageEnvironment &environment, MediaPlaylist playlist,
                                                     QObject *parent)
    : BaseMediaListDetailScreen(environment, parent), m_playlist(std::move(playlist)), m_rowModel(*this)
{
    // The coordinator's callbacks can fire after this screen has been destroyed. They hold a token
    // and ask it before they touch a member through the captured pointer.
    const LifeGuard::Token life = this->screenLife().token();
    m_continuation = std::make_unique<ContinuationPaginationCoordinator<MediaItem>>(
            [this](int offset) { return fetchContinuationPage(offset); },
            [this, life](const ContinuationPage<MediaItem> &page) {
                if (life.alive())
                    applyContinuationPage(page);
            },
            [this, life] {
                if (life.alive())
                    handleContinuationStateChanged();
            },
            [](std::exception_ptr error, const QString &stackTrace) {
                appLogger(lcMedia()).warning(QStringLiteral("Failed to finish loading playlist items"),
                                             errorText(error), stackTrace);
            });
    // Edit rights, the continuation row and the focus marks are derived from state the base class
    // also changes, so they are told again on each of its change signals.
    connect(this, &BaseMediaListDetailScreen::changed, this, &PlaylistDetailScreenState::canMutateChanged);
    connect(this, &BaseMediaListDetailScreen::changed, this, &PlaylistDetailScreenState::continuationChanged);
    connect(this, &BaseMediaListDetailScreen::changed, this, &PlaylistDetailScreenState::refreshFocusRecords);
}

PlaylistDetailScreenState::~PlaylistDetailScreenState()
{
    // Covers a state destroyed without unmount(). After an unmount() this is the second call, so
    // dispose() has to tolerate being repeated.
    m_continuation->dispose();
}

void PlaylistDetailScreenState::unmount()
{
    m_continuation->dispose();
    // The anchors are made on first use and may still be null. Those that exist are taken out of
    // the item tree before the base class unmounts.
    for (auto *anchor : {&m_listAnchor, &m_retryAnchor}) {
        if (*anchor)
            (*anchor)->setParentItem(nullptr);
    }
    BaseMediaListDetailScreen::unmount();
}

QString PlaylistDetailScreenState::emptyMessage() const
{
    return texts().playlists()->emptyPlaylist();
}

QString PlaylistDetailScreenState::smartLabel() const
{
    return isReadOnly() ? texts().playlists()->smartPlaylist() : QString();
}

QString PlaylistDetailScreenState::retryLabel() const
{
    return texts().common()->retry();
}

std::optional<CardShape> PlaylistDetailScreenState::cardShape() const
{
    return isAudioPlaylist() ? std::optional<CardShape>(CardShape::square) : std::nullopt;
}

bool PlaylistDetailScreenState::isPlaylistFullyLoaded() const
{
    // The total is the one reported at load time and does not drop when rows are removed, so
    // confirmed removals are added back: with 100 loaded and one removed, 99 + 1 >= 100 still
    // holds. While a removal waits for the server the sum is one short and this returns false. An
    // unknown total also counts as not loaded.
    const std::optional<int> total = m_continuation->totalSize();
    return total && items().size() + m_removedSinceLoad >= *total;
}

ListPageRowModel::RowState PlaylistDetailScreenState::continuationRow() const
{
    using RowState = ListPageRowModel::RowState;
    // The continuation row sits below loaded items. With none, the first load's own state speaks
    // for the page.
    if (items().isEmpty())
        return RowState::None;
    if (m_continuation->error())
        return RowState::Error;
    return m_continuation->isLoading() ? RowState::Loading : RowState::None;
}

QString PlaylistDetailScreenState::continuationError() const
{
    const std::exception_ptr error = m_continuation->error();
    return error ? texts().messages()->errorLoading({.error = displaySafeErrorText(error)}) : QString();
}

PlaylistItemCardState *PlaylistDetailScreenState::rowCard(int index) const
{
    return index >= 0 && index < m_rows.size() ? m_rows.at(index) : nullptr;
}

QQuickItem *PlaylistDetailScreenState::listFocusAnchor()
{
    // One focus node serves the whole editable list. Which row and column has the focus is kept in
    // m_focusedRow and m_focusedColumn, and the key handler moves those instead of moving focus
    // between items.
    if (!m_listAnchor) {
        m_listAnchor = FocusNode::makeAnchor(QStringLiteral("playlist_list"));
        FocusNode::of(m_listAnchor.get())->setKeyHandler([this](const AppKeyEvent &event) {
            return handleListKeyEvent(event);
        });
    }
    return m_listAnchor.get();
}

QQuickItem *PlaylistDetailScreenState::retryFocusAnchor()
{
    if (!m_retryAnchor)
        m_retryAnchor = FocusNode::makeAnchor(QStringLiteral("playlist_continuation_retry"));
    return m_retryAnchor.get();
}

// ---- loading ----

QCoro::Task<void> PlaylistDetailScreenState::loadItems()
{
    if (!isMounted())
        co_return;
    const LifeGuard::Token life = this->screenLife().token();
    // All of this is reset before the first suspension. A cursor, a move in progress or a removal
    // count left from the old list would otherwise be applied to rows that no longer exist.
    setLoadState(true, std::nullopt);
    setItems({});
    m_focusedRow = 0;
    m_focusedColumn = 0;
    m_movingRow.reset();
    m_moveOrigin.reset();
    m_orderSnapshot.reset();
    m_removedSinceLoad = 0;
    resetRows({});
    markNeedsBuild();

    LibraryPage<MediaItem> page;
    // The lambda writes into `page` by reference. That holds because runNewGeneration is awaited
    // here, which keeps this coroutine's frame, and so both locals, in place until the fetch ends.
    auto fetchFirst = [this, &page]() -> QCoro::Task<void> {
        std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
        page = co_await client->lists().fetchPlaylistPage(m_playlist.id, pageSize, 0);
    };
    bool current = false;
    try {
        current = co_await m_continuation->runNewGeneration(fetchFirst);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        // The token is asked before isMounted(), as the latter already reads a member of the
        // object that may be gone.
        if (!life.alive())
            co_return;
        const QString message = localizedLoadErrorMessage(texts(), error, QString(), m_playlist.name);
        if (!isMounted())
            co_return;
        setLoadState(false, message);
        markNeedsBuild();
        co_return;
    }
    // `current` is false when this run no longer counts, for instance because a newer load
    // replaced it. Its page is then dropped and the state is left to the newer run.
    if (!life.alive() || !current || !isMounted())
        co_return;
    // The coordinator's total and items() are what isPlaylistFullyLoaded compares, so both are set
    // before resetRows asks for each row's edit rights.
    m_continuation->setContinuation(int(page.items.size()), page.totalCount);
    setItems(page.items);
    setLoadState(false, std::nullopt);
    resetRows(page.items);
    markNeedsBuild();
    appLogger(lcMedia()).debug(QStringLiteral("Loaded %1 of %2 items for playlist: %3")
                                       .arg(page.items.size())
                                       .arg(page.totalCount)
                                       .arg(m_playlist.name));
    autoFocusAfterLoad();
    // Without a next offset the first page was the whole playlist and nothing more is fetched.
    if (m_continuation->nextOffset())
        m_continuation->loadRemaining();
}

QCoro::Task<ContinuationPage<MediaItem>> PlaylistDetailScreenState::fetchContinuationPage(int offset)
{
    std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
    const LifeGuard::Token life = screenLife().token();
    // The guard ties the wait to the life of the screen. After it the code uses just its own
    // locals, no members.
    LibraryPage<MediaItem> page =
            co_await life.guard(client->lists().fetchPlaylistPage(m_playlist.id, pageSize, offset));
    // Counted before the items are moved out below, since the moved-from list no longer tells how
    // many entries the server sent.
    const int consumed = int(page.items.size());
    co_return ContinuationPage<MediaItem>{
            .items = std::move(page.items), .totalSize = page.totalCount, .rawCount = consumed};
}

void PlaylistDetailScreenState::applyContinuationPage(const ContinuationPage<MediaItem> &page)
{
    if (!isMounted())
        return;
    // The page is appended to both lists instead of resetting the rows, so cards already shown
    // keep their state, focus marks included.
    QList<MediaItem> all = items();
    all.append(page.items);
    setItems(std::move(all));
    appendRows(page.items);
    markNeedsBuild();
}

void PlaylistDetailScreenState::handleContinuationStateChanged()
{
    if (!isMounted())
        return;
    // Columns 1 and 2 are the move and remove controls. If loading stops and the playlist still
    // can't be changed, for example after a failed page, the focus falls back to the row itself
    // and doesn't rest on a control that can't act.
    if (!m_continuation->isLoading() && m_focusedColumn != 0 && !canMutatePlaylist())
        m_focusedColumn = 0;
    // A finished page can change the edit rights of rows that were there long before it, so the
    // existing cards are checked again as well.
    refreshRowInputs();
    markNeedsBuild();
}

void PlaylistDetailScreenState::retryContinuation()
{
    m_continuation->loadRemaining();
}

void PlaylistDetailScreenState::autoFocusAfterLoad()
{
    if (!isMounted() || items().isEmpty())
        return;
    const LifeGuard::Token life = this->screenLife().token();
    // Waits a frame so that the new rows can be laid out first. Mounting and keyboard mode are
    // asked inside the callback because both may have changed by then.
    environment().afterNextFrame([this, life] {
        if (!life.alive() || !isMounted() || !environment().isKeyboardMode())
            return;
        setAppBarFocused(false);
        m_focusedRow = 0;
        m_focusedColumn = 0;
        notifyFocusChanged();
        // A read-only playlist focuses its first item's own node. An editable one focuses the
        // shared anchor, whose handler knows moving and removing.
        if (isReadOnly()) {
            if (FocusNode *node = firstItemFocusNode())
                node->requestFocus();
        } else if (FocusNode *node = FocusNode::of(listFocusAnchor())) {
            node->requestFocus();
        }
    });
}

// ---- rows ----

PlaylistItemCardState::FocusRecord PlaylistDetailScreenState::focusRecordFor(int row, bool listShowsFocus) const
{
    const bool focused = row == m_focusedRow && listShowsFocus;
    // isMoving doesn't depend on listShowsFocus: a row being moved stays marked while the app bar
    // has the focus. The column is set for the focused row alone, and an empty m_movingRow equals
    // no row.
    return {.isFocused = focused,
            .focusedColumn = focused ? std::optional<int>(m_focusedColumn) : std::nullopt,
            .isMoving = m_movingRow == row};
}

PlaylistItemCardState::Inputs PlaylistDetailScreenState::inputsFor(int row)
{
    // The callbacks below capture the row number by value. Once a card changes its place they
    // would act on a neighbour, which is why moves and removals are followed by refreshRowInputs.
    const LifeGuard::Token life = this->screenLife().token();
    PlaylistItemCardState::Inputs inputs{.index = row, .dragHandleShown = canMutatePlaylist()};
    // onRemove stays empty for a playlist that can't be changed at the moment, so a card can tell
    // from it that removal is not on offer.
    if (canMutatePlaylist()) {
        inputs.onRemove = [this, life, row] {
            if (life.alive())
                removeItem(row);
        };
    }
    inputs.onTap = [this, life, row] {
        if (life.alive())
            playFromItem(row);
    };
    return inputs;
}

void PlaylistDetailScreenState::retireCards(const QList<PlaylistItemCardState *> &cards)
{
    // The list drops the delegates of gone rows at its next layout, before the
    // next frame; the cards their bindings read go after that frame.
    std::vector<QPointer<PlaylistItemCardState>> held(cards.cbegin(), cards.cend());
    // The cards are children of this state and may be destroyed with it before the frame comes.
    // The QPointers are null then, and deleting null does nothing.
    environment().afterNextFrame([held = std::move(held)] {
        for (const QPointer<PlaylistItemCardState> &card : held)
            delete card.data();
    });
}

void PlaylistDetailScreenState::resetRows(QList<MediaItem> entries)
{
    // The cards are exchanged between the begin and end calls, as Qt requires of a model reset.
    // The old ones are retired instead of deleted because delegates may still read them.
    m_rowModel.beginResetModel();
    retireCards(std::exchange(m_rows, {}));
    for (MediaItem &entry : entries)
        m_rows.append(new PlaylistItemCardState(texts(), std::move(entry), this));
    // The marks refer to the retired cards. They are dropped before applyFocusRecord collects new
    // ones from the fresh rows.
    m_markedRows.clear();
    const bool listShowsFocus = !isAppBarFocused() && environment().isKeyboardMode();
    for (int i = 0; i < m_rows.size(); ++i) {
        m_rows[i]->setInputs(inputsFor(i));
        applyFocusRecord(i, listShowsFocus);
    }
    m_rowModel.endResetModel();
}

void PlaylistDetailScreenState::appendRows(const QList<MediaItem> &entries)
{
    if (entries.isEmpty())
        return;
    const int first = int(m_rows.size());
    // Qt expects the last inserted row, not the one after it: 20 entries added to 50 rows are
    // announced as 50 to 69. An empty page would give a last row below the first, hence the early
    // return above.
    m_rowModel.beginInsertRows({}, first, first + int(entries.size()) - 1);
    for (const MediaItem &entry : entries)
        m_rows.append(new PlaylistItemCardState(texts(), entry, this));
    const bool listShowsFocus = !isAppBarFocused() && environment().isKeyboardMode();
    for (int i = first; i < m_rows.size(); ++i) {
        m_rows[i]->setInputs(inputsFor(i));
        applyFocusRecord(i, listShowsFocus);
    }
    m_rowModel.endInsertRows();
}

void PlaylistDetailScreenState::refreshRowInputs()
{
    // Rows whose index and edit rights are unchanged keep their inputs: a
    // long playlist is refreshed after every page and state change.
    const bool editable = canMutatePlaylist();
    for (int i = 0; i < m_rows.size(); ++i) {
        if (!m_rows[i]->hasInputs(i, editable))
            m_rows[i]->setInputs(inputsFor(i));
    }
}

void PlaylistDetailScreenState::applyFocusRecord(int row, bool listShowsFocus)
{
    PlaylistItemCardState *card = m_rows[row];
    card->setFocusRecord(focusRecordFor(row, listShowsFocus));
    // Cards that differ from a plain row are remembered once, by pointer and not by index, so that
    // refreshFocusRecords finds them again after rows have moved.
    if (card->focusRecord() != PlaylistItemCardState::FocusRecord{}
        && std::find(m_markedRows.cbegin(), m_markedRows.cend(), card) == m_markedRows.cend())
        m_markedRows.emplace_back(card);
}

void PlaylistDetailScreenState::refreshFocusRecords()
{
    // Only the focused and the moving row differ from a plain row: clear the
    // rows marked before, wherever they are now, and mark the current ones.
    const bool listShowsFocus = !isAppBarFocused() && environment().isKeyboardMode();
    // The old marks are taken out first because applyFocusRecord adds to m_markedRows, which must
    // not grow while it is being walked.
    const std::vector<QPointer<PlaylistItemCardState>> marked = std::exchange(m_markedRows, {});
    for (const QPointer<PlaylistItemCardState> &card : marked) {
        if (!card)
            continue;
        // A removed card lives on until the next frame but is no longer in m_rows. Its index is
        // then -1 and it is passed over.
        if (const qsizetype row = m_rows.indexOf(card.data()); row >= 0)
            applyFocusRecord(int(row), listShowsFocus);
    }
    // When the focus goes from row 3 to row 4, the loop above turns card 3 plain and this one
    // marks card 4. During a move both values name the same row, and the second pass changes
    // nothing.
    for (const std::optional<int> row : {std::optional<int>(m_focusedRow), m_movingRow}) {
        if (row && *row >= 0 && *row < m_rows.size())
            applyFocusRecord(*row, listShowsFocus);
    }
}

void PlaylistDetailScreenState::notifyFocusChanged()
{
    ++m_focusRevision;
    // The records are brought up to date before the signal, so whoever reacts to it reads the new
    // focus.
    refreshFocusRecords();
    Q_EMIT focusRevisionChanged();
}

// Returns the scroll offset that brings a row into view, or -1 when it is fully visible already.
// With offset 0 and a viewport of 600, row 4 starts at 456, within the limit of 486, and gives -1.
// Row 10 starts at 1140 and gives 1140 - 150 = 990, or maxOffset if that is smaller, which places
// it a quarter down the viewport.
double playlistRowScrollTarget(int row, double offset, double viewport, double maxOffset)
{
    constexpr double rowExtent = 114;
    const double top = row * rowExtent;
    if (top >= offset && top <= offset + viewport - rowExtent)
        return -1;
    // A list shorter than the viewport may report a negative maxOffset. std::clamp needs its upper
    // bound not to be below the lower one, so it is raised to 0.
    return std::clamp(top - 0.25 * viewport, 0.0, std::max(0.0, maxOffset));
}

void PlaylistDetailScreenState::ensureFocusedVisible()
{
    const LifeGuard::Token life = this->screenLife().token();
    // m_focusedRow is read when the frame comes, so after several quick key presses the request
    // names the row that is focused by then.
    environment().afterNextFrame([this, life] {
        if (life.alive() && isMounted())
            Q_EMIT ensureRowVisibleRequested(m_focusedRow);
    });
}

// Moves an entry in items() and in the rows alike. `to` is the entry's final index, and from and
// to must differ, since Qt refuses a move onto the same place.
void PlaylistDetailScreenState::moveEntry(int from, int to)
{
    QList<MediaItem> list = items();
    list.move(from, to);
    setItems(std::move(list));
    // Qt counts the destination before the row is taken out. Moving row 2 down to 5 is announced
    // as 6, while moving row 5 up to 2 is announced as 2.
    m_rowModel.beginMoveRows({}, from, from, {}, to > from ? to + 1 : to);
    m_rows.move(from, to);
    m_rowModel.endMoveRows();
    refreshRowInputs();
}

// Gives the item directly before `index`, the one a moved entry comes to stand after, or nothing
// for the first place. It has to be asked after the move: when A of A B C D goes to index 2 the
// list is B C A D, and the answer is C.
std::optional<MediaItem> PlaylistDetailScreenState::afterItemForIndex(int index) const
{
    if (index <= 0 || index > items().size())
        return std::nullopt;
    return items().at(index - 1);
}

// ---- keys ----

KeyResult PlaylistDetailScreenState::handleListKeyEvent(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    if (isBackKey(key)) {
        auto onBack = [this] {
            if (m_movingRow) {
                // The same press can reach handlePageBack as well. The flag makes that call do
                // nothing, so one press ends the move without leaving the page too.
                setSuppressNextBack(true);
                cancelMoveMode();
            } else {
                handleBackFromContent();
            }
        };
        if (m_guards)
            return handleBackKeyAction(*m_guards, event, onBack, environment().isAppleTv());
        // Without guards, back acts on the key's release. The press is reported as handled too, so
        // it goes no further.
        if (event.isUp())
            onBack();
        return KeyResult::handled;
    }
    if (!event.isDown())
        return KeyResult::ignored;
    const int last = int(items().size()) - 1;
    // In move mode Up and Down carry the entry along, with the moving and the focused row kept
    // equal. At either end of the list, and for other keys such as Left and Right, the event is
    // ignored and the move goes on.
    if (m_movingRow) {
        const int moving = *m_movingRow;
        if (isUpKey(key) && moving > 0) {
            moveEntry(moving, moving - 1);
            m_movingRow = m_focusedRow = moving - 1;
            notifyFocusChanged();
            markNeedsBuild();
            ensureFocusedVisible();
            return KeyResult::handled;
        }
        if (isDownKey(key) && moving < last) {
            moveEntry(moving, moving + 1);
            m_movingRow = m_focusedRow = moving + 1;
            notifyFocusChanged();
            markNeedsBuild();
            ensureFocusedVisible();
            return KeyResult::handled;
        }
        if (isSelectKey(key)) {
            commitMove();
            return KeyResult::handled;
        }
        return KeyResult::ignored;
    }
    const bool columnsOpen = !isReadOnly() && isPlaylistFullyLoaded() && !m_mutationInFlight;
    if (isUpKey(key)) {
        if (m_focusedRow >= 1) {
            m_focusedRow -= 1;
            m_focusedColumn = 0;
            notifyFocusChanged();
            ensureFocusedVisible();
        } else {
            navigateToAppBar();
        }
        return KeyResult::handled;
    }
    if (isDownKey(key)) {
        if (m_focusedRow < last) {
            m_focusedRow += 1;
            m_focusedColumn = 0;
            notifyFocusChanged();
            ensureFocusedVisible();
            return KeyResult::handled;
        }
        // Below the last row lies the retry control, which can be reached when a later page has
        // failed.
        if (m_continuation->error()) {
            if (FocusNode *node = FocusNode::of(retryFocusAnchor()))
                node->requestFocus();
            return KeyResult::handled;
        }
        return KeyResult::ignored;
    }
    if (isLeftKey(key) || isRightKey(key)) {
        const bool left = isLeftKey(key);
        // The columns lie as 1, 0, 2 from left to right: move, the row itself, remove. Left from 0
        // goes to 1 and Right to 2, if changes are possible. The way back to 0 stays open even
        // when they are not, and stepping further out leaves the event ignored.
        int column = -1;
        if (m_focusedColumn == 0 && columnsOpen)
            column = left ? 1 : 2;
        else if ((left && m_focusedColumn == 2) || (!left && m_focusedColumn == 1))
            column = 0;
        if (column < 0)
            return KeyResult::ignored;
        m_focusedColumn = column;
        notifyFocusChanged();
        return KeyResult::handled;
    }
    if (isSelectKey(key)) {
        if (m_focusedColumn == 0) {
            playFromItem(m_focusedRow);
        } else if (m_focusedColumn == 1 && canEditPlaylist() && !m_mutationInFlight) {
            // Enters move mode. The snapshot is the order that cancelMoveMode puts back, and
            // commitMove passes it on for the case that the server refuses.
            m_movingRow = m_focusedRow;
            m_moveOrigin = m_focusedRow;
            m_orderSnapshot = items();
            notifyFocusChanged();
            markNeedsBuild();
        } else if (m_focusedColumn == 2 && canMutatePlaylist()) {
            removeItem(m_focusedRow);
        }
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

void PlaylistDetailScreenState::commitMove()
{
    // Needs a move in progress, as the optional is read unchecked. The key handler calls this from
    // its move branch.
    const int newIndex = *m_movingRow;
    const int origin = m_moveOrigin.value_or(newIndex);
    // Origin and snapshot are copied out before the resets below empty them.
    QList<MediaItem> previousOrder = m_orderSnapshot.value_or(items());
    const MediaItem item = items().at(newIndex);
    const std::optional<MediaItem> previous = afterItemForIndex(newIndex);
    // Set before the row inputs are refreshed and the request starts. removeItem, the side columns
    // and a new move all check it, so no second change begins on an order the server hasn't
    // confirmed.
    m_mutationInFlight = true;
    m_movingRow.reset();
    m_moveOrigin.reset();
    m_orderSnapshot.reset();
    m_focusedRow = newIndex;
    m_focusedColumn = 0;
    refreshRowInputs();
    notifyFocusChanged();
    markNeedsBuild();
    runDetached(persistMoveToServer(previous, item, newIndex, origin, std::move(previousOrder)),
                QStringLiteral("Failed to persist move"));
}

bool PlaylistDetailScreenState::cancelMoveMode()
{
    if (!m_movingRow)
        return false;
    // The entry has been moved live in the list, so cancelling restores the snapshot instead of
    // just leaving the mode.
    if (m_orderSnapshot) {
        setItems(*m_orderSnapshot);
        resetRows(*m_orderSnapshot);
    }
    m_focusedRow = m_moveOrigin.value_or(0);
    m_movingRow.reset();
    m_moveOrigin.reset();
    m_orderSnapshot.reset();
    // resetRows above still saw the old moving and focused row and marked cards by them. This
    // pass, after the resets, corrects those marks.
    notifyFocusChanged();
    markNeedsBuild();
    return true;
}

bool PlaylistDetailScreenState::handlePageBack()
{
    // Eats the back that handleListKeyEvent has already used to cancel a move. The flag is cleared
    // at once, so the next back works as usual.
    if (suppressNextBack()) {
        setSuppressNextBack(false);
        return false;
    }
    if (!m_movingRow)
        return handleBackNavigation();
    cancelMoveMode();
    return false;
}

void PlaylistDetailScreenState::listFocusChanged(bool hasFocus)
{
    // Focus can reach the list by ways other than navigateToGrid, so the app bar flag is also
    // cleared when the focus arrives.
    if (hasFocus && isAppBarFocused())
        setAppBarFocused(false);
}

void PlaylistDetailScreenState::navigateToGrid()
{
    if (items().isEmpty())
        return;
    if (isReadOnly()) {
        BaseMediaListDetailScreen::navigateToGrid();
        return;
    }
    setAppBarFocused(false);
    if (FocusNode *node = FocusNode::of(listFocusAnchor()))
        node->requestFocus();
}

// ---- changes ----

void PlaylistDetailScreenState::onReorder(int oldIndex, int newIndex)
{
    const int size = int(items().size());
    if (!canMutatePlaylist() || oldIndex < 0 || newIndex < 0 || oldIndex >= size || newIndex >= size
        || oldIndex == newIndex)
        return;
    // Order and item are copied before moveEntry: afterwards oldIndex names another entry, and the
    // old order would be lost for recovery.
    QList<MediaItem> previousOrder = items();
    const MediaItem item = items().at(oldIndex);
    appLogger(lcMedia()).debug(QStringLiteral("Reordering item from %1 to %2").arg(oldIndex).arg(newIndex));
    m_mutationInFlight = true;
    m_focusedColumn = 0;
    moveEntry(oldIndex, newIndex);
    notifyFocusChanged();
    markNeedsBuild();
    // Asked after moveEntry, because the neighbour before newIndex has to come from the new order.
    const std::optional<MediaItem> previous = afterItemForIndex(newIndex);
    runDetached(persistMoveToServer(previous, item, newIndex, oldIndex, std::move(previousOrder)),
                QStringLiteral("Failed to persist move"));
}

QCoro::Task<void> PlaylistDetailScreenState::persistMoveToServer(std::optional<MediaItem> previous, MediaItem item,
                                                                 int newIndex, int oldIndex,
                                                                 QList<MediaItem> previousOrder)
{
    // The arguments are taken by value since this runs detached and outlives its caller's locals.
    const LifeGuard::Token life = this->screenLife().token();
    appLogger(lcMedia()).debug(QStringLiteral("Persisting move from %1 to %2").arg(oldIndex).arg(newIndex));
    bool accepted = false;
    // The exception is kept instead of handled in the catch block, because recovery may await a
    // reload and co_await is not allowed in a handler. It also tells a failed request from a
    // refusal, where the call returns false.
    std::exception_ptr failure;
    try {
        std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
        accepted = co_await client->lists().movePlaylistItem(previous, item, newIndex, m_playlist.id);
    } catch (...) {
        failure = std::current_exception();
        appLogger(lcMedia()).error(QStringLiteral("Failed to persist move"), errorText(failure));
    }
    if (!life.alive())
        co_return;
    if (isMounted() && !accepted) {
        appLogger(lcMedia()).error(QStringLiteral("Failed to persist move, recovering UI"));
        try {
            // After a refusal the server still has the old order, which can be put back locally.
            // After an exception it is unknown whether the move took effect, so the playlist is
            // read again.
            if (!failure)
                restorePlaylistOrder(previousOrder, oldIndex);
            else
                co_await loadItems();
            if (life.alive() && isMounted())
                environment().showErrorSnackBar(texts().playlists()->errorReordering());
        } catch (...) {
            appLogger(lcMedia()).error(QStringLiteral("Failed to persist move, recovering UI"),
                                       errorText(std::current_exception()));
        }
    }
    if (life.alive() && isMounted()) {
        // Reached after success and recovery alike. The flag goes first, so that refreshRowInputs
        // sees the edit rights as they are without it.
        m_mutationInFlight = false;
        refreshRowInputs();
        markNeedsBuild();
    }
}

void PlaylistDetailScreenState::restorePlaylistOrder(const QList<MediaItem> &previousOrder, int index)
{
    if (!isMounted())
        return;
    setItems(previousOrder);
    // Puts the focus back on the row where the change began, held within the list: index 7 in an
    // order of five gives 4. An empty order is treated apart, as its upper bound would be -1.
    m_focusedRow = previousOrder.isEmpty() ? 0 : std::clamp(index, 0, int(previousOrder.size()) - 1);
    m_focusedColumn = 0;
    m_movingRow.reset();
    m_moveOrigin.reset();
    m_orderSnapshot.reset();
    resetRows(previousOrder);
    notifyFocusChanged();
    markNeedsBuild();
}

void PlaylistDetailScreenState::removeItem(int index)
{
    // The index comes from a key press or a card's callback, so it is checked against the list as
    // it is now. removeAt relies on these checks and makes none itself.
    if (isReadOnly() || !isPlaylistFullyLoaded() || m_mutationInFlight || items().isEmpty() || index < 0
        || index >= items().size())
        return;
    runDetached(removeAt(index), QStringLiteral("Failed to remove playlist item"));
}

QCoro::Task<void> PlaylistDetailScreenState::removeAt(int index)
{
    const LifeGuard::Token life = this->screenLife().token();
    // Order and item are copied before the entry leaves the list. The request needs the item and a
    // refusal needs the order.
    const QList<MediaItem> previousOrder = items();
    const MediaItem item = items().at(index);
    appLogger(lcMedia()).debug(QStringLiteral("Removing item %1 from playlist").arg(item.title().value_or(QString())));
    m_mutationInFlight = true;
    m_focusedColumn = 0;
    QList<MediaItem> list = items();
    list.removeAt(index);
    setItems(std::move(list));
    m_rowModel.beginRemoveRows({}, index, index);
    // The card is taken out of m_rows inside the remove calls but deleted a frame later, while its
    // delegate may still be bound to it.
    retireCards({m_rows.takeAt(index)});
    m_rowModel.endRemoveRows();
    // Keeps the focus inside the shorter list: removing the last of five rows while it is focused
    // moves the focus from 4 to 3, and an emptied list gives 0.
    if (m_focusedRow >= items().size())
        m_focusedRow = std::max(0, int(items().size()) - 1);
    refreshRowInputs();
    notifyFocusChanged();
    markNeedsBuild();

    bool removed = false;
    std::exception_ptr failure;
    try {
        std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
        removed = co_await client->lists().removeFromPlaylist(item, m_playlist.id);
    } catch (...) {
        failure = std::current_exception();
        appLogger(lcMedia()).error(QStringLiteral("Failed to remove playlist item"), errorText(failure));
    }
    if (!life.alive())
        co_return;
    if (isMounted()) {
        if (removed) {
            // Counted when the server has confirmed, to balance the unchanged total in
            // isPlaylistFullyLoaded. A restored list must not count the entry as removed.
            ++m_removedSinceLoad;
            environment().showSuccessSnackBar(texts().playlists()->itemRemoved());
        } else {
            appLogger(lcMedia()).error(QStringLiteral("Failed to remove playlist item, recovering UI"));
            try {
                if (!failure)
                    restorePlaylistOrder(previousOrder, index);
                else
                    co_await loadItems();
                if (life.alive() && isMounted())
                    environment().showErrorSnackBar(texts().playlists()->errorRemoving());
            } catch (...) {
                appLogger(lcMedia()).error(QStringLiteral("Failed to remove playlist item, recovering UI"),
                                           errorText(std::current_exception()));
            }
        }
    }
    if (life.alive() && isMounted()) {
        m_mutationInFlight = false;
        refreshRowInputs();
        markNeedsBuild();
    }
}

// ---- playback, download, delete ----

void PlaylistDetailScreenState::playFromItem(int index)
{
    if (index < 0 || index >= items().size())
        return;
    // Copied, since playback is started detached and the list may change while it is under way.
    const MediaItem entry = items().at(index);
    if (isAudioPlaylist()) {
        playAudio(false, entry);
        return;
    }
    ListPlaybackRequest request{
            .subject = m_playlist, .shuffle = false, .startItem = entry, .showLoadingIndicator = true};
    runDetached(environment().launchListPlayback(std::move(request)), QStringLiteral("Playing a playlist failed"));
}

void PlaylistDetailScreenState::playAudio(bool shuffle, std::optional<MediaItem> startTrack)
{
    if (items().isEmpty()) {
        environment().showInfoSnackBar(emptyMessage());
        return;
    }
    const LifeGuard::Token life = this->screenLife().token();
    std::shared_ptr<MediaServerClient> client;
    // Looking up the client can throw, for example when none is available. The error is shown here
    // because no request exists yet whose onError could report it.
    try {
        client = getMediaClientForMediaItem();
    } catch (...) {
        environment().showErrorSnackBar(
                localizedLoadErrorMessage(texts(), std::current_exception(), QString(), m_playlist.name));
        return;
    }
    AudioPlaylistRequest request{.client = client,
                                 .playlist = m_playlist,
                                 .shuffle = shuffle,
                                 .startTrack = std::move(startTrack),
                                 .preloadedItems = isPlaylistFullyLoaded() ? std::optional<QList<MediaItem>>(items())
                                                                           : std::nullopt,
                                 .onError = [this, life](std::exception_ptr error) {
                                     if (life.alive() && isMounted())
                                         environment().showErrorSnackBar(
                                                 localizedLoadErrorMessage(texts(), error, QString(), m_playlist.name));
                                 }};
    runDetached(environment().playAudioPlaylist(std::move(request)),
                QStringLiteral("Playing an audio playlist failed"));
}

QCoro::Task<void> PlaylistDetailScreenState::deletePlaylist()
{
    const LifeGuard::Token life = this->screenLife().token();
    std::shared_ptr<MediaServerClient> client;
    try {
        client = getMediaClientForMediaItem();
    } catch (...) {
        environment().showErrorSnackBar(displaySafeErrorText(std::current_exception()));
        co_return;
    }
    // Confirmation and deletion both take time, in which the page may close. The helper gets this
    // check to ask, and onDeleted makes the same one before it pops the page with true as the
    // result.
    auto isMountedNow = [this, life] { return life.alive() && isMounted(); };
    auto onDeleted = [this, life] {
        if (life.alive() && isMounted())
            environment().popPage(QVariant(true));
    };
    co_await deletePlaylistWithConfirm(environment(), isMountedNow, client, texts().playlists()->deleteConfirm(),
                                       onDeleted, m_playlist);
}

QList<DetailAppBarAction> PlaylistDetailScreenState::getAppBarActions() const
{
    QList<DetailAppBarAction> actions;
    // Building the actions is const, but running them starts playback or deletion, which needs a
    // non-const state.
    auto *self = const_cast<PlaylistDetailScreenState *>(this);
    auto *common = texts().common();
    const bool hasEntries = !items().isEmpty();
    if (hasEntries) {
        actions.append({.id = QStringLiteral("play"), .icon = 0xE037, .label = common->play(), .run = [self] {
                            if (self->isAudioPlaylist())
                                self->playAudio(false, std::nullopt);
                            else
                                runDetached(self->playItems(), QStringLiteral("Playing a playlist failed"));
                        }});
        actions.append({.id = QStringLiteral("shuffle"), .icon = 0xE043, .label = common->shuffle(), .run = [self] {
                            if (self->isAudioPlaylist())
                                self->playAudio(true, std::nullopt);
                            else
                                runDetached(self->shufflePlayItems(), QStringLiteral("Shuffling a playlist failed"));
                        }});
    }
    // Playlists of other kinds get no sync rule key, and the rule lookup is skipped for them.
    const bool downloadable = m_playlist.mediaType == QLatin1String("video") || isAudioPlaylist();
    const QString key = downloadable ? syncRuleKey() : QString();
    const bool hasRule = downloadable && !key.isEmpty() && environment().hasSyncRule(key);
    // The client is looked up when the download starts, not when the actions are built, so a
    // failure shows as a message at that moment and doesn't disturb the app bar.
    auto download = [self] {
        std::shared_ptr<MediaServerClient> client;
        try {
            client = self->getMediaClientForMediaItem();
        } catch (...) {
            self->environment().showErrorSnackBar(displaySafeErrorText(std::current_exception()));
            return;
        }
        runDetached(self->environment().downloadPlaylist(client, self->m_playlist),
                    QStringLiteral("Failed to queue playlist download"));
    };
    // A playlist that has become empty keeps these actions as long as a rule exists, so the rule
    // stays within reach. Without entries or a rule they are turned off.
    actions.append(
            buildSyncRuleActions(m_playlist.name, hasRule, download, key, downloadable && (hasEntries || hasRule)));
    if (!isReadOnly()) {
        actions.append(
                {.id = QStringLiteral("delete"),
                 .icon = 0xE92E,
                 .label = texts().playlists()->delete_(),
                 .destructive = true,
                 .run = [self] { runDetached(self->deletePlaylist(), QStringLiteral("Failed to delete playlist")); }});
    }
    return actions;
}

} // namespace zorvan
