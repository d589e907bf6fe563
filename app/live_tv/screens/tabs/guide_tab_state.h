#pragma once

#include "app/keys/key_event.h"
#include "app/live_tv/screens/live_tv_actions.h"
#include "app/live_tv/screens/live_tv_refresh_mixin.h"
#include "app/live_tv/screens/tabs/guide_day_menus.h"
#include "app/live_tv/screens/tabs/guide_focus.h"
#include "app/live_tv/screens/tabs/guide_keys.h"
#include "app/live_tv/screens/tabs/guide_programs.h"
#include "app/live_tv/screens/tabs/guide_recording_marks.h"
#include "app/live_tv/screens/tabs/guide_rows.h"
#include "app/live_tv/screens/tabs/guide_scroller.h"
#include "app/live_tv/screens/tabs/guide_window.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/task_helpers.h"
#include "app/widgets/menus/app_menu.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorvan {

class FocusManager;
class FocusNode;
class InputModeTracker;

namespace i18n {
class Translations;
}

// What the live TV screen gives its guide tab on every rebuild.
struct GuideTabInputs
{
    // The channels shown, in order; a channel's position is its index everywhere in the guide.
    QList<LiveTvChannel> channels;
    std::function<bool(const LiveTvChannel &)> isFavorite;
    std::function<void(const LiveTvChannel &)> onToggleFavorite;
    // To the live TV screen's tab strip.
    std::function<void()> onNavigateUp;
    // To the main screen's side rail.
    std::function<void()> onBack;

    // The live TV servers in the provider's order, and a server's client
    // (null when it is not connected).
    std::function<QList<LiveTvServerInfo>()> liveTvServers;
    std::function<std::shared_ptr<MediaServerClient>(const QString &)> clientForServer;
    // Tunes a channel with the tab's channel list and opens a programme's
    // details sheet (none: neither is offered).
    LiveTvActionsEnvironment *actions = nullptr;
    // The application's foreground state for the periodic refresh (none:
    // always in the foreground).
    AppLifecycleObserver *lifecycle = nullptr;
    const i18n::Translations *texts = nullptr;
    bool tvMode = false;
    bool use24HourClock = true;
};

// The guide tab: the channels as rows against a six-hour window, each
// channel's programmes as blocks. It owns the window (GuideTimeWindow), the
// loaded programmes (GuidePrograms) with their recording marks
// (GuideRecordingMarks) and the focus record (GuideFocusSnapshot). The whole
// guide is one focus node ("guide_tab") whose keys its GuideKeys take; the
// highlighted element follows the record. Its scroll views (GuideScroller)
// and day menus (GuideDayMenus) are members of their own. GuideTab.qml draws
// it. UI thread only.
class GuideTabState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ isLoading NOTIFY loadingChanged)
    Q_PROPERTY(bool hasLoaded READ hasLoaded NOTIFY loadingChanged)
    // The window: its start, day label and width; every move notifies.
    Q_PROPERTY(QString dayLabel READ dayLabel NOTIFY windowChanged)
    Q_PROPERTY(QString startTimeText READ startTimeText NOTIFY windowChanged)
    Q_PROPERTY(QStringList timeHeaderLabels READ timeHeaderLabels NOTIFY windowChanged)
    Q_PROPERTY(double totalGridWidth READ totalGridWidth NOTIFY windowChanged)
    // Moves on each refresh tick, so the now line and block looks follow the clock.
    Q_PROPERTY(int clockRevision READ clockRevision NOTIFY clockChanged)
    // Moves on each new set of programmes or marks.
    Q_PROPERTY(int programsRevision READ programsRevision NOTIFY programsChanged)
    // Moves on each new set of inputs, so the channels' favourite marks follow.
    Q_PROPERTY(int inputsRevision READ inputsRevision NOTIFY inputsChanged)
    Q_PROPERTY(double contentHeight READ contentHeight NOTIFY rowsChanged)
    Q_PROPERTY(zorvan::GuideRowsModel *rows READ rows CONSTANT)
    // "No program data available" and "Recording scheduled" in the tab's texts.
    Q_PROPERTY(QString noProgramsText READ noProgramsText NOTIFY windowChanged)
    Q_PROPERTY(QString recordingScheduledText READ recordingScheduledText NOTIFY windowChanged)
    Q_PROPERTY(zorvan::GuideFocusSnapshot *focusSnapshot READ focusSnapshot CONSTANT)
    // The width the grid culls against: the application window's logical width.
    Q_PROPERTY(double viewWidth READ viewWidth WRITE setViewWidth NOTIFY viewWidthChanged)

