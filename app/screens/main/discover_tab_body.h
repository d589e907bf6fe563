/*
 * Declares the home tab's body and the environment its state runs on. The body owns no screen
 * logic: it passes the main screen's hooks to the state, which gets providers, settings, cards and
 * navigation from the environment. Both objects exist from construction, but the view is handed
 * over afterwards through attachView.
 */
#pragma once

#include "app/mixins/tab_hooks.h"
#include "app/screens/discover_screen.h"
#include "app/screens/main/main_screen.h"
#include "app/services/home/discover_provider.h"
#include "app/services/home/trending_provider.h"

#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zorvan {

class AppContext;
class ContextDiscoverAppBarEnvironment;
class ContextMediaCardEnvironment;
class NavigatorBrowseNavigation;

// The home screen's environment in the running application: the profile
// session's home providers, the context's texts and settings, the cards and
// pages of every screen, and the main screen's side navigation.
class ContextDiscoverScreenEnvironment final : public DiscoverScreenEnvironment
{
    Q_OBJECT
public:
    ContextDiscoverScreenEnvironment(AppContext &context, DiscoverProvider *discover, TrendingProvider *trending,
                                     QObject *parent = nullptr);
    // Defined in the .cpp, where the card and navigation types are complete; the unique_ptr
    // members could not delete the types that are only forward-declared here.
    ~ContextDiscoverScreenEnvironment() override;

    // May be called again with another view. Until a view in a window is set, frames() returns
    // null and focusIsInScreen() returns false.
    void setView(QQuickItem *view);

    // Becomes null once the provider is destroyed, so callers should not keep the pointer.
    DiscoverProvider *discover() const override { return m_discover; }
    TrendingProvider *trending() const override { return m_trending; }
    const i18n::Translations &texts() const override;
    bool isTv() const override;
    bool showHeroSection() const override;
    bool hideSpoilers() const override;
    bool showServerNameOnHubs() const override;
    bool tvCornerSpotlightBackdrop() const override;
    MediaCardEnvironment *cards() override;
    BrowseNavigation *browseNavigation() override;
    TmdbLogoService *tmdbLogos() override;
    std::shared_ptr<MediaServerClient> clientForItem(const MediaItem &item) const override;
    void openItem(const MediaItem &item, bool playDirectly) override;
    void playItem(const MediaItem &item) override;
    void focusSidebar() override;
    FrameScheduler *frames() const override;
    bool focusIsInScreen() const override;
    DiscoverAppBarEnvironment *appBar() override;

private:
    AppContext &m_context;
    // The providers and the view are not owned here; QPointer turns null when one of them is
    // destroyed.
    QPointer<DiscoverProvider> m_discover;
    QPointer<TrendingProvider> m_trending;
    QPointer<QQuickItem> m_view;
    // The order of these two matters: the navigation is built over the cards, and members are
    // destroyed in reverse, so it goes first.
    std::unique_ptr<ContextMediaCardEnvironment> m_cards;
    std::unique_ptr<NavigatorBrowseNavigation> m_navigation;
    // Set in the constructor, so appBar() has an answer before any view is attached.
    ContextDiscoverAppBarEnvironment *m_appBar;
};

// The home tab's body: the home screen's state over the context and the
// session's home providers, answering the main screen's hooks.
// DiscoverScreen.qml draws it.
class DiscoverTabBody : public TabBodyState,
                        public TabVisibilityAware,
                        public FocusableTab,
                        public Refreshable,
                        public FullRefreshableTab
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the main screen")
    Q_PROPERTY(zorvan::DiscoverScreenState *discoverScreen READ discoverScreen CONSTANT)

public:
    DiscoverTabBody(AppContext &context, DiscoverProvider *discover, TrendingProvider *trending,
                    QObject *parent = nullptr);
    ~DiscoverTabBody() override;

    // The pointer stays the same for the body's whole life, which is why the property is CONSTANT
    // and has no change signal.
    DiscoverScreenState *discoverScreen() const { return m_state; }
    Q_INVOKABLE void attachView(QQuickItem *view);

    // The hooks use m_state unchecked, as the constructor sets it and nothing here reassigns it.
    void onTabShown() override { m_state->onTabShown(); }
    void onTabHidden() override { m_state->onTabHidden(); }
    void focusActiveTabIfReady() override { m_state->focusActiveTabIfReady(); }
    void refresh() override { m_state->refresh(); }
    void fullRefresh() override { m_state->fullRefresh(); }
    void primeRefresh() override { m_state->primeRefresh(); }

private:
    // Must stay declared before m_state, whose initialiser dereferences it.
    ContextDiscoverScreenEnvironment *m_environment;
    DiscoverScreenState *m_state;
};

} // namespace zorvan
