#pragma once

#include "app/live_tv/screens/live_tv_pages.h"
#include "app/live_tv/screens/live_tv_screen_environment.h"
#include "app/live_tv/screens/recording_actions.h"

#include "app/services/startup/app_lifecycle.h"

#include <QObject>
#include <QPointer>
#include <QQuickItem>

#include <functional>
#include <memory>

namespace zorvan {

class AppContext;
class ContextMediaCardEnvironment;
class NavigatorBrowseNavigation;

// The live TV screen's environment in the running application: the context's
// server provider and its live TV entries, texts, settings, gamepad, snack
// bars, the airing actions and the cards of the hub rows, and the screen's
// view for frames and pages. The view is set once it exists. UI thread only.
class ContextLiveTvScreenEnvironment final : public QObject, public LiveTvScreenEnvironment
{
    Q_OBJECT
public:
    explicit ContextLiveTvScreenEnvironment(AppContext &context, AppLifecycleObserver *lifecycle = nullptr,
                                            QObject *parent = nullptr);
    ~ContextLiveTvScreenEnvironment() override;

    void setView(QQuickItem *view);
    QQuickItem *view() const { return m_view.data(); }
    // The main screen's side rail takes the focus (set by the body that holds the screen).
    std::function<void()> onFocusSidebar;

    const i18n::Translations &texts() const override;
    QList<LiveTvServerInfo> liveTvServers() const override;
    std::shared_ptr<MediaServerClient> clientForServer(const ServerId &serverId) const override;
    std::shared_ptr<LiveTvHubsSource> plexHubsForServer(const ServerId &serverId) const override;
    bool defaultFavoritesOnly() const override;
    bool usesSideNavigation() const override;
    void focusSidebar() override;
    GamepadService *gamepad() const override;
    AppLifecycleObserver *appLifecycle() const override { return m_lifecycle.data(); }
    void addPostFrameCallback(std::function<void()> callback) override;
    void showSnackBar(const QString &text) override;
    void showErrorSnackBar(const QString &text) override;
    bool use24HourClock() const override;
    bool tvMode() const override;
    LiveTvActionsEnvironment &actions() override { return m_actions; }
    RecordingActionsHost &recordingActions() override { return m_recording; }
    MediaCardEnvironment *cards() const override;
    BrowseNavigation *browseNavigation() const override;
    void openShowSchedule(LiveTvShowScheduleRequest request) override;

private:
    AppContext &m_context;
    QPointer<QQuickItem> m_view;
    QPointer<AppLifecycleObserver> m_lifecycle;
    ContextLiveTvActionsEnvironment m_actions;
    QuickRecordingActionsHost m_recording;
    mutable std::unique_ptr<ContextMediaCardEnvironment> m_cards;
    mutable std::unique_ptr<NavigatorBrowseNavigation> m_browse;
};

} // namespace zorvan
