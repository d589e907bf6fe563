#pragma once

#include "app/keys/key_event.h"
#include "app/screens/lists/base_media_list_detail_screen.h"
#include "app/screens/playlist/playlist_item_card.h"
#include "app/utils/async/continuation_pagination.h"

#include <QAbstractListModel>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

struct KeyPressGuards;
class PlaylistDetailScreenState;

// The rows of an editable playlist for its ListView: one card state per
// entry (role "card"), keyed by the entry ("p:"/"j:" and its entry id, else
// its id; role "rowKey"). Moves and removals are model moves and removals,
// so a drag keeps its delegate.
class PlaylistRowModel : public QAbstractListModel
{
    Q_OBJECT
public:
    enum Role { cardRole = Qt::UserRole + 1, rowKeyRole };
    explicit PlaylistRowModel(PlaylistDetailScreenState &state);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    friend class PlaylistDetailScreenState;
    PlaylistDetailScreenState &m_state;
};

// The key that follows a playlist row while it moves.
QString playlistRowKey(const MediaItem &entry);

// Where the rows' list scrolls to bring row `row` into view (rows 114 high),
// given the scroll offset, the viewport's height and the largest offset:
// a quarter of the viewport above the row, within 0..maxOffset; -1 while
// the row already shows whole.
double playlistRowScrollTarget(int row, double offset, double viewport, double maxOffset);

// The page of one server playlist: the first 200 entries, then the rest in
// pages of 200 behind it until the whole playlist is held. A smart playlist
// shows the card grid and cannot be changed here; any other is an editable
// list (once every page is loaded): a row dragged by its handle or carried in
// the D-pad move mode, an entry removed, each change shown at once and then
// sent, a refusal putting the order back and an error reloading, one change
// at a time. Audio playlists play through the music player. It closes with
// true after deleting the playlist. PlaylistDetailScreen.qml draws it.
// UI thread only.
class PlaylistDetailScreenState : public BaseMediaListDetailScreen
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("pushed by the item navigation")
    Q_PROPERTY(bool isSmart READ isReadOnly CONSTANT)
    Q_PROPERTY(bool isAudio READ isAudioPlaylist CONSTANT)
    Q_PROPERTY(QString smartLabel READ smartLabel CONSTANT)
    // Both follow every build of the page.
    Q_PROPERTY(bool canMutate READ canMutatePlaylist NOTIFY canMutateChanged)
    // None, Loading or Error under the entries.
    Q_PROPERTY(zorvan::ListPageRowModel::RowState continuationRow READ continuationRow NOTIFY continuationChanged)
    Q_PROPERTY(QString continuationError READ continuationError NOTIFY continuationChanged)
    Q_PROPERTY(QString retryLabel READ retryLabel CONSTANT)
    Q_PROPERTY(QAbstractItemModel *rows READ rows CONSTANT)
    Q_PROPERTY(int focusRevision READ focusRevision NOTIFY focusRevisionChanged)
    Q_PROPERTY(QQuickItem *listFocusAnchor READ listFocusAnchor CONSTANT)
    Q_PROPERTY(QQuickItem *retryFocusAnchor READ retryFocusAnchor CONSTANT)