public:
    explicit GuideTabState(QQuickItem *parent = nullptr);
    ~GuideTabState() override;

    // The first inputs start the tab (window, first load); later ones update it.
    void setInputs(GuideTabInputs inputs);
    const GuideTabInputs &inputs() const { return m_inputs; }
    const QList<LiveTvChannel> &channels() const { return m_inputs.channels; }

    bool isLoading() const { return m_isLoading; }
    bool hasLoaded() const { return m_hasLoaded; }
    const GuideTimeWindow &timeWindow() const { return m_window; }
    const GuidePrograms &programs() const { return m_programs; }
    GuideRowsModel *rows() { return &m_rows; }
    GuideFocusSnapshot *focusSnapshot() { return &m_focusSnapshot; }
    const GuideFocusRecord &focusRecord() const { return m_focus; }
    bool pendingFocus() const { return m_pendingFocus; }
    QString dayLabel() const;
    QString noProgramsText() const;
    QString recordingScheduledText() const;
    QString startTimeText() const;
    QStringList timeHeaderLabels() const;
    double totalGridWidth() const { return m_window.totalGridWidth(); }
    int clockRevision() const { return m_clockRevision; }
    int programsRevision() const { return m_programsRevision; }
    int inputsRevision() const { return m_inputsRevision; }
    double contentHeight() const { return guideContentHeight(m_rows.rows()); }
    double viewWidth() const { return m_viewWidth; }
    void setViewWidth(double width);

    // ---- data ----
    const GuideProgramList &programsForChannel(const LiveTvChannel &channel) const
    {
        return m_programs.programsForChannel(channel);
    }
    GuideProgram findCurrentProgram(int channelIndex) const;
    bool isRecordingScheduled(const LiveTvProgram &program) const { return m_programs.isRecordingScheduled(program); }
    // The programmes or their marks changed.
    void programsUpdated();

    // ---- the window ----
    Q_INVOKABLE void shiftTimeRange(int hours);
    void applyDay(QDate date);
    void applyTimeSlot(QDate day, int hour);
    Q_INVOKABLE void jumpToNow();
    QList<GuideTimeSlot> timeSlots() const;
    void scrollToNow(std::optional<quint64> loadGeneration = std::nullopt);

    // ---- the refresh lifecycle ----
    // The hooks the periodic refresh calls.
    void onRefreshTick();
    void onRefreshPaused();
    void onRefreshResumed();
    // The screen selected or deselected this tab.
    void resumeRefresh();
    void pauseRefresh();
    // The tab's part of the screen was shown or hidden.
    void setSubtreeShown(bool shown);
    bool subtreeShown() const { return m_subtreeShown; }
    // Made with the first inputs; none before.
    LiveTvRefreshMixin *refresh() const { return m_refresh.get(); }

    // ---- focus and keys ----
    Q_INVOKABLE void focusContent();
    void updateFocus(const std::function<void(GuideFocusRecord &)> &change);
    void tune(const LiveTvChannel &channel);
    void activateProgram(const LiveTvChannel &channel, const GuideProgram &program);
    void showProgramDetails(const LiveTvChannel &channel, const GuideProgram &program);
    FocusNode *guideFocusNode() const { return m_focusNode; }
    // The focused programme's place, for the selectors.
    GuideProgram programAt(int channelIndex, int programIndex) const;
    bool channelInRange(int index) const { return index >= 0 && index < m_inputs.channels.size(); }

    // ---- what the member objects reach ----
    bool isMounted() const { return m_mounted; }
    QDateTime now() const;
    FocusManager *focusManager() const;
    InputModeTracker *inputMode() const;
    const LifeGuard &life() const { return m_life; }
    GuideScroller &scroller() { return m_scroller; }

    // ---- for the grid (QML) ----
    // The blocks of a channel row, each a map of its place, texts and look.
    Q_INVOKABLE QVariantList rowBlocks(int channelIndex) const;
    Q_INVOKABLE bool blockIsBuilt(double left, double width, double offset) const;
    Q_INVOKABLE double blockTextInset(double left, double width, double offset) const;
    // The now line's x over the whole tab; negative when it does not show.
    Q_INVOKABLE double nowLineX(double offset) const;
    Q_INVOKABLE QString channelName(int channelIndex) const;
    Q_INVOKABLE QString channelNumber(int channelIndex) const;
    Q_INVOKABLE bool isFavoriteAt(int channelIndex) const;
    Q_INVOKABLE void tapChannel(int channelIndex);
    Q_INVOKABLE void toggleFavoriteAt(int channelIndex);
    Q_INVOKABLE void tapProgram(int channelIndex, int programIndex);
    Q_INVOKABLE void longPressProgram(int channelIndex, int programIndex);
    // The grid's horizontal scroll view and vertical list, and the channel column's list.
    Q_INVOKABLE void attachScrollViews(QQuickItem *gridHorizontal, QQuickItem *gridVertical, QQuickItem *channelColumn)
    {
        m_scroller.attach(gridHorizontal, gridVertical, channelColumn);
    }
    // The day chip, which anchors the day and time-slot menus.
    Q_INVOKABLE void setDayChip(QQuickItem *chip) { m_dayMenus.setDayChip(chip); }
    Q_INVOKABLE void openDayPicker()
    {
        runDetached(m_dayMenus.showDayPicker(), QStringLiteral("The guide's day menu failed"));
    }

