/*
 * Keeps the play queue on screen in step with the playback service and sends the user's edits back
 * to it. The service's changed signal drives the flow: the list state rebuilds its row model,
 * compares the new cursor with the last one it followed and, if it moved, may ask the view to
 * scroll. Taps, removals, drags and swipes call the service and leave the model alone; the rows
 * change on the next rebuild. The header holds no copy of the service's state and reads it on
 * demand. Reads and edits go ahead only while the service exists and is not disposed.
 */
#include "app/music/widgets/queue_sheet.h"

#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/music/services/music_playback_service.h"
#include "app/music/widgets/track_row.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QHash>
#include <QQmlProperty>
#include <QQuickWindow>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

// The close icon of the rounded icon font: the row's remove button.
constexpr int kRemoveIcon = 0xE5CD;

} // namespace

// A queue of A, B, A gives A#0, B#0, A#1. Swapping the two copies of A gives the same list again,
// so the model sees no change of rows.
QStringList queueRowKeys(const QList<MediaItem> &queue)
{
    QStringList keys;
    keys.reserve(queue.size());
    QHash<QString, int> seen;
    for (const MediaItem &track : queue) {
        const QString key = track.globalKey();
        // A key not seen before is inserted with a count of 0, so the first copy of a track ends
        // in #0.
        int &count = seen[key];
        keys.append(key + QLatin1Char('#') + QString::number(count));
        ++count;
    }
    return keys;
}

// ---- the rows

QueueListModel::QueueListModel(QObject *parent) : QAbstractListModel(parent) {}

QueueListModel::~QueueListModel() = default;

