/*
 * Serves the catalog entry page from the running application and builds that page. Each lookup
 * starts at the item view() gives at that moment and walks from it to an engine, window or
 * navigator; a null on the way ends in an empty answer. pushCatalogItemDetail() makes the
 * environment, the state and the rows before the QML page, then ties them to the page, pushes it
 * and starts the state. Its coroutine then waits for the route's result, so the caller resumes
 * once the page has left.
 */
#include "app/catalog/screens/catalog_item_detail_environment.h"

#include "app/catalog/screens/catalog_item_detail_rows.h"
#include "app/catalog/screens/catalog_navigation.h"
#include "app/catalog/services/catalog_library_matcher.h"
#include "app/catalog/services/catalog_log.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/catalog/services/seerr_catalog_source.h"
#include "app/composition/context/app_context.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/navigation/media_detail_navigation.h"
#include "app/navigation/navigator.h"
#include "app/navigation/root_navigation.h"
#include "app/navigation/screen_routes.h"
#include "app/screens/media_detail/context_media_detail_environment.h"
#include "app/screens/media_navigation_environment.h"
#include "app/seerr/widgets/seerr_request_sheet.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/dialogs/update_notice.h"
#include "app/widgets/hubs/browse_navigation.h"
#include "app/widgets/snack_bar.h"

#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>

namespace zorvan {

namespace {

// What one page owns besides its view: the environment outlives the state
// and the rows made over it.
class CatalogItemDetailPageParts final : public QObject
{
public:
    CatalogItemDetailPageParts(AppContext &app, QQuickItem *from, CatalogItem entry)
        : environment(std::make_unique<ContextCatalogItemDetailEnvironment>(app, from)),
          state(new CatalogItemDetailScreenState(std::move(entry), *environment, this)),
          rows(new CatalogItemDetailRows(*state, environment->texts(), {}, this))
    {}
    // The rows and the state have this object as parent, but ~QObject() deletes children only
    // after the members, and so the environment, are gone. Deleting them here, the rows before the
    // state they read, keeps each one's references valid to the end; a deleted child leaves its
    // parent's list, so nothing is deleted twice.
    ~CatalogItemDetailPageParts() override
    {
        delete rows;
        delete state;
    }

