#pragma once

#include "app/catalog/screens/explore_screen_state.h"
#include "app/mixins/tab_hooks.h"
#include "app/screens/main/main_screen.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zorvan {

class AppContext;
class ContextMediaCardEnvironment;
class NavigatorBrowseNavigation;

// The explore screen's environment in the running application: the profile
// session's explore and catalogue-source providers, the context's texts and
// settings, the cards and pages of every screen, and the main screen's side
// navigation.
class ContextExploreScreenEnvironment final : public ExploreScreenEnvironment
{
    Q_OBJECT
public:
    ContextExploreScreenEnvironment(AppContext &context, ExploreProvider *explore, CatalogSourcesProvider *sources,
                                    QObject *parent = nullptr);
    ~ContextExploreScreenEnvironment() override;

    void setView(QQuickItem *view) { m_view = view; }

    ExploreProvider *explore() const override;
    CatalogSourcesProvider *sources() const override;
    const i18n::Translations &texts() const override;
    bool isTv() const override;
    bool hideSpoilers() const override;
    bool tvCornerSpotlightBackdrop() const override;
    MediaCardEnvironment *cards() override;
    BrowseNavigation *browseNavigation() override;
    std::shared_ptr<MediaServerClient> clientForItem(const MediaItem &item) const override;
    void focusSidebar() override;
    void openCatalogSearch(std::shared_ptr<CatalogSource> source) override;

private:
    AppContext &m_context;
    QPointer<ExploreProvider> m_explore;
    QPointer<CatalogSourcesProvider> m_sources;
    QPointer<QQuickItem> m_view;
    std::unique_ptr<ContextMediaCardEnvironment> m_cards;
    std::unique_ptr<NavigatorBrowseNavigation> m_navigation;
};

// The explore tab's body: the explore screen's state over the context and the
// session's explore providers, answering the main screen's hooks.
// ExploreScreen.qml draws it.
class ExploreTabBody : public TabBodyState, public TabVisibilityAware, public FocusableTab, public FullRefreshableTab
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(zorvan::ExploreScreenState *exploreScreen READ exploreScreen CONSTANT)

public:
    ExploreTabBody(AppContext &context, ExploreProvider *explore, CatalogSourcesProvider *sources,
                   QObject *parent = nullptr);
    ~ExploreTabBody() override;

    ExploreScreenState *exploreScreen() const { return m_state; }
    Q_INVOKABLE void attachView(QQuickItem *view) { m_environment->setView(view); }

    void onTabShown() override { m_state->onTabShown(); }
    void onTabHidden() override { m_state->onTabHidden(); }
    void focusActiveTabIfReady() override { m_state->focusActiveTabIfReady(); }
    void fullRefresh() override { m_state->fullRefresh(); }
    // The explore rows are not the online servers': nothing to prime.
    void primeRefresh() override {}

private:
    ContextExploreScreenEnvironment *m_environment;
    ExploreScreenState *m_state;
};

} // namespace zorvan
