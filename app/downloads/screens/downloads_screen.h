#pragma once

#include "app/downloads/screens/downloaded_media_grid.h"
#include "app/downloads/screens/downloads_screen_environment.h"
#include "app/downloads/widgets/download_tree_view.h"
#include "app/mixins/screen_state.h"
#include "app/widgets/bars/tab_navigation_mixin.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class FocusNode;

// The screen behind the main screen's downloads tab: four tabs (Manage, TV
// Shows, Movies, Music) as chips, the sync-rules action, the focus paths
// between chips, action, tab contents and the side rail, and the gamepad's
// tab switching. It owns the tab contents' states. DownloadsScreen.qml draws
// it. UI thread only.
class DownloadsScreenState : public QObject, public MountedSetStateMixin<ScreenState>, public TabNavigationMixin
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(QStringList tabLabels READ tabLabels CONSTANT)
    Q_PROPERTY(int currentTab READ currentTab NOTIFY tabChanged)
    Q_PROPERTY(bool usesSideNavigation READ usesSideNavigation CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString syncRulesTooltip READ syncRulesTooltip CONSTANT)
    Q_PROPERTY(bool showsSyncRulesAction READ showsSyncRulesAction CONSTANT)
    // The tab chips hold the focus: the contents take none by themselves.
    Q_PROPERTY(bool tabBarFocused READ tabBarFocused NOTIFY tabBarFocusedChanged)
    // Any download of the profile downloading or queued (the warning banner's flag).
    Q_PROPERTY(bool hasActiveDownloads READ hasActiveDownloads NOTIFY hasActiveDownloadsChanged)
    Q_PROPERTY(zorvan::DownloadTreeView *tree READ tree CONSTANT)
    Q_PROPERTY(zorvan::DownloadedMediaGridState *showsGrid READ showsGrid CONSTANT)
    Q_PROPERTY(zorvan::DownloadedMediaGridState *moviesGrid READ moviesGrid CONSTANT)
    Q_PROPERTY(zorvan::DownloadedMusicListState *music READ music CONSTANT)

public:
    static constexpr int manageTab = 0;
    static constexpr int musicTab = 3;
    static constexpr int chipCount = 4;

    explicit DownloadsScreenState(DownloadsScreenEnvironment &environment, QObject *parent = nullptr);
    ~DownloadsScreenState() override;

    QStringList tabLabels() const;
    int currentTab() const { return currentTabIndex(); }
    bool usesSideNavigation() const;
    QString title() const;
    QString syncRulesTooltip() const;
    bool showsSyncRulesAction() const { return m_environment.canOpenSyncRules(); }
    bool tabBarFocused() const { return isTabBarFocused; }
    bool hasActiveDownloads() const { return m_hasActiveDownloads; }
    DownloadTreeView *tree() const { return m_tree; }
    DownloadedMediaGridState *showsGrid() const { return m_showsGrid; }
    DownloadedMediaGridState *moviesGrid() const { return m_moviesGrid; }
    DownloadedMusicListState *music() const { return m_music; }

    // The download operations of the Manage tab.
    void pause(const QString &key);
    // Resume and retry go through the client registered for the key's
    // server (the whole key when it does not parse); nothing without one.
    void resume(const QString &key);
    void retry(const QString &key);
    void cancel(const QString &key);
    void remove(const QString &key);

    // The main screen shows the tab: focus goes to the current tab's chip,
    // after the next frame, or when that chip is made within a few seconds
    // and the focus was not moved along the tab meanwhile.
    Q_INVOKABLE void focusActiveTabIfReady();
    static constexpr qint64 kChipFocusWaitMs = 3000;
    // Into the current tab: its first item takes focus after the next frame.
    Q_INVOKABLE void focusCurrentTab();
    Q_INVOKABLE void focusTabBar();
    // The view's chips: index and node ("tab_chip_queue", ...).
    Q_INVOKABLE void attachTabChip(int index, QQuickItem *chip);
    // A chip's key or click.
    Q_INVOKABLE void chipAction(int index, zorvan::TabChipKeys::Key key);
    // The sync-rules action's click opens the rules; Left goes to the Music
    // chip, Down into the tab, Back to the sidebar.
    Q_INVOKABLE void openSyncRules();
    Q_INVOKABLE void syncRulesLeft();
    Q_INVOKABLE void syncRulesDown();
    Q_INVOKABLE void syncRulesBack();
    Q_INVOKABLE void selectTab(int index) { chipAction(index, TabChipKey::select); }

Q_SIGNALS:
    void tabChanged();
    void tabBarFocusedChanged();
    void hasActiveDownloadsChanged();
    // The view focuses the app bar's first action.
    void appBarFocusRequested();

protected:
    void initState() override;
    void dispose() override;
    void markNeedsBuild() override;
    QList<FocusNode *> tabChipFocusNodes() const override;
    void onTabChanged() override;
    void onTabBarBack() override;

private:
    void reload();
    void afterFrame(std::function<void()> fn);
    void withClient(const QString &key,
                    const std::function<QCoro::Task<void>(std::shared_ptr<MediaServerClient>)> &run);
    void updateContentsFocus();
    void focusAskedChip();
    bool chipFocusStillWanted() const;

    DownloadsScreenEnvironment &m_environment;
    TabChipNodes m_chipNodes{chipCount};
    DownloadTreeView *m_tree = nullptr;
    DownloadedMediaGridState *m_showsGrid = nullptr;
    DownloadedMediaGridState *m_moviesGrid = nullptr;
    DownloadedMusicListState *m_music = nullptr;
    bool m_hasActiveDownloads = false;
    bool m_lastTabBarFocused = false;
    // When (steady ms) the main screen asked the current chip to take the
    // focus; none once a chip took it or the focus moved along the tab.
    std::optional<qint64> m_chipFocusAskedAt;
};

} // namespace zorvan
