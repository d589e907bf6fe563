/*
 * Runs the search page of one catalogue source: its state, its list of result cards and the route
 * that pushes it. The debounced base class calls performSearchQuery, which turns the source's
 * entries into media items, and announces each change through stateChanged. The state then
 * refreshes the cards if the result list was replaced, and notifies the properties whose values
 * differ. The view is derived from the base's flags on each read, so there is no separate view
 * state to keep in step. Mounting happens once, and after unmounting the page cannot be mounted
 * again.
 */
#include "app/catalog/screens/catalog_search_screen.h"

#include "app/catalog/services/catalog_log.h"
#include "app/catalog/services/catalog_source.h"
#include "app/composition/context/app_context.h"
#include "app/focus/focus_node.h"
#include "app/i18n/translations.h"
#include "app/navigation/screen_page.h"
#include "app/navigation/screen_routes.h"
#include "app/navigation/view_handle.h"
#include "app/screens/media_navigation_environment.h"
#include "app/utils/platform_detector.h"
#include "app/widgets/cards/context_media_card_environment.h"
#include "app/widgets/cards/media_card.h"

#include <QPointer>

#include <utility>

namespace zorvan {

namespace {

// The source's answer as cards' items, in its order. Holds the source while
// the request runs.
QCoro::Task<QList<MediaItem>> searchSource(std::shared_ptr<CatalogSource> source, QString query)
{
    const QList<CatalogItem> entries = co_await source->search(std::move(query));
    QList<MediaItem> items;
    items.reserve(entries.size());
    for (const CatalogItem &entry : entries)
        items.append(entry.toMediaItem());
    co_return items;
}

} // namespace

// ---- results ----

CatalogSearchResultsModel::CatalogSearchResultsModel(CardEnvironment cards, QObject *parent)
    : QAbstractListModel(parent), m_cardEnvironment(std::move(cards))
{}

MediaCardConfig CatalogSearchResultsModel::configFor(const MediaItem &item)
{
    MediaCardConfig config{.item = item};
    config.forceListMode = true;
    return config;
}

void CatalogSearchResultsModel::setItems(const QList<MediaItem> &items)
{
    const qsizetype before = m_items.size();
    beginResetModel();
    m_items = items;
    QHash<QString, MediaCardState *> cards;
    for (const MediaItem &item : std::as_const(m_items)) {
        const QString key = item.globalKey();
        // Rows with the same key share one card, made from the first of them. Keys A, B, A give
        // three rows but two cards.
        if (cards.contains(key))
            continue;
        // Taking the card out of the old map leaves only unused cards there. Going from A, B to B,
        // C reuses B, creates C and leaves A for the release loop below.
        MediaCardState *card = m_cards.take(key);
        if (card)
            card->setConfig(configFor(item));
        else
            card = new MediaCardState(m_cardEnvironment(), configFor(item), this);
        cards.insert(key, card);
    }
    // Deletion waits for the event loop, since views may still hold these pointers until the model
    // reset has finished.
    for (MediaCardState *gone : std::as_const(m_cards))
        gone->deleteLater();
    m_cards = std::move(cards);
    endResetModel();
    // A reset with the same number of rows replaces the content without changing count, so no
    // signal is due.
    if (before != m_items.size())
        Q_EMIT countChanged();
}

MediaCardState *CatalogSearchResultsModel::cardAt(int row) const
{
    if (row < 0 || row >= m_items.size())
        return nullptr;
    return m_cards.value(m_items.at(row).globalKey());
}

int CatalogSearchResultsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

QVariant CatalogSearchResultsModel::data(const QModelIndex &index, int role) const
{
    // Rejects invalid indexes, rows out of range and indexes of another model, so the at() call
    // below stays within the list.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    switch (role) {
    case CardRole:
        return QVariant::fromValue(cardAt(index.row()));
    case GlobalKeyRole:
        return m_items.at(index.row()).globalKey();
    default:
        return {};
    }
}

QHash<int, QByteArray> CatalogSearchResultsModel::roleNames() const
{
    return {{CardRole, "resultCard"}, {GlobalKeyRole, "globalKey"}};
}

// ---- the page's state ----

CatalogSearchScreenState::CatalogSearchScreenState(CatalogSearchScreenEnvironment &environment,
                                                   std::shared_ptr<CatalogSource> source, QObject *parent)
    : DebouncedMediaSearch(QStringLiteral("CatalogSearch"), parent),
      m_environment(environment),
      m_source(std::move(source)),
      m_results([this]() -> MediaCardEnvironment & { return m_environment.cards(); })
{
    // These texts are read once, so they keep the language the page was opened in. The empty
    // message is built on demand because it quotes the query. Without a source the name is empty.
    const i18n::Translations &texts = m_environment.texts();
    const QString name = m_source ? m_source->displayName() : QString();
    m_title = texts.explore()->searchHint({.source = name});
    m_prompt = texts.explore()->searchPrompt({.source = name});
    m_failed = texts.explore()->searchFailed();
    // The base replaces its list at every answer and clear: the cards follow
    // the list, not every change of the flags.
    connect(this, &DebouncedMediaSearch::stateChanged, this, [this] {
        const QList<MediaItem> &shown = searchResults();
        // QList shares its buffer between copies, so equal size and address mean the same list,
        // without comparing items. The copy in m_shown keeps that buffer alive, so a new list
        // cannot turn up at the same address.
        if (shown.size() == m_shown.size() && shown.constData() == m_shown.constData())
            return;
        m_shown = shown;
        m_results.setItems(m_shown);
    });
    // Connected second on purpose of order: Qt runs slots in connection order, so the cards are
    // already up to date when the view's change is announced.
    connect(this, &DebouncedMediaSearch::stateChanged, this, [this] { m_sections.notify(); });
}

