#pragma once

#include "app/mixins/tab_hooks.h"
#include "app/screens/livetv/live_tv_screen.h"
#include "app/screens/main/main_screen.h"

#include <QtQml/qqmlregistration.h>

namespace zorvan {

class AppContext;
class AppLifecycleObserver;
class ContextLiveTvScreenEnvironment;

// The live TV tab's body while the media servers are the live TV source: the
// live TV screen's state over the context, answering the main screen's focus
// and visibility hooks. LiveTvScreen.qml draws it, titled "Live TV".
class LiveTvTabBody : public TabBodyState, public TabVisibilityAware, public FocusableTab
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(zorvan::LiveTvScreenState *liveTvScreen READ liveTvScreen CONSTANT)

public:
    // `lifecycle`: the application's foreground state for the tabs' refresh (none: always in front).
    LiveTvTabBody(AppContext &context, AppLifecycleObserver *lifecycle, QObject *parent = nullptr);
    ~LiveTvTabBody() override;

    LiveTvScreenState *liveTvScreen() const { return m_state; }
    // The view that draws the screen: frames, sheets and pages go through it.
    Q_INVOKABLE void attachView(QQuickItem *view);

    void onTabShown() override { m_state->onTabShown(); }
    void onTabHidden() override { m_state->onTabHidden(); }
    void focusActiveTabIfReady() override { m_state->focusActiveTabIfReady(); }

private:
    ContextLiveTvScreenEnvironment *m_environment;
    LiveTvScreenState *m_state;
};

} // namespace zorvan
