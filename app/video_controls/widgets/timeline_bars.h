#pragma once

#include "app/media/items/media_chapter.h"
#include "app/media/playback/live_tv_support.h"
#include "app/mpv/player_types.h"
#include "app/services/playback/scrub_frames.h"
#include "app/utils/base_notifier.h"
#include "app/utils/notify_sections.h"
#include "app/video_controls/widgets/timeline_slider.h"
#include "app/video_controls/widgets/timeline_tracks.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

namespace zorvan {

class Player;
namespace i18n {
class Translations;
}

// The time of the on-demand bar: 0 below zero, the duration beyond a known one.
PlayerDuration clampTimelineDuration(PlayerDuration value, PlayerDuration duration);

// The bottom bar of on-demand playback (VideoTimelineBar.qml): it follows the
// player's position, duration, buffered ranges and rate, shows a pending
// keyboard target instead of the position while one is given, feeds the
// slider and its track, and labels the elapsed and the remaining time (the
// latter with the end clock time when asked). Keeps no state of its own
// beyond its inputs. UI thread only.
class VideoTimelineBarState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::TimelineSliderState *slider READ slider WRITE setSlider NOTIFY sliderChanged)
    Q_PROPERTY(zorvan::BufferRangeTrack *track READ track WRITE setTrack NOTIFY trackChanged)
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(bool use24Hour READ use24Hour WRITE setUse24Hour NOTIFY use24HourChanged)
    Q_PROPERTY(bool showFinishTime READ showFinishTime WRITE setShowFinishTime NOTIFY showFinishTimeChanged)
    // Both labels follow every rebuild: each player event, each input they read.
    Q_PROPERTY(QString elapsedLabel READ elapsedLabel NOTIFY labelsChanged)
    Q_PROPERTY(QString remainingLabel READ remainingLabel NOTIFY labelsChanged)

public:
    explicit VideoTimelineBarState(QQuickItem *parent = nullptr);
    ~VideoTimelineBarState() override;

    TimelineSliderState *slider() const { return m_slider; }
    void setSlider(TimelineSliderState *slider);
    BufferRangeTrack *track() const { return m_track; }
    void setTrack(BufferRangeTrack *track);
    QObject *texts() const;
    void setTexts(QObject *texts);
    bool use24Hour() const { return m_use24Hour; }
    void setUse24Hour(bool value);
    bool showFinishTime() const { return m_showFinishTime; }
    void setShowFinishTime(bool value);

    void setPlayer(Player *player);
    void setChapters(QList<MediaChapter> chapters, bool loaded, bool showMarkers);
    void setThumbnailLookup(ScrubFrameLookup lookup);
    // A pending seek target shown instead of the position; none: the position.
    void setPendingPosition(std::optional<PlayerDuration> pending);

    PlayerDuration shownPosition() const;
    PlayerDuration duration() const;
    QString elapsedLabel() const;
    QString remainingLabel() const;

Q_SIGNALS:
    void sliderChanged();
    void trackChanged();
    void textsChanged();
    void use24HourChanged();
    void showFinishTimeChanged();
    void labelsChanged();

private:
    // Hands the position, duration, buffered ranges and chapters to the slider and its track.
    void push();
    // push(), then the labels' signal.
    void rebuild();

    QPointer<TimelineSliderState> m_slider;
    QPointer<BufferRangeTrack> m_track;
    QPointer<i18n::Translations> m_texts;
    bool m_use24Hour = false;
    bool m_showFinishTime = false;
    Player *m_player = nullptr;
    QList<MediaChapter> m_chapters;
    bool m_chaptersLoaded = false;
    bool m_showChapterMarkers = true;
    ScrubFrameLookup m_lookup;
    std::optional<PlayerDuration> m_pending;
    NotifierSubscription m_position;
    NotifierSubscription m_duration;
    NotifierSubscription m_ranges;
    NotifierSubscription m_rate;
};

// The timeline of live TV with a time-shift window (LiveTimelineBar.qml): the
// player's position as a wall-clock second, the window as a red bar with its
// handle, a drag that moves only the handle and the label and seeks once, at
// release (liveSeekRequested), and the accessible ten-second steps. A window
// whose end is not after its start is empty: fraction 1, every second its
// start. UI thread only.
class LiveTimelineBarState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QObject *texts READ texts WRITE setTexts NOTIFY textsChanged)
    Q_PROPERTY(bool use24Hour READ use24Hour WRITE setUse24Hour NOTIFY use24HourChanged)
    Q_PROPERTY(bool canSeek READ canSeek WRITE setCanSeek NOTIFY canSeekChanged)
    // The width of the painted bar, which drags are measured against; unset: the item's.
    Q_PROPERTY(double barWidth READ barWidth WRITE setBarWidth NOTIFY barWidthChanged)
    Q_PROPERTY(double fraction READ fraction NOTIFY shownTimeChanged)
    Q_PROPERTY(QString clockLabel READ clockLabel NOTIFY shownTimeChanged)
    Q_PROPERTY(bool seekable READ seekable NOTIFY stepsChanged)
    Q_PROPERTY(bool canIncrease READ canIncrease NOTIFY stepsChanged)
    Q_PROPERTY(bool canDecrease READ canDecrease NOTIFY stepsChanged)
    Q_PROPERTY(QString accessibleValue READ accessibleValue NOTIFY accessibleValuesChanged)
    Q_PROPERTY(QString accessibleIncreasedValue READ accessibleIncreasedValue NOTIFY accessibleValuesChanged)
    Q_PROPERTY(QString accessibleDecreasedValue READ accessibleDecreasedValue NOTIFY accessibleValuesChanged)