Q_SIGNALS:
    void loadingChanged();
    void windowChanged();
    void clockChanged();
    void programsChanged();
    void inputsChanged();
    void rowsChanged();
    void viewWidthChanged();

protected:
    void componentComplete() override;

private:
    void startTab();
    void adoptInputs(GuideTabInputs inputs);
    void afterFrame(std::function<void()> work);
    void windowMoved();
    void loadPrograms();
    QCoro::Task<void> runLoad(LifeGuard::Token load);
    void rebuildRows();
    void publishFocusSnapshot();

    GuideTabInputs m_inputs;
    std::unique_ptr<LiveTvRefreshMixin> m_refresh;
    std::unique_ptr<LiveTvActionsMixin> m_actions;
    bool m_started = false;
    bool m_mounted = false;
    GuideTimeWindow m_window;
    GuidePrograms m_programs;
    GuideRowsModel m_rows;
    bool m_isLoading = true;
    bool m_hasLoaded = false;
    std::optional<QDateTime> m_pausedAt;
    bool m_subtreeShown = true;
    int m_clockRevision = 0;
    int m_programsRevision = 0;
    int m_inputsRevision = 0;
    double m_viewWidth = 1280;

    GuideFocusRecord m_focus;
    GuideFocusSnapshot m_focusSnapshot;
    bool m_pendingFocus = false;
    FocusNode *m_focusNode = nullptr;
    GuideKeys m_keys{*this};
    GuideRecordingMarks m_marks{*this, m_programs};
    GuideScroller m_scroller;
    GuideDayMenus m_dayMenus{*this};

    // A newer load supersedes the running one (its number is the load generation).
    LifeGuard m_loads;
    LifeGuard m_life;
};

} // namespace zorvan
