/*
 * Turns playback, route, sheet and layout inputs into what the mini player's card shows, where it
 * sits and how much height it takes. Setters and source signals end in refresh(), which compares a
 * snapshot of the results with the last one, notifies on a difference and then arranges the height
 * report to the inset controller. Track changes pass through followService() first, since it owns
 * the last track and the dismissed flag. The second class feeds the card's progress and play
 * button straight from the service and forwards the transport commands to it.
 */
#include "app/music/widgets/music_mini_player_overlay.h"

#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/music/widgets/mini_player_inset_controller.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

MiniPlayerPlacement miniPlayerPlacement(bool wide, double navBarInset, bool navBarSuspended, double safeAreaBottom)
{
    if (wide)
        return {.left = 0, .right = 16, .bottom = 16, .width = MusicMiniPlayerOverlayState::wideCardWidth};
    // A bar of 56 gives a bottom of 68; with the bar suspended and a safe area of 20 it is 32. The
    // negated test below also sends a NaN inset to the safe area.
    double inset = navBarSuspended ? 0 : navBarInset;
    if (!(inset > 0))
        inset = safeAreaBottom;
    return {.left = 12, .right = 12, .bottom = 12 + inset, .width = 0};
}

double miniPlayerReportedHeight(bool visible, bool wide)
{
    // The bottom inset is not part of this: a visible narrow card reports 88 whatever the bar's
    // height, a wide one 96.
    return visible ? MusicMiniPlayerOverlayState::cardHeight + (wide ? 32 : 24) : 0;
}

MusicMiniPlayerOverlayState::MusicMiniPlayerOverlayState(QQuickItem *parent)
    : QQuickItem(parent), m_tvMode(PlatformDetector::isTV())
{}

MusicMiniPlayerOverlayState::~MusicMiniPlayerOverlayState() = default;

void MusicMiniPlayerOverlayState::setService(MusicPlaybackService *service)
{
    if (m_service == service)
        return;
    // The old service must be cut off first, or its changes would go on driving this overlay.
    // Disconnecting a default-constructed connection does nothing, so the first call needs no
    // special case.
    QObject::disconnect(m_serviceConnection);
    m_service = service;
    if (service)
        m_serviceConnection = connect(service, &MusicPlaybackService::changed, this, [this] { followService(); });
    Q_EMIT inputsChanged();
    // Picks up a track that is already current, without waiting for the next change signal.
    followService();
}

void MusicMiniPlayerOverlayState::setInsetController(MiniPlayerInsetController *controller)
{
    if (m_inset == controller)
        return;
    QObject::disconnect(m_insetConnection);
    m_inset = controller;
    // Follows the bar's signal but not overlayHeightChanged: this class writes that height itself
    // and would be answering its own reports.
    if (controller)
        m_insetConnection = connect(controller, &MiniPlayerInsetController::navBarChanged, this, [this] { refresh(); });
    Q_EMIT inputsChanged();
    refresh();
}

void MusicMiniPlayerOverlayState::setRouteObserver(MusicUiRouteObserver *observer)
{
    if (m_observer == observer)
        return;
    QObject::disconnect(m_observerConnection);
    m_observer = observer;
    if (observer)
        m_observerConnection =
                connect(observer, &MusicUiRouteObserver::suppressMiniPlayerChanged, this, [this] { refresh(); });
    Q_EMIT inputsChanged();
    refresh();
}

void MusicMiniPlayerOverlayState::setOpenSheetCount(OpenSheetCount *count)
{
    if (m_sheets == count)
        return;
    QObject::disconnect(m_sheetsConnection);
    m_sheets = count;
    if (count)
        m_sheetsConnection = connect(count, &OpenSheetCount::valueChanged, this, [this] { refresh(); });
    Q_EMIT inputsChanged();
    refresh();
}

void MusicMiniPlayerOverlayState::setTvMode(bool tv)
{
    if (m_tvMode == tv)
        return;
    m_tvMode = tv;
    Q_EMIT inputsChanged();
    refresh();
}

void MusicMiniPlayerOverlayState::setWide(bool wide)
{
    if (m_wide == wide)
        return;
    m_wide = wide;
    Q_EMIT inputsChanged();
    refresh();
}