int QueueListModel::rowCount(const QModelIndex &parent) const
{
    // A valid parent is a row, and rows of a flat list have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant QueueListModel::data(const QModelIndex &index, int role) const
{
    // Turns away indexes that are out of range, belong to another model or have a parent, so the
    // lookups below stay within m_rows and m_keys.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    TrackRowState *row = m_rows.at(size_t(index.row()));
    switch (role) {
    case rowRole:
        return QVariant::fromValue(row);
    case rowKeyRole:
        return m_keys.at(index.row());
    case currentRole:
        return row->isCurrent();
    default:
        return {};
    }
}

QHash<int, QByteArray> QueueListModel::roleNames() const
{
    return {{rowRole, "row"}, {rowKeyRole, "rowKey"}, {currentRole, "current"}};
}

TrackRowState *QueueListModel::rowAt(int index) const
{
    return index >= 0 && size_t(index) < m_rows.size() ? m_rows.at(size_t(index)) : nullptr;
}

// Must run again for each row whenever the cursor or the queue's length changes, because the hooks
// capture index and current by value. With 3 rows and current 1, row 0 is dimmed, row 1 is current
// and row 2 is last. With current -1 no row is dimmed or current.
void QueueListModel::applyRow(TrackRowState &row, int index, int current, MusicPlaybackService *service) const
{
    const int last = int(m_rows.size()) - 1;
    row.setOptions({.isFirst = index == 0,
                    .isLast = index == last,
                    .showArtist = true,
                    .isCurrent = index == current,
                    .dimmed = index < current,
                    .showTrackNumber = false,
                    .showDownloadStatus = false,
                    .enableContextMenu = false,
                    .trailingIcon = kRemoveIcon});
    // The hooks can outlive the service, and the guarded pointer turns null when it is destroyed.
    QPointer<MusicPlaybackService> target(service);
    row.setHooks({.onTap =
                          [target, index, current] {
                              // Playing the entry that already plays does nothing.
                              if (target && !target->isDisposed() && index != current)
                                  runDetached(target->jumpTo(index),
                                              QStringLiteral("Music: jumping in the queue failed"));
                          },
                  .onTrailingPressed =
                          [target, index] {
                              if (target && !target->isDisposed())
                                  runDetached(target->removeAt(index),
                                              QStringLiteral("Music: removing from the queue failed"));
                          }});
}

void QueueListModel::rebuild(MusicPlaybackService *service)
{
    m_service = service;
    // A missing or disposed service counts as an empty queue with cursor -1, so a list that had
    // rows is reset to none.
    const bool live = service && !service->isDisposed();
    const QList<MediaItem> queue = live ? service->queue() : QList<MediaItem>();
    const int current = live ? service->currentIndex() : -1;
    const QStringList keys = queueRowKeys(queue);
    // Equal keys mean the same tracks in the same places, so the row objects and the delegates
    // showing them stay. Only options and hooks are refreshed.
    if (keys == m_keys) {
        for (size_t i = 0; i < m_rows.size(); ++i) {
            // applyRow updates the row's state at once, so it has to be read before and after. A
            // cursor going from 2 to 3 reports just rows 2 and 3.
            const bool wasCurrent = m_rows[i]->isCurrent();
            applyRow(*m_rows[i], int(i), current, service);
            if (wasCurrent != m_rows[i]->isCurrent())
                Q_EMIT dataChanged(index(int(i)), index(int(i)), {currentRole});
        }
        return;
    }
    // m_rows and m_keys have to change together inside the reset, since data() uses one index for
    // both. Old rows are deleted later because bindings may still hold them until the views have
    // handled the reset.
    beginResetModel();
    for (TrackRowState *row : m_rows)
        row->deleteLater();
    m_rows.clear();
    m_keys = keys;
    m_rows.reserve(size_t(queue.size()));
    for (const MediaItem &track : queue)
        m_rows.push_back(new TrackRowState(track, service, {}, {}, this));
    // A second pass is needed because applyRow finds the last row from the size of m_rows. In a
    // single loop each new row would take itself for the last one.
    for (size_t i = 0; i < m_rows.size(); ++i)
        applyRow(*m_rows[i], int(i), current, service);
    endResetModel();
}

// ---- the list

// The scroll position of the view's Flickable.
class QueueListState::FlickableScroll final : public ReorderScrollController
{
public:
    FlickableScroll(QueueListState &owner, QQuickItem *flickable) : m_owner(owner), m_flickable(flickable) {}
    bool hasPosition() const override { return m_flickable; }
    double offset() const override { return read("contentY"); }
    double viewportHeight() const override { return m_flickable ? m_flickable->height() : 0; }
    // Content shorter than the view cannot scroll, hence the floor of 0. Ten rows of 58 in a view
    // of 400 give 180.
    double maxScrollExtent() const override { return std::max(0.0, read("contentHeight") - viewportHeight()); }
    // The position is not written here: the view runs the animation when it gets the signal.
    void animateTo(double offset, int durationMs) override { Q_EMIT m_owner.scrollRequested(offset, durationMs); }

private:
    // Qt offers no public C++ class for Flickable, so its properties are read by name. Once the
    // item is gone they read as 0.
    double read(const char *name) const
    {
        return m_flickable ? QQmlProperty::read(m_flickable, QString::fromLatin1(name)).toDouble() : 0;
    }
    QueueListState &m_owner;
    QPointer<QQuickItem> m_flickable;
};

QueueListState::QueueListState(QQuickItem *parent)
    : QQuickItem(parent), m_rows(std::make_unique<QueueListModel>()), m_tvMode(PlatformDetector::isTV())
{}

QueueListState::~QueueListState()
{
    // The rows' model goes with the list; its views have gone first.
    m_rows->disconnect();
}

void QueueListState::setService(MusicPlaybackService *service)
{
    if (m_service == service)
        return;
    // The old service is let go first, or its notifications would go on rebuilding this list.
    QObject::disconnect(m_serviceConnection);
    m_service = service;
    if (service)
        m_serviceConnection = connect(service, &MusicPlaybackService::changed, this, [this] { rebuild(); });
    Q_EMIT serviceChanged();
    // Also runs for a null service, which empties the list.
    rebuild();
}

void QueueListState::setTvMode(bool tv)
{
    if (m_tvMode == tv)
        return;
    m_tvMode = tv;
    Q_EMIT optionsChanged();
}

// By now QML has set the initial properties, so autofocusCurrent can be relied on.
void QueueListState::componentComplete()
{
    QQuickItem::componentComplete();
    startAutofocus();
}

void QueueListState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // A list made before it was placed in a window starts once it is.
    if (change == ItemSceneChange && value.window && isComponentComplete())
        startAutofocus();
}