public:
    static constexpr int pageSize = 200;
    static constexpr double rowHeight = 114;

    PlaylistDetailScreenState(DetailPageEnvironment &environment, MediaPlaylist playlist, QObject *parent = nullptr);
    ~PlaylistDetailScreenState() override;

    void unmount() override;
    const MediaPlaylist &playlist() const { return m_playlist; }

    ListPageSubject subject() const override { return m_playlist; }
    QString title() const override { return m_playlist.name; }
    QString emptyMessage() const override;
    int emptyIcon() const override { return 0xE05F; }
    QCoro::Task<void> loadItems() override;
    std::optional<CardShape> cardShape() const override;

    bool isAudioPlaylist() const { return m_playlist.mediaType == QLatin1String("audio"); }
    bool isReadOnly() const { return m_playlist.smart; }
    bool isPlaylistFullyLoaded() const;
    bool canEditPlaylist() const { return !isReadOnly() && isPlaylistFullyLoaded(); }
    bool canMutatePlaylist() const { return canEditPlaylist() && !m_mutationInFlight; }
    bool mutationInFlight() const { return m_mutationInFlight; }
    QString smartLabel() const;
    ListPageRowModel::RowState continuationRow() const;
    QString continuationError() const;
    QString retryLabel() const;
    const ContinuationPaginationCoordinator<MediaItem> &continuation() const { return *m_continuation; }

    int focusedRow() const { return m_focusedRow; }
    int focusedColumn() const { return m_focusedColumn; }
    std::optional<int> movingRow() const { return m_movingRow; }
    int focusRevision() const { return m_focusRevision; }
    QAbstractItemModel *rows() { return &m_rowModel; }
    PlaylistItemCardState *rowCard(int index) const;
    QQuickItem *listFocusAnchor();
    QQuickItem *retryFocusAnchor();

    // The list focus node's keys.
    KeyResult handleListKeyEvent(const AppKeyEvent &event);
    // A pointer drag ended: the row went from `oldIndex` to `newIndex`.
    Q_INVOKABLE void onReorder(int oldIndex, int newIndex);
    Q_INVOKABLE void removeItem(int index);
    Q_INVOKABLE void playFromItem(int index);
    Q_INVOKABLE void retryContinuation();
    // The list focus node gained or lost the focus.
    Q_INVOKABLE void listFocusChanged(bool hasFocus);
    Q_INVOKABLE double rowScrollTarget(int row, double offset, double viewport, double maxOffset) const
    {
        return playlistRowScrollTarget(row, offset, viewport, maxOffset);
    }
    // Ends move mode without a change; true when a move was in progress.
    bool cancelMoveMode();
    void navigateToGrid() override;

    // The key road for Back (the window's, or none in tests).
    void setKeyPressGuards(KeyPressGuards *guards) { m_guards = guards; }

Q_SIGNALS:
    void canMutateChanged();
    void continuationChanged();
    void focusRevisionChanged();
    // The view scrolls its list so that the focused row is in view.
    void ensureRowVisibleRequested(int row);

protected:
    QList<DetailAppBarAction> getAppBarActions() const override;
    bool hasItems() const override { return !items().isEmpty(); }
    bool handlePageBack() override;

private:
    friend class PlaylistRowModel;
    QCoro::Task<ContinuationPage<MediaItem>> fetchContinuationPage(int offset);
    void applyContinuationPage(const ContinuationPage<MediaItem> &page);
    void handleContinuationStateChanged();
    void autoFocusAfterLoad();
    void playAudio(bool shuffle, std::optional<MediaItem> startTrack);
    QCoro::Task<void> deletePlaylist();
    QCoro::Task<void> persistMoveToServer(std::optional<MediaItem> previous, MediaItem item, int newIndex, int oldIndex,
                                          QList<MediaItem> previousOrder);
    QCoro::Task<void> removeAt(int index);
    void restorePlaylistOrder(const QList<MediaItem> &previousOrder, int index);
    std::optional<MediaItem> afterItemForIndex(int index) const;
    void notifyFocusChanged();
    void ensureFocusedVisible();
    void moveEntry(int from, int to);
    void commitMove();

    // The rows follow the list: rebuilt wholesale, or moved and removed one at a time.
    void resetRows(QList<MediaItem> entries);
    void appendRows(const QList<MediaItem> &entries);
    void refreshRowInputs();
    void refreshFocusRecords();
    PlaylistItemCardState::FocusRecord focusRecordFor(int row, bool listShowsFocus) const;
    // Sets the row's record and remembers the row when it is not a plain one.
    void applyFocusRecord(int row, bool listShowsFocus);
    PlaylistItemCardState::Inputs inputsFor(int row);
    void retireCards(const QList<PlaylistItemCardState *> &cards);

    MediaPlaylist m_playlist;
    std::unique_ptr<ContinuationPaginationCoordinator<MediaItem>> m_continuation;
    PlaylistRowModel m_rowModel;
    QList<PlaylistItemCardState *> m_rows;
    // The rows whose focus record is not a plain row's.
    std::vector<QPointer<PlaylistItemCardState>> m_markedRows;
    std::unique_ptr<QQuickItem> m_listAnchor;
    std::unique_ptr<QQuickItem> m_retryAnchor;
    KeyPressGuards *m_guards = nullptr;
    int m_focusedRow = 0;
    int m_focusedColumn = 0;
    int m_focusRevision = 0;
    std::optional<int> m_movingRow;
    std::optional<int> m_moveOrigin;
    std::optional<QList<MediaItem>> m_orderSnapshot;
    bool m_mutationInFlight = false;
    // Entries removed on the server since the last load still count as held.
    int m_removedSinceLoad = 0;
};

} // namespace zorvan