public:
    static constexpr qint64 accessibleStepSeconds = 10;

    explicit LiveTimelineBarState(QQuickItem *parent = nullptr);
    ~LiveTimelineBarState() override;

    QObject *texts() const;
    void setTexts(QObject *texts);
    bool use24Hour() const { return m_use24Hour; }
    void setUse24Hour(bool value);
    bool canSeek() const { return m_canSeek; }
    void setCanSeek(bool value);
    double barWidth() const { return m_barWidth >= 0 ? m_barWidth : width(); }
    void setBarWidth(double value);

    void setPlayer(Player *player);
    void setCaptureBuffer(CaptureBuffer buffer);
    void setStreamStartEpoch(double epoch);
    void setAtLiveEdge(bool atLiveEdge);
    // Whether a release or a step may seek (the host has a live seek).
    void setHasSeek(bool hasSeek);

    qint64 rangeStart() const;
    qint64 rangeEnd() const;
    bool hasSeekableRange() const { return rangeStart() < rangeEnd(); }
    qint64 currentEpoch(PlayerDuration position) const;
    qint64 displayEpoch() const;
    qint64 normalizedEpoch(qint64 epoch) const;
    double epochToFraction(qint64 epoch) const;
    qint64 fractionToEpoch(double fraction) const;

    double fraction() const { return epochToFraction(displayEpoch()); }
    QString clockLabel() const;
    bool seekable() const;
    bool canIncrease() const;
    bool canDecrease() const;
    QString accessibleValue() const;
    QString accessibleIncreasedValue() const;
    QString accessibleDecreasedValue() const;
    bool dragging() const { return m_dragging; }

    Q_INVOKABLE void dragStart(double x);
    Q_INVOKABLE void dragUpdate(double x);
    Q_INVOKABLE void dragEnd();
    Q_INVOKABLE void increase() { semanticSeekBy(accessibleStepSeconds); }
    Q_INVOKABLE void decrease() { semanticSeekBy(-accessibleStepSeconds); }

Q_SIGNALS:
    void textsChanged();
    void use24HourChanged();
    void canSeekChanged();
    void barWidthChanged();
    // The shown second (the player's, or the drag's while one lasts) as fraction and clock.
    void shownTimeChanged();
    void stepsChanged();
    void accessibleValuesChanged();
    void liveSeekRequested(qint64 epochSeconds);

private:
    QVariantList shownTimeSection() const { return {fraction(), clockLabel()}; }
    QVariantList stepsSection() const { return {seekable(), canIncrease(), canDecrease()}; }
    QVariantList accessibleSection() const
    {
        return {accessibleValue(), accessibleIncreasedValue(), accessibleDecreasedValue()};
    }
    void applyDragX(double x);
    qint64 semanticTarget(qint64 epoch, qint64 delta) const;
    QString semanticEpochValue(qint64 epoch, bool isCurrent) const;
    QString formatEpoch(qint64 epoch) const;
    void semanticSeekBy(qint64 delta);
    PlayerDuration playerPosition() const;

    QPointer<i18n::Translations> m_texts;
    bool m_use24Hour = false;
    bool m_canSeek = true;
    bool m_hasSeek = false;
    double m_barWidth = -1;
    Player *m_player = nullptr;
    CaptureBuffer m_buffer;
    double m_streamStartEpoch = 0;
    bool m_atLiveEdge = false;
    bool m_dragging = false;
    qint64 m_dragEpoch = 0;
    NotifierSubscription m_position;
    NotifySections<LiveTimelineBarState> m_sections{
            *this,
            {{&LiveTimelineBarState::shownTimeSection, &LiveTimelineBarState::shownTimeChanged},
             {&LiveTimelineBarState::stepsSection, &LiveTimelineBarState::stepsChanged},
             {&LiveTimelineBarState::accessibleSection, &LiveTimelineBarState::accessibleValuesChanged}}};
};

} // namespace zorvan