void MusicMiniPlayerOverlayState::setSafeAreaBottom(double padding)
{
    if (qFuzzyCompare(m_safeAreaBottom + 1, padding + 1))
        return;
    m_safeAreaBottom = padding;
    Q_EMIT inputsChanged();
    refresh();
}

bool MusicMiniPlayerOverlayState::cardVisible() const
{
    // m_lastTrack outlives the end of playback, so it cannot tell whether something is current;
    // m_hasCurrent does.
    if (m_tvMode || !m_lastTrack || !m_hasCurrent || m_dismissed)
        return false;
    return !(m_observer && m_observer->suppressMiniPlayer());
}

bool MusicMiniPlayerOverlayState::shown() const
{
    // reportedHeight() builds on cardVisible(), not on this, so opening a sheet hides the card
    // while the reported height stays.
    return cardVisible() && !(m_sheets && m_sheets->value() > 0);
}

MiniPlayerPlacement MusicMiniPlayerOverlayState::placement() const
{
    return miniPlayerPlacement(m_wide, m_inset ? m_inset->navBarInset() : 0,
                               m_inset ? m_inset->navBarSuspended() : false, m_safeAreaBottom);
}

QString MusicMiniPlayerOverlayState::title() const
{
    return m_lastTrack ? m_lastTrack->title().value_or(QString()) : QString();
}

QString MusicMiniPlayerOverlayState::artist() const
{
    return m_lastTrack ? m_lastTrack->trackArtistTitle().value_or(QString()) : QString();
}

QString MusicMiniPlayerOverlayState::thumbPath() const
{
    return m_lastTrack ? m_lastTrack->thumbPath().value_or(QString()) : QString();
}

QString MusicMiniPlayerOverlayState::serverId() const
{
    return m_lastTrack ? m_lastTrack->serverId().value_or(QString()) : QString();
}

void MusicMiniPlayerOverlayState::dismiss()
{
    // A second swipe during the stop ends here and does not send another stop. The flag holds
    // until followService() sees no current track or a different one.
    if (m_dismissed)
        return;
    m_dismissed = true;
    refresh();
    if (m_service && !m_service->isDisposed())
        runDetached(m_service->stop(), QStringLiteral("Music: stopping from the mini player failed"));
}

void MusicMiniPlayerOverlayState::followService()
{
    // Points at the service's own optional to avoid copying the item; null stands for no service
    // or a disposed one, which is then treated like no current track.
    const std::optional<MediaItem> *current =
            m_service && !m_service->isDisposed() ? &m_service->currentTrack() : nullptr;
    const bool hasCurrent = current && current->has_value();
    const QString key = hasCurrent ? (*current)->globalKey() : QString();
    // The overlay rebuilds only when the current track changes.
    if (hasCurrent == m_hasCurrent && key == m_currentKey && (!hasCurrent || m_lastTrack))
        return;
    // Must run before m_lastTrack is replaced, as it compares with the old track. If track A was
    // dismissed and B starts, the card returns; a further change signal for A leaves it dismissed.
    if (!hasCurrent || (m_lastTrack && m_lastTrack->globalKey() != key))
        m_dismissed = false;
    m_hasCurrent = hasCurrent;
    m_currentKey = key;
    if (hasCurrent) {
        // Without a current track the old one is kept, so title, artist and artwork stay readable
        // after playback ends.
        m_lastTrack = **current;
        Q_EMIT trackChanged();
    }
    refresh();
}

void MusicMiniPlayerOverlayState::refresh()
{
    const Snapshot snapshot{
            .visible = cardVisible(), .shown = shown(), .height = reportedHeight(), .placement = placement()};
    if (!(snapshot == m_snapshot)) {
        m_snapshot = snapshot;
        Q_EMIT presentationChanged();
    }
    // Runs even when the snapshot is unchanged, because a newly set controller may still hold
    // another height.
    scheduleHeightReport();
}

