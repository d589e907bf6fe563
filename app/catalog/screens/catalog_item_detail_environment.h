#pragma once

#include "app/catalog/screens/catalog_item_detail_state.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>

#include <memory>

namespace zorvan {

class AppContext;
class BrowseNavigation;
class CatalogLibraryMatcher;
class CatalogSourcesProvider;
class ContextMediaCardEnvironment;
class ScreenRoutes;

// A catalog entry's page in the running application: the profile session's
// sources and library matcher (read each time, so a page outliving its
// session finds none), the desktop's URL launcher, the screens' card hooks
// for the related row, and the page's view for frames, snack bars, the
// request sheet, a library copy's or another entry's page and leaving.
class ContextCatalogItemDetailEnvironment final : public CatalogItemDetailEnvironment
{
public:
    ContextCatalogItemDetailEnvironment(AppContext &app, QQuickItem *from);
    ~ContextCatalogItemDetailEnvironment() override;

    // The page once made; until then the page's opener stands in for it.
    void setView(QQuickItem *view) { m_view = view; }

    const i18n::Translations &texts() const override;
    QList<std::shared_ptr<CatalogSource>> connectedSources() const override;
    std::shared_ptr<CatalogSource> watchlistSourceFor(const CatalogItem &entry) const override;
    std::shared_ptr<CatalogSource> requestSourceFor(MediaKind kind) const override;
    QCoro::Task<QList<MediaItem>> matchLibrary(CatalogItem item) override;
    UrlLauncher &urlLauncher() override;
    FrameScheduler *frames() const override;
    void showErrorSnackBar(const QString &text) override;
    QCoro::Task<void> showRequestSheet(std::shared_ptr<CatalogSource> source, MediaKind kind, QString title,
                                       qint64 tmdbId) override;
    QCoro::Task<void> openLibraryItem(MediaItem item) override;
    QCoro::Task<void> openCatalogItem(CatalogItem item) override;
    MediaCardEnvironment *cards() const override;
    BrowseNavigation *browseNavigation() const override;
    bool consumeHandledBack() override;
    void closePage() override;

private:
    QQuickItem *view() const { return m_view ? m_view.data() : m_from.data(); }
    CatalogSourcesProvider *sources() const;
    CatalogLibraryMatcher *matcher() const;

    AppContext &m_app;
    QPointer<QQuickItem> m_from;
    QPointer<QQuickItem> m_view;
    std::unique_ptr<UrlLauncher> m_launcher;
    // The related row's cards and the pages they open, made when first asked.
    mutable std::unique_ptr<ContextMediaCardEnvironment> m_cards;
    mutable std::unique_ptr<BrowseNavigation> m_navigation;
};

// Pushes the page of `entry` (CatalogItemDetailScreen.qml over a new state,
// its rows and its environment, all living as long as the page) on the
// navigator nearest to `from`; completes once it is popped.
QCoro::Task<QVariant> pushCatalogItemDetail(AppContext &app, QQuickItem *from, CatalogItem entry);

// Registers the catalogue entry's page (screen_route::catalogItemDetail),
// which the cards, the entry's menu and the page's own tiles open.
void registerCatalogItemDetailRoute(ScreenRoutes &routes);

} // namespace zorvan