// The order matters. empty() counts the model's rows, so the model goes first; the cursor and
// opening offset are set before queueChanged, because bindings read them on that signal. Following
// comes last, when the view has heard of the new rows.
void QueueListState::rebuild()
{
    m_rows->rebuild(m_service);
    const bool live = m_service && !m_service->isDisposed();
    const int current = live && !empty() ? m_service->currentIndex() : -1;
    const int previous = m_lastFollowed;
    m_current = current;
    // The first build with rows opens with the current row at the top.
    if (!empty() && !m_initialOffset)
        m_initialOffset = std::max(0, current) * rowExtent;
    Q_EMIT queueChanged();
    if (!empty() && current != m_lastFollowed) {
        m_lastFollowed = current;
        // The first build comes from -1 and needs no scroll, as the opening offset already places
        // the row.
        if (previous >= 0 && current >= 0)
            followCurrent(previous, current);
    }
}

// Scrolls to the new current row if the list still stands near the previous one. With previous 2
// the expected offset is 116 and the tolerance 1.5 × 58 = 87: an offset of 180 is 64 away and is
// followed, one of 210 is 94 away and is left alone.
void QueueListState::followCurrent(int previous, int current)
{
    QPointer<QueueListState> self(this);
    auto follow = [self, previous, current] {
        if (!self)
            return;
        // Looked up when the callback runs, as the Flickable may have been replaced or detached
        // meanwhile. A controller set from outside wins.
        ReorderScrollController *scroll = self->m_scroll ? self->m_scroll : self->m_flickable.get();
        if (!scroll || !scroll->hasPosition())
            return;
        const double max = scroll->maxScrollExtent();
        // Clamped like the real list: near the end a row cannot reach the top, and the unclamped
        // offset would look like a scroll by the user.
        const double previousOffset = std::clamp(previous * rowExtent, 0.0, max);
        // Scrolled elsewhere by the user: leave the list where it is.
        if (std::abs(previousOffset - scroll->offset()) > 1.5 * rowExtent)
            return;
        scroll->animateTo(std::clamp(current * rowExtent, 0.0, max), followDurationMs);
    };
    // Waiting for the frame lets the view lay out the changed rows, so that contentHeight is up to
    // date. Without a scheduler the check runs at once.
    if (FrameScheduler *scheduler = frames()) {
        scheduler->addPostFrameCallback(std::move(follow));
        scheduler->scheduleFrame();
    } else {
        follow();
    }
}

// Runs at most once per list. The conditions are checked again at each stage, because the list can
// be hidden or destroyed, or the input mode can change, while it waits.
void QueueListState::startAutofocus()
{
    if (!m_autofocusCurrent || m_autofocusStarted)
        return;
    FrameScheduler *scheduler = frames();
    if (!scheduler)
        return;
    // Set only once a scheduler is found, so a call made without a window leaves the later call
    // from itemChange free to try again.
    m_autofocusStarted = true;
    QPointer<QueueListState> self(this);
    scheduler->addPostFrameCallback([self] {
        if (!self)
            return;
        // The next turn of the event loop, then one more frame in keyboard mode.
        QTimer::singleShot(0, self.data(), [self] {
            if (!self || !self->isVisible() || !self->keyboardMode())
                return;
            // Fetched anew, since the window may have changed since the first frame.
            FrameScheduler *frames = self->frames();
            if (!frames)
                return;
            frames->addPostFrameCallback([self] {
                if (self && self->isVisible() && self->m_current >= 0)
                    Q_EMIT self->focusCurrentRequested();
            });
            frames->scheduleFrame();
        });
    });
    scheduler->scheduleFrame();
}

