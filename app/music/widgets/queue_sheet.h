#pragma once

#include "app/focus/dpad_reorder_list.h"
#include "app/media/items/media_item.h"
#include "app/music/models/music_repeat_mode.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QMetaObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <vector>

namespace zorvan {

class FrameScheduler;
class MusicPlaybackService;
class TrackRowState;

// The keys of the queue's rows: the track's global key, "#", and how many
// earlier rows hold the same track, so duplicates get distinct keys.
QStringList queueRowKeys(const QList<MediaItem> &queue);

// The queue's rows in play order, one TrackRowState each (role `row`), keyed
// by queueRowKeys (role `rowKey`). A notification that keeps the keys updates
// the rows in place (dataChanged); one that changes them resets the model.
class QueueListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by QueueListState")

public:
    enum Role { rowRole = Qt::UserRole + 1, rowKeyRole, currentRole };

    explicit QueueListModel(QObject *parent = nullptr);
    ~QueueListModel() override;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    // Reads the service's queue and cursor.
    void rebuild(MusicPlaybackService *service);
    const QStringList &keys() const { return m_keys; }
    TrackRowState *rowAt(int index) const;

private:
    void applyRow(TrackRowState &row, int index, int current, MusicPlaybackService *service) const;

    QStringList m_keys;
    // Children of the model; a reset lets the old ones go after the views did.
    std::vector<TrackRowState *> m_rows;
    QPointer<MusicPlaybackService> m_service;
};

// The rows of the queue (QueueList.qml): rebuilt on every service
// notification, opened with the current row at the top (offset currentIndex ×
// 58), following the current track by one animated scroll unless the user
// scrolled more than 1.5 rows away from it. With `autofocusCurrent` the
// current row takes the focus once the list is up, in keyboard mode only. In
// TV mode rows cannot be dragged or swiped. UI thread only.
class QueueListState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/music/services/music_playback_service.h")
    Q_PROPERTY(zorvan::MusicPlaybackService *service READ service WRITE setService NOTIFY serviceChanged)
    Q_PROPERTY(bool autofocusCurrent MEMBER m_autofocusCurrent NOTIFY optionsChanged)
    Q_PROPERTY(bool tvMode READ tvMode WRITE setTvMode NOTIFY optionsChanged)
    Q_PROPERTY(bool editable READ editable NOTIFY optionsChanged)
    Q_PROPERTY(zorvan::QueueListModel *rows READ rows CONSTANT)
    Q_PROPERTY(bool empty READ empty NOTIFY queueChanged)
    Q_PROPERTY(int currentIndex READ currentIndex NOTIFY queueChanged)
    Q_PROPERTY(double initialOffset READ initialOffset NOTIFY queueChanged)

public:
    static constexpr double rowHeight = 56;
    static constexpr double rowGap = 2;
    static constexpr double rowExtent = rowHeight + rowGap;
    static constexpr int followDurationMs = 250;

    explicit QueueListState(QQuickItem *parent = nullptr);
    ~QueueListState() override;

    MusicPlaybackService *service() const { return m_service; }
    void setService(MusicPlaybackService *service);
    bool tvMode() const { return m_tvMode; }
    void setTvMode(bool tv);
    bool editable() const { return !m_tvMode; }
    QueueListModel *rows() const { return m_rows.get(); }
    bool empty() const { return m_rows->rowCount() == 0; }
    int currentIndex() const { return m_current; }
    // Fixed when the first build with rows makes the scroll position.
    double initialOffset() const { return m_initialOffset.value_or(0); }
    bool hasScrollPosition() const { return m_initialOffset.has_value(); }

    // Tests and the view give the scroll position and the frames.
    void setScrollController(ReorderScrollController *scroll) { m_scroll = scroll; }
    void setFrameScheduler(FrameScheduler *frames) { m_frames = frames; }
    // For tests: the input mode the autofocus reads (the window's otherwise).
    void setKeyboardModeOverride(std::optional<bool> keyboard) { m_keyboardOverride = keyboard; }

    // A drag ended: the row at `from` was dropped at `to`.
    Q_INVOKABLE void reorder(int from, int to);
    // A swipe from end to start finished on the row at `index`.
    Q_INVOKABLE void swipedAway(int index);
    // The view's scroll view (a Flickable) is attached or gone.
    Q_INVOKABLE void attachFlickable(QQuickItem *flickable);

Q_SIGNALS:
    void serviceChanged();
    void optionsChanged();
    void queueChanged();
    // The view animates its offset to `offset` over `durationMs`.
    void scrollRequested(double offset, int durationMs);
    // The view gives the focus to the current row.
    void focusCurrentRequested();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    class FlickableScroll;

    void rebuild();
    void followCurrent(int previous, int current);
    void startAutofocus();
    bool keyboardMode() const;
    FrameScheduler *frames() const;

    QPointer<MusicPlaybackService> m_service;
    QMetaObject::Connection m_serviceConnection;
    std::unique_ptr<QueueListModel> m_rows;
    std::unique_ptr<FlickableScroll> m_flickable;
    ReorderScrollController *m_scroll = nullptr;
    FrameScheduler *m_frames = nullptr;
    std::optional<bool> m_keyboardOverride;
    std::optional<double> m_initialOffset;
    int m_current = -1;
    int m_lastFollowed = -1;
    bool m_autofocusCurrent = false;
    bool m_autofocusStarted = false;
    bool m_tvMode = false;
};

// The queue sheet's header (MusicQueueSheet.qml): the track count, and the
// shuffle, repeat and clear-queue actions over the service.
class MusicQueueSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/music/services/music_playback_service.h")
    Q_PROPERTY(zorvan::MusicPlaybackService *service READ service WRITE setService NOTIFY changed)
    Q_PROPERTY(int trackCount READ trackCount NOTIFY changed)
    Q_PROPERTY(bool shuffled READ shuffled NOTIFY changed)
    // A MusicRepeatMode: 0 off, 1 all, 2 one.
    Q_PROPERTY(int repeatMode READ repeatModeValue NOTIFY changed)
    Q_PROPERTY(int repeatIcon READ repeatIcon NOTIFY changed)

public:
    using QObject::QObject;

    MusicPlaybackService *service() const { return m_service; }
    void setService(MusicPlaybackService *service);
    int trackCount() const;
    bool shuffled() const;
    MusicRepeatMode repeatMode() const;
    int repeatModeValue() const { return int(repeatMode()); }
    // repeat, repeat-on and repeat-one of the rounded icon font.
    int repeatIcon() const;

    Q_INVOKABLE void toggleShuffle();
    // Sets the next mode of the cycle off → all → one → off.
    Q_INVOKABLE void cycleRepeat();
    // Clears everything after the current track.
    Q_INVOKABLE void clearUpcoming();

Q_SIGNALS:
    void changed();

private:
    QPointer<MusicPlaybackService> m_service;
    QMetaObject::Connection m_connection;
};

// Opens the queue sheet over `context` through the nearest sheet host (with a
// drag handle); completes when it closes.
QCoro::Task<void> showQueueSheet(QQuickItem *context, MusicPlaybackService *service);

} // namespace zorvan
