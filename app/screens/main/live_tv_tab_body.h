#pragma once

#include "app/iptv/ui/live_tv_tab_root.h"
#include "app/live_tv/screens/live_tv_screen.h"
#include "app/mixins/tab_hooks.h"
#include "app/screens/main/main_screen.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

class AppContext;
class AppLifecycleObserver;
class ContextLiveTvScreenEnvironment;
class IptvController;

// The live TV tab's body: the tab root that chooses between the media
// servers' live TV and the IPTV playlists, and the servers' live TV screen's
// state over the context, answering the main screen's focus and visibility
// hooks. LiveTvTabRoot.qml draws the root, LiveTvScreen.qml the server side.
class LiveTvTabBody : public TabBodyState, public TabVisibilityAware, public FocusableTab
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(zorvan::LiveTvScreenState *liveTvScreen READ liveTvScreen CONSTANT)
    Q_PROPERTY(zorvan::LiveTvTabRoot *tabRoot READ tabRoot CONSTANT)

public:
    // `lifecycle`: the application's foreground state for the tabs' refresh
    // (none: always in front); `iptv`: the IPTV side's root (none: servers
    // only); `showMainSnackBar`: the main screen's snack bar (none: nothing is
    // said).
    LiveTvTabBody(AppContext &context, AppLifecycleObserver *lifecycle, IptvController *iptv = nullptr,
                  std::function<void(const QString &)> showMainSnackBar = {}, QObject *parent = nullptr);
    ~LiveTvTabBody() override;

    LiveTvScreenState *liveTvScreen() const { return m_state; }
    LiveTvTabRoot *tabRoot() const { return m_root; }
    // The view that draws the screen: frames, sheets and pages go through it.
    Q_INVOKABLE void attachView(QQuickItem *view);

    void onTabShown() override;
    void onTabHidden() override;
    void focusActiveTabIfReady() override { m_root->focusActiveTabIfReady(); }

private:
    // Says, once, that the IPTV side set its stored data aside, while the tab shows.
    void sayKeptAside();

    ContextLiveTvScreenEnvironment *m_environment;
    LiveTvScreenState *m_state;
    LiveTvTabRoot *m_root;
    QPointer<IptvController> m_iptv;
    std::function<void(const QString &)> m_showMainSnackBar;
    bool m_shown = false;
};

} // namespace zorvan