// Without an override, a window or a focus manager the answer is false, so no focus is taken.
bool QueueListState::keyboardMode() const
{
    if (m_keyboardOverride)
        return *m_keyboardOverride;
    FocusManager *focus = window() ? FocusManager::of(*window()) : nullptr;
    return focus && focus->inputMode().isKeyboardMode();
}

// Null until the item is in a window that has a focus manager, unless a scheduler was set. Callers
// must handle null.
FrameScheduler *QueueListState::frames() const
{
    if (m_frames)
        return m_frames;
    FocusManager *focus = window() ? FocusManager::of(*window()) : nullptr;
    return focus ? &focus->frames() : nullptr;
}

// A drop on the row's own place makes no call. The model is not touched here.
void QueueListState::reorder(int from, int to)
{
    if (from == to || !m_service || m_service->isDisposed() || m_tvMode)
        return;
    m_service->reorder(from, to);
}

void QueueListState::swipedAway(int index)
{
    if (!m_service || m_service->isDisposed() || m_tvMode)
        return;
    runDetached(m_service->removeAt(index), QStringLiteral("Music: removing from the queue failed"));
}

void QueueListState::attachFlickable(QQuickItem *flickable)
{
    // Replaces the earlier adapter; null drops it, and following then stops unless a controller
    // was set.
    m_flickable = flickable ? std::make_unique<FlickableScroll>(*this, flickable) : nullptr;
}

// ---- the header

void MusicQueueSheetState::setService(MusicPlaybackService *service)
{
    if (m_service == service)
        return;
    QObject::disconnect(m_connection);
    m_service = service;
    // Forwards the service's signal as this object's own, the one notifier of its properties, so
    // each notification makes QML read them again.
    if (service)
        m_connection = connect(service, &MusicPlaybackService::changed, this, &MusicQueueSheetState::changed);
    Q_EMIT changed();
}

int MusicQueueSheetState::trackCount() const
{
    return m_service && !m_service->isDisposed() ? int(m_service->queue().size()) : 0;
}

bool MusicQueueSheetState::shuffled() const
{
    return m_service && !m_service->isDisposed() && m_service->shuffled();
}

MusicRepeatMode MusicQueueSheetState::repeatMode() const
{
    return m_service && !m_service->isDisposed() ? m_service->repeatMode() : MusicRepeatMode::off;
}

int MusicQueueSheetState::repeatIcon() const
{
    // Without a default case the compiler can warn when a mode is added. Off leaves the switch for
    // the plain icon below.
    switch (repeatMode()) {
    case MusicRepeatMode::off:
        break;
    case MusicRepeatMode::all:
        return 0xE9D6;
    case MusicRepeatMode::one:
        return 0xE041;
    }
    return 0xE040;
}

void MusicQueueSheetState::toggleShuffle()
{
    if (m_service && !m_service->isDisposed())
        m_service->toggleShuffle();
}

void MusicQueueSheetState::cycleRepeat()
{
    // The next mode is worked out from the service's present one, so a change made elsewhere is
    // taken into account.
    if (m_service && !m_service->isDisposed())
        m_service->setRepeatMode(nextRepeatMode(m_service->repeatMode()));
}

void MusicQueueSheetState::clearUpcoming()
{
    if (m_service && !m_service->isDisposed())
        m_service->clearUpcoming();
}

// With either pointer null it completes at once and opens nothing. Neither pointer is used here
// after the co_await.
QCoro::Task<void> showQueueSheet(QQuickItem *context, MusicPlaybackService *service)
{
    if (!context || !service)
        co_return;
    // The key must match the name of the page's property that takes the service.
    QVariantMap properties{{QStringLiteral("service"), QVariant::fromValue(service)}};
    const QUrl page(QStringLiteral("qrc:/Zorvan/music/widgets/MusicQueueSheet.qml"));
    const AdaptiveSheetOptions options{.showDragHandle = true};
    co_await OverlaySheetController::showAdaptivePage(context, page, std::move(properties), options);
}

} // namespace zorvan
