#pragma once

#include "app/downloads/screens/downloads_screen.h"
#include "app/mixins/tab_hooks.h"
#include "app/screens/main/main_screen.h"

#include <QtQml/qqmlregistration.h>

namespace zorvan {

class AppContext;
class ContextDownloadsScreenEnvironment;

// The downloads tab's body: the downloads screen's state over the context,
// answering the main screen's focus hook. DownloadsScreen.qml draws it.
class DownloadsTabBody : public TabBodyState, public FocusableTab
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(zorvan::DownloadsScreenState *downloadsScreen READ downloadsScreen CONSTANT)

public:
    explicit DownloadsTabBody(AppContext &context, QObject *parent = nullptr);
    ~DownloadsTabBody() override;

    DownloadsScreenState *downloadsScreen() const { return m_state; }
    // The view that draws the screen: frames and dialogs go through it.
    Q_INVOKABLE void attachView(QQuickItem *view);

    void focusActiveTabIfReady() override { m_state->focusActiveTabIfReady(); }

private:
    ContextDownloadsScreenEnvironment *m_environment;
    DownloadsScreenState *m_state;
};

} // namespace zorvan