void MusicMiniPlayerOverlayState::scheduleHeightReport()
{
    // Nothing is reported in TV mode or before the first track of the profile.
    if (m_tvMode || !m_lastTrack || !m_inset || m_reportPending)
        return;
    // Compares with what the controller holds, so a height that already matches costs no frame.
    if (qFuzzyCompare(m_inset->overlayHeight() + 1, reportedHeight() + 1))
        return;
    FrameScheduler *scheduler = frames();
    // With no scheduler to wait for, for example before the item has a window, the height is
    // written at once.
    if (!scheduler) {
        m_inset->setOverlayHeight(reportedHeight());
        return;
    }
    // Several changes before the callback share one report. The callback reads the height afresh,
    // so a card shown and hidden again in between reports 0.
    m_reportPending = true;
    // The overlay can be destroyed before the frame ends; the guarded pointer turns the callback
    // into a no-op then.
    QPointer<MusicMiniPlayerOverlayState> self(this);
    scheduler->addPostFrameCallback([self] {
        if (!self)
            return;
        // Cleared before the write, so that a change set off by the new height can schedule its
        // own report.
        self->m_reportPending = false;
        if (self->m_inset && !self->m_tvMode)
            self->m_inset->setOverlayHeight(self->reportedHeight());
    });
    scheduler->scheduleFrame();
}

FrameScheduler *MusicMiniPlayerOverlayState::frames() const
{
    // A scheduler set from outside wins over the window's, and window() is null while the item is
    // in no scene.
    if (m_frames)
        return m_frames;
    FocusManager *focus = window() ? FocusManager::of(*window()) : nullptr;
    return focus ? &focus->frames() : nullptr;
}

// ---- the card

void MiniPlayerCardState::setService(MusicPlaybackService *service)
{
    if (m_service == service)
        return;
    // Cancelled before m_service changes; otherwise positions of the old service would be divided
    // by the new one's duration.
    m_positions.cancel();
    QObject::disconnect(m_changed);
    m_service = service;
    if (service) {
        m_positions = service->positionStream().listen([this](const PlayerDuration &position) { update(position); });
        m_changed = connect(service, &MusicPlaybackService::changed, this, [this] {
            refreshPlaying();
            // The duration can change without a position event, so the fraction is worked out
            // again here.
            if (m_service)
                update(m_service->position());
        });
    }
    Q_EMIT serviceChanged();
    refreshPlaying();
    update(service ? service->position() : PlayerDuration{0});
}

double MiniPlayerCardState::progressFraction(PlayerDuration position, std::optional<PlayerDuration> duration)
{
    // Keeps an unknown, zero or negative duration out of the division. Otherwise 30 s of 120 s
    // gives 0.25, and 125 s of 120 s is clamped to 1.
    if (!duration || duration->count() <= 0)
        return 0;
    return std::clamp(double(position.count()) / double(duration->count()), 0.0, 1.0);
}

void MiniPlayerCardState::update(PlayerDuration position)
{
    const double fraction =
            m_service && !m_service->isDisposed() ? progressFraction(position, m_service->duration()) : 0;
    if (fraction == m_progress)
        return;
    m_progress = fraction;
    Q_EMIT progressChanged();
}

void MiniPlayerCardState::refreshPlaying()
{
    // A missing or disposed service reads as not playing, so the button falls back by itself.
    const bool playing = m_service && !m_service->isDisposed() && m_service->isPlaying();
    if (playing == m_playing)
        return;
    m_playing = playing;
    Q_EMIT playingChanged();
}

// Leaves m_playing alone: the button changes when the service emits changed and refreshPlaying()
// reads the new state, so a failed command does not show a wrong one.
void MiniPlayerCardState::togglePlayPause()
{
    if (m_service && !m_service->isDisposed())
        runDetached(m_service->togglePlayPause(), QStringLiteral("Music: play/pause from the mini player failed"));
}

void MiniPlayerCardState::next()
{
    if (m_service && !m_service->isDisposed())
        runDetached(m_service->next(), QStringLiteral("Music: next from the mini player failed"));
}

void MiniPlayerCardState::previous()
{
    if (m_service && !m_service->isDisposed())
        runDetached(m_service->previous(), QStringLiteral("Music: previous from the mini player failed"));
}

} // namespace zorvan
