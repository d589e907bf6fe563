#pragma once

#include "app/mixins/tab_hooks.h"
#include "app/screens/main/main_screen.h"
#include "app/screens/search_screen.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class AppContext;
class ContextSearchScreenEnvironment;

// The search tab's body: the search screen's state over the context, answering
// the main screen's hooks (focus the field, a companion remote's query,
// refresh, the full refresh). SearchScreen.qml draws it.
class SearchTabBody : public TabBodyState,
                      public TabVisibilityAware,
                      public FocusableTab,
                      public SearchInputFocusable,
                      public Refreshable,
                      public FullRefreshableTab
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(zorvan::SearchScreenState *searchScreen READ searchScreen CONSTANT)

public:
    explicit SearchTabBody(AppContext &context, QObject *parent = nullptr);
    ~SearchTabBody() override;

    SearchScreenState *searchScreen() const { return m_state; }
    // The view that draws the body: messages, frames and the rail go through it.
    Q_INVOKABLE void attachView(QQuickItem *view);

    void onTabShown() override {}
    void onTabHidden() override {}
    void focusActiveTabIfReady() override;
    void focusSearchInput() override;
    void submitSearchQuery(const QString &query) override;
    void refresh() override;
    void fullRefresh() override;

private:
    ContextSearchScreenEnvironment *m_environment;
    SearchScreenState *m_state;
    QPointer<QQuickItem> m_view;
};

} // namespace zorvan
