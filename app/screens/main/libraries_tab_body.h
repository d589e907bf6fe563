#pragma once

#include "app/mixins/tab_hooks.h"
#include "app/screens/libraries/libraries_screen.h"
#include "app/screens/main/main_screen.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class AppContext;
class ContextLibrariesScreenEnvironment;
class HiddenLibrariesProvider;
class LibrariesProvider;

// The libraries tab's body: the libraries page's state over the context and
// the profile session's providers, answering the main screen's hooks (load a
// library picked in the rail or the quick picker, focus the current tab,
// refresh, the full refresh). LibrariesScreen.qml draws it.
class LibrariesTabBody : public TabBodyState,
                         public FocusableTab,
                         public Refreshable,
                         public FullRefreshableTab,
                         public LibraryLoadable
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(zorvan::LibrariesScreenState *librariesScreen READ librariesScreen CONSTANT)

public:
    LibrariesTabBody(AppContext &context, LibrariesProvider *libraries, HiddenLibrariesProvider *hiddenLibraries,
                     const LibrariesBodyCallbacks &callbacks, QObject *parent = nullptr);
    ~LibrariesTabBody() override;

    LibrariesScreenState *librariesScreen() const { return m_state; }
    // The view that draws the page: frames, input mode and sheets go through it.
    Q_INVOKABLE void attachView(QQuickItem *view);

    void focusActiveTabIfReady() override { m_state->focusActiveTabIfReady(); }
    void refresh() override { m_state->refresh(); }
    void fullRefresh() override { m_state->fullRefresh(); }
    void loadLibrary(const QString &libraryGlobalKey) override { m_state->loadLibrary(libraryGlobalKey); }

private:
    ContextLibrariesScreenEnvironment *m_environment;
    LibrariesScreenState *m_state;
};

} // namespace zorvan