CatalogSearchScreenState::~CatalogSearchScreenState()
{
    unmount();
}

void CatalogSearchScreenState::mount()
{
    // Ignores a repeated call and also a call after unmount(), which is final.
    if (m_mounted || m_unmounted)
        return;
    m_mounted = true;
    // Typing (or the TV's text input) starts at once.
    m_environment.afterNextFrame([this, guard = QPointer<CatalogSearchScreenState>(this)] {
        // The state may be destroyed before the next frame; the guard is then null and the members
        // are not touched.
        if (guard)
            focusSearchField();
    });
}

void CatalogSearchScreenState::unmount()
{
    if (m_unmounted)
        return;
    // The flags change before dispose(), so isSearchHostMounted() already answers false while the
    // base shuts down. They also make the destructor's call harmless after an explicit unmount.
    m_mounted = false;
    m_unmounted = true;
    dispose();
}

bool CatalogSearchScreenState::isSearchHostMounted() const
{
    return m_mounted;
}

CatalogSearchScreenState::View CatalogSearchScreenState::view() const
{
    // A running search comes first, so earlier results or an earlier error are not shown while a
    // new query is pending.
    if (isSearching())
        return View::searching;
    if (!hasSearched())
        return View::prompt;
    if (hasSearchError())
        return View::failed;
    if (searchResults().isEmpty())
        return View::empty;
    return View::results;
}

QString CatalogSearchScreenState::message() const
{
    switch (view()) {
    case View::prompt:
        return m_prompt;
    case View::failed:
        return m_failed;
    case View::empty:
        return m_environment.texts().explore()->searchEmpty({.query = lastSearchQuery()});
    case View::searching:
    case View::results:
        break;
    }
    return QString();
}

int CatalogSearchScreenState::messageIcon() const
{
    // Handles the same views as message(), so an icon appears exactly where there is a text; a new
    // view has to be added to both.
    switch (view()) {
    case View::prompt:
        return promptIcon;
    case View::failed:
        return failedIcon;
    case View::empty:
        return emptyIcon;
    case View::searching:
    case View::results:
        break;
    }
    return 0;
}

bool CatalogSearchScreenState::navigateDownFromField()
{
    if (!m_mounted || view() != View::results)
        return false;
    if (FocusNode *node = firstResultFocusNode())
        node->requestFocus();
    return true;
}

void CatalogSearchScreenState::focusSearchField()
{
    if (m_mounted)
        Q_EMIT fieldFocusRequested();
}

void CatalogSearchScreenState::submit()
{
    // On the desktop Enter does nothing here, and the base's delay alone starts the search.
    if (m_mounted && m_environment.isTvMode())
        handleSearchSubmit();
}

QCoro::Task<QList<MediaItem>> CatalogSearchScreenState::performSearchQuery(QString query)
{
    // The source is copied into the coroutine, so the running request does not depend on this
    // object's member.
    return searchSource(m_source, std::move(query));
}

// ---- the route ----

namespace {

// The page's environment over the application context; its view is set once
// the page exists.
class ContextCatalogSearchScreenEnvironment final : public CatalogSearchScreenEnvironment
{
public:
    explicit ContextCatalogSearchScreenEnvironment(AppContext &context) : m_context(context) {}

    void setView(QQuickItem *view) { m_view.setView(view); }

    const i18n::Translations &texts() const override { return m_context.localeSettings().currentTranslations(); }
    MediaCardEnvironment &cards() override
    {
        // Made on first use. The hook reads the view at each call instead of capturing it now,
        // since the view is set later than this object is made.
        if (!m_cards)
            m_cards = std::make_unique<ContextMediaCardEnvironment>(
                    m_context, nullptr, mediaCardHooks(m_context, [this] { return m_view.view(); }));
        return *m_cards;
    }
    bool isTvMode() const override { return PlatformDetector::isTV(); }
    void afterNextFrame(std::function<void()> action) override { m_view.afterNextFrame(std::move(action)); }

private:
    AppContext &m_context;
    ViewHandle m_view;
    // Declared after m_view so that it is destroyed first; its hooks read that handle.
    std::unique_ptr<ContextMediaCardEnvironment> m_cards;
};

QCoro::Task<QVariant> pushCatalogSearch(AppContext &context, QQuickItem *from, std::shared_ptr<CatalogSource> source)
{
    // A page without a source could not search, so the route fails before anything is allocated.
    if (!source)
        return failedScreenRoute(screen_route::catalogSearch);
    // Created before the state, which keeps a reference to it and so must not outlive it.
    auto *environment = new ContextCatalogSearchScreenEnvironment(context);
    auto *state = new CatalogSearchScreenState(*environment, std::move(source));
    return pushScreenPage(from, QStringLiteral("qrc:/Zorvan/catalog/screens/CatalogSearchScreen.qml"), state,
                          environment, lcCatalog());
}

} // namespace

void registerCatalogSearchRoute(ScreenRoutes &routes)
{
    routes.add<std::shared_ptr<CatalogSource>>(screen_route::catalogSearch, &pushCatalogSearch);
}

} // namespace zorvan