    // Must stay first: members are initialised in declaration order, the state is built from
    // *environment and the rows from *state and the environment's texts.
    std::unique_ptr<ContextCatalogItemDetailEnvironment> environment;
    CatalogItemDetailScreenState *state;
    CatalogItemDetailRows *rows;
};

} // namespace

ContextCatalogItemDetailEnvironment::ContextCatalogItemDetailEnvironment(AppContext &app, QQuickItem *from)
    : m_app(app), m_from(from), m_launcher(std::make_unique<DesktopUrlLauncher>())
{}

ContextCatalogItemDetailEnvironment::~ContextCatalogItemDetailEnvironment() = default;

// Walks from the view to its QML engine, to the RootNavigation there and to the session's
// provider. Nothing is cached, so a change of session shows at the next call.
CatalogSourcesProvider *ContextCatalogItemDetailEnvironment::sources() const
{
    QQuickItem *item = view();
    QQmlEngine *engine = item ? qmlEngine(item) : nullptr;
    RootNavigation *navigation = engine ? RootNavigation::create(engine, nullptr) : nullptr;
    CatalogSourcesProvider *provider = navigation ? navigation->sessionCatalogSources() : nullptr;
    // A disposed provider counts as none, so callers need only a null check.
    return provider && !provider->isDisposed() ? provider : nullptr;
}

CatalogLibraryMatcher *ContextCatalogItemDetailEnvironment::matcher() const
{
    QQuickItem *item = view();
    QQmlEngine *engine = item ? qmlEngine(item) : nullptr;
    RootNavigation *navigation = engine ? RootNavigation::create(engine, nullptr) : nullptr;
    return navigation ? navigation->sessionCatalogLibraryMatcher() : nullptr;
}

const i18n::Translations &ContextCatalogItemDetailEnvironment::texts() const
{
    return m_app.localeSettings().currentTranslations();
}

QList<std::shared_ptr<CatalogSource>> ContextCatalogItemDetailEnvironment::connectedSources() const
{
    CatalogSourcesProvider *provider = sources();
    return provider ? provider->connectedSources() : QList<std::shared_ptr<CatalogSource>>();
}

std::shared_ptr<CatalogSource> ContextCatalogItemDetailEnvironment::watchlistSourceFor(const CatalogItem &entry) const
{
    CatalogSourcesProvider *provider = sources();
    return provider ? provider->watchlistSourceFor(entry) : nullptr;
}

// The first Seerr source among the connected ones decides alone: if it cannot request this kind
// the answer is null, and later sources are not asked. Sources of other types are skipped.
std::shared_ptr<CatalogSource> ContextCatalogItemDetailEnvironment::requestSourceFor(MediaKind kind) const
{
    for (const std::shared_ptr<CatalogSource> &source : connectedSources()) {
        if (auto seerr = std::dynamic_pointer_cast<SeerrCatalogSource>(source))
            return seerr->canRequest(kind) ? source : nullptr;
    }
    return nullptr;
}

QCoro::Task<QList<MediaItem>> ContextCatalogItemDetailEnvironment::matchLibrary(CatalogItem item)
{
    // Without a matcher the result is an empty list, which the caller sees just as it would a
    // lookup that found no copies.
    CatalogLibraryMatcher *lookup = matcher();
    if (!lookup)
        co_return QList<MediaItem>();
    co_return co_await lookup->match(std::move(item));
}

UrlLauncher &ContextCatalogItemDetailEnvironment::urlLauncher()
{
    return *m_launcher;
}

// The scheduler belongs to the focus manager of the view's window, so the answer is null while the
// view is in no window.
FrameScheduler *ContextCatalogItemDetailEnvironment::frames() const
{
    QQuickItem *item = view();
    QQuickWindow *window = item ? item->window() : nullptr;
    FocusManager *focus = window ? FocusManager::of(*window) : nullptr;
    return focus ? &focus->frames() : nullptr;
}

void ContextCatalogItemDetailEnvironment::showErrorSnackBar(const QString &text)
{
    // The zorvan:: prefix is needed: inside this method the plain name finds the member itself,
    // which hides the free function.
    if (QQuickItem *item = view())
        zorvan::showErrorSnackBar(item, text);
}

QCoro::Task<void> ContextCatalogItemDetailEnvironment::showRequestSheet(std::shared_ptr<CatalogSource> source,
                                                                        MediaKind kind, QString title, qint64 tmdbId)
{
    // Any other type of source, or a missing view, ends the call without a sheet. The cast yields
    // a second shared pointer, held in the coroutine's frame, so the reference passed below stays
    // valid across the wait.
    auto seerr = std::dynamic_pointer_cast<SeerrCatalogSource>(source);
    QPointer<QQuickItem> context(view());
    if (!seerr || !context)
        co_return;
    const i18n::Translations &shownTexts = texts();
    // The sheet keeps the source alive while it is open.
    co_await showSeerrRequestSheet(context.data(), shownTexts, kind, *seerr, std::move(title), tmdbId);
}

QCoro::Task<void> ContextCatalogItemDetailEnvironment::openLibraryItem(MediaItem item)
{
    QPointer<QQuickItem> context(view());
    if (!context)
        co_return;
    MediaDetailPageFactory pages = mediaDetailPageFactory(m_app);
    co_await navigateToMediaItemDetails(context.data(), std::move(pages), std::move(item), false);
}

QCoro::Task<void> ContextCatalogItemDetailEnvironment::openCatalogItem(CatalogItem item)
{
    QPointer<QQuickItem> context(view());
    if (!context)
        co_return;
    co_await navigateToCatalogItem(m_app, context.data(), std::move(item));
}

// Made on the first call and kept. The hook calls view() each time it runs instead of storing an
// item, so cards made while the opener still stood in move over to the page after setView().
MediaCardEnvironment *ContextCatalogItemDetailEnvironment::cards() const
{
    if (!m_cards)
        m_cards = std::make_unique<ContextMediaCardEnvironment>(m_app, nullptr,
                                                                mediaCardHooks(m_app, [this] { return view(); }));
    return m_cards.get();
}

// Built over cards(), which makes the card environment if needed. m_navigation is declared after
// m_cards and so is destroyed before it, which keeps the pointer it was given valid.
BrowseNavigation *ContextCatalogItemDetailEnvironment::browseNavigation() const
{
    if (!m_navigation)
        m_navigation = std::make_unique<NavigatorBrowseNavigation>(m_app, cards());
    return m_navigation.get();
}

bool ContextCatalogItemDetailEnvironment::consumeHandledBack()
{
    QQuickItem *item = view();
    QQuickWindow *window = item ? item->window() : nullptr;
    FocusManager *focus = window ? FocusManager::of(*window) : nullptr;
    return focus && focus->guards().backCoordinator.consumeIfHandled();
}

// Reads m_view, not view(): before the page exists view() gives the opener, and a pop from there
// would close a screen other than this one.
void ContextCatalogItemDetailEnvironment::closePage()
{
    Navigator *navigator = m_view ? Navigator::of(m_view) : nullptr;
    if (navigator)
        navigator->pop(QVariant());
}

QCoro::Task<QVariant> pushCatalogItemDetail(AppContext &app, QQuickItem *from, CatalogItem entry)
{
    Navigator *navigator = from ? Navigator::of(from) : nullptr;
    // The navigator's engine is preferred; the opener's is the fallback when the navigator has
    // none.
    QQmlEngine *engine = navigator ? qmlEngine(navigator) : nullptr;
    if (!engine)
        engine = from ? qmlEngine(from) : nullptr;
    if (!navigator || !engine)
        co_return QVariant();
    // Nothing owns the parts until setParent() below, so the failure branch has to delete them
    // itself.
    auto *parts = new CatalogItemDetailPageParts(app, from, std::move(entry));
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/Zorvan/catalog/screens/CatalogItemDetailScreen.qml")));
    // Passed as initial properties so that the page's bindings find the state and the rows already
    // set when they are first evaluated.
    const QVariantMap properties{{QStringLiteral("screen"), QVariant::fromValue(parts->state)},
                                 {QStringLiteral("rows"), QVariant::fromValue(parts->rows)}};
    QQmlContext *parentContext = qmlContext(navigator) ? qmlContext(navigator) : engine->rootContext();
    auto *page = qobject_cast<QQuickItem *>(component.createWithInitialProperties(properties, parentContext));
    // Null when the component has errors, and also when its root object is not a QQuickItem. The
    // caller gets the same empty QVariant as without a navigator.
    if (!page) {
        appLogger(lcCatalog())
                .warning(QStringLiteral("The catalog entry's page could not be made"), component.errorString());
        delete parts;
        co_return QVariant();
    }
    // From here the page owns the parts, and destroying it destroys them too. With setView() next,
    // view() stops giving the opener and closePage() has a page to work from.
    parts->setParent(page);
    parts->environment->setView(page);
    Route *route = navigator->pushRoute(page);
    // A Back that no element of the page took pops the page.
    QPointer<QQuickItem> guardedPage(page);
    // The handler holds a QPointer, so a key that arrives after the page is destroyed is ignored
    // instead of reaching a dangling item.
    route->node().setKeyHandler([guardedPage](const AppKeyEvent &event) {
        return guardedPage ? handleBackKeyNavigation(guardedPage, event) : KeyResult::ignored;
    });
    // Comes after setView() and pushRoute(), so whatever the state asks of the environment is
    // answered from the pushed page.
    parts->state->start();
    // The shared result is copied into the coroutine's frame before the wait; nothing after it
    // touches the route, the page or the parts, which may be gone by then.
    const SharedFuture<QVariant> result = route->result();
    const QVariant value = co_await result;
    co_return value;
}

void registerCatalogItemDetailRoute(ScreenRoutes &routes)
{
    routes.add<CatalogItem>(screen_route::catalogItemDetail, &pushCatalogItemDetail);
}

} // namespace zorvan
