/*
 * Joins a media item's menu to the watchlists of the catalogue sources: it finds the sources that
 * can take the item, lets the user choose one and changes the entry there. The menu works with
 * plain descriptions (source id, name, listed or not), and mutate() uses the id to get back to the
 * candidate that candidatesFor() resolved or the provider cached. Candidates do not guarantee that
 * their source still exists, so it is locked at each use. The chooser's rows are decorated with
 * QML pieces just before the menu opens.
 */
#include "app/screens/catalog_menu_watchlist.h"

#include "app/catalog/services/catalog_log.h"
#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/i18n/translations.h"
#include "app/media/media_server_client.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/enum_names.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/artwork/catalog_source_logo.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <utility>

namespace zorvan {

namespace {

namespace glyph {
constexpr quint32 bookmarkAdd = 0xE598; // drawn outlined
constexpr quint32 bookmarkAdded = 0xE599; // drawn filled
} // namespace glyph

// A piece of a chooser row made from `qml`, once per engine (kept as the
// engine's child under `name`); null when it cannot be made.
QQmlComponent *chooserComponent(QQmlEngine &engine, const QString &name, const QByteArray &qml)
{
    // The name alone decides the match and `qml` is then ignored, so a name must stand for one QML
    // text only.
    if (auto *made = engine.findChild<QQmlComponent *>(name, Qt::FindDirectChildrenOnly))
        return made;
    // The engine is the parent, so the component lives as long as the engine and the search above
    // finds it next time.
    auto *component = new QQmlComponent(&engine, &engine);
    component->setObjectName(name);
    component->setData(qml, QUrl(QStringLiteral("qrc:/Zorvan/screens/") + name + QStringLiteral(".qml")));
    if (!component->isReady()) {
        appLogger(lcCatalog())
                .warning(QStringLiteral("A watchlist chooser row could not be drawn"), component->errorString());
        // A failed component is not kept, so the next chooser tries again.
        delete component;
        return nullptr;
    }
    return component;
}

// The source's mark at 20 in the on-surface colour, before the name.
QQmlComponent *sourceMarkComponent(QQmlEngine &engine, const QString &sourceId)
{
    // A source without artwork gets no mark, and its row starts with the name.
    if (CatalogSourceMark::assetPath(sourceId).isEmpty())
        return nullptr;
    const QByteArray qml = "import QtQuick\nimport Zorvan\nCatalogSourceLogo { sourceId: \"" + sourceId.toLatin1()
            + "\"; size: 20 }\n";
    return chooserComponent(engine, QStringLiteral("WatchlistChooserMark_") + sourceId, qml);
}

// The bookmark at the row's end: filled when the entry is on that watchlist.
QQmlComponent *bookmarkComponent(QQmlEngine &engine, bool onWatchlist)
{
    // The glyph and the fill change together with the state; the two states have separate names
    // below, so each is made once.
    const QByteArray qml = "import QtQuick\nimport Zorvan\nAppIcon { icon: "
            + QByteArray::number(onWatchlist ? glyph::bookmarkAdded : glyph::bookmarkAdd)
            + "; fill: " + (onWatchlist ? "1" : "0") + "; size: 18; color: FocusTheme.onSurface }\n";
    return chooserComponent(engine,
                            onWatchlist ? QStringLiteral("WatchlistChooserBookmarkOn")
                                        : QStringLiteral("WatchlistChooserBookmarkOff"),
                            qml);
}

// Keeps the source alive while its watchlist loads.
QCoro::Task<void> loadWatchlist(std::shared_ptr<CatalogSource> source)
{
    co_await source->ensureWatchlistLoaded();
}

} // namespace

CatalogMenuWatchlist::CatalogMenuWatchlist(CatalogSourcesProvider *provider, WatchlistMutationGuard &inFlight,
                                           const i18n::Translations &texts, ShowChooser showChooser)
    : m_provider(provider), m_inFlight(inFlight), m_texts(texts), m_showChooser(std::move(showChooser))
{}

bool CatalogMenuWatchlist::hasWatchlistSource() const
{
    // The provider may be destroyed or disposed while the menu's helper still exists, so both are
    // checked before it is asked.
    return m_provider && !m_provider->isDisposed() && m_provider->watchlistCapableSource() != nullptr;
}

MediaWatchlistCandidate CatalogMenuWatchlist::describe(MediaKind kind, const WatchlistCandidate &candidate)
{
    MediaWatchlistCandidate described;
    // The lock holds the source through the three reads. If it is gone, the description keeps its
    // default values.
    if (const std::shared_ptr<CatalogSource> source = candidate.lockedSource()) {
        described.sourceId = enumName(source->id());
        described.sourceName = source->displayName();
        // Only an answer equal to true counts as listed; any other answer offers adding.
        described.onWatchlist = source->isOnWatchlist(kind, candidate.ids) == true;
    }
    return described;
}

QList<MediaWatchlistCandidate> CatalogMenuWatchlist::describeAll(MediaKind kind,
                                                                 const QList<WatchlistCandidate> &candidates)
{
    QList<MediaWatchlistCandidate> described;
    for (const WatchlistCandidate &candidate : candidates) {
        // Sources that are gone leave no row, so the result may be shorter than the candidates.
        if (candidate.lockedSource())
            described.append(describe(kind, candidate));
    }
    return described;
}

std::optional<QList<MediaWatchlistCandidate>> CatalogMenuWatchlist::cachedCandidatesFor(const MediaItem &item) const
{
    // No value means that the candidates are not known, while an empty list means they are known
    // and no source is left to offer.
    if (!m_provider || m_provider->isDisposed())
        return std::nullopt;
    const std::optional<QList<WatchlistCandidate>> cached = m_provider->cachedWatchlistCandidatesFor(item);
    if (!cached)
        return std::nullopt;
    return describeAll(item.kind(), *cached);
}

QCoro::Task<QList<MediaWatchlistCandidate>>
CatalogMenuWatchlist::candidatesFor(MediaItem item, std::shared_ptr<MediaServerClient> client)
{
    QPointer<CatalogSourcesProvider> provider = m_provider;
    if (!provider || provider->isDisposed())
        co_return QList<MediaWatchlistCandidate>();
    const QList<WatchlistCandidate> candidates = co_await provider->watchlistCandidatesFor(item, std::move(client));
    // Kept under the item's key so that mutate() works on the same candidates the menu was built
    // from; a new lookup replaces them.
    m_resolved.insert(CatalogSourcesProvider::watchlistItemKey(item), candidates);
    co_return describeAll(item.kind(), candidates);
}

void CatalogMenuWatchlist::ensureLoaded()
{
    if (!m_provider || m_provider->isDisposed())
        return;
    // Each load runs detached, so this returns without waiting and one failing source does not
    // stop the others.
    for (const std::shared_ptr<CatalogSource> &source : m_provider->watchlistCapableSources())
        startWatchlistLoad(source);
}

QCoro::Task<bool> CatalogMenuWatchlist::mutate(MediaItem item, MediaWatchlistCandidate candidate, bool add)
{
    const QString key = CatalogSourcesProvider::watchlistItemKey(item);
    QList<WatchlistCandidate> known = m_resolved.value(key);
    // The provider's cache stands in when nothing, or only an empty list, was resolved here, as
    // for a menu built from cachedCandidatesFor().
    if (known.isEmpty() && m_provider)
        known = m_provider->cachedWatchlistCandidatesFor(item).value_or(QList<WatchlistCandidate>());
    for (const WatchlistCandidate &entry : std::as_const(known)) {
        const std::shared_ptr<CatalogSource> source = entry.lockedSource();
        // The locked source stays alive in this coroutine until the change is finished. The shared
        // m_inFlight guard goes along with the request.
        if (source && enumName(source->id()) == candidate.sourceId)
            co_return co_await mutateWatchlistMembership(m_inFlight, item.kind(), entry, add);
    }
    // Thrown inside the coroutine, so it reaches the caller when the task is awaited.
    throw StateError(QStringLiteral("The watchlist source is gone"));
}

QCoro::Task<std::optional<MediaWatchlistCandidate>>
CatalogMenuWatchlist::chooseSource(QList<MediaWatchlistCandidate> candidates, bool focusFirst,
                                   std::optional<QPointF> anchor)
{
    // The task is passed on directly; all it needs is handed over as arguments.
    return chooseWatchlistSource(m_showChooser, m_texts, std::move(candidates), focusFirst, anchor);
}

void startWatchlistLoad(std::shared_ptr<CatalogSource> source)
{
    // A failed load is logged at debug level only, since no one waits for its result.
    runDetached(loadWatchlist(std::move(source)), QStringLiteral("Watchlist load failed"), LogLevel::debug);
}

QCoro::Task<std::optional<MediaWatchlistCandidate>>
chooseWatchlistSource(CatalogMenuWatchlist::ShowChooser show, const i18n::Translations &texts,
                      QList<MediaWatchlistCandidate> candidates, bool focusFirst, std::optional<QPointF> anchor)
{
    // With nothing to show, the answer is the same as for a menu closed without a choice.
    if (!show || candidates.isEmpty())
        co_return std::nullopt;
    // The texts are read before the menu shows.
    const QString removeText = texts.explore()->removeFromWatchlist();
    const QString addText = texts.explore()->addToWatchlist();
    AppMenuRequest request{.focusFirstItem = focusFirst};
    request.position = anchor;
    for (const MediaWatchlistCandidate &candidate : std::as_const(candidates)) {
        AppMenuItem row{.value = candidate.sourceId, .label = candidate.sourceName};
        // The subtitle names what choosing the row does, and the icon shows the present state: a
        // listed entry reads as remove and has the filled bookmark.
        row.subtitle = candidate.onWatchlist ? removeText : addText;
        row.icon = candidate.onWatchlist ? glyph::bookmarkAdded : glyph::bookmarkAdd;
        request.entries.push_back(std::move(row));
    }
    const std::optional<QVariant> chosen = co_await show(std::move(request));
    // Closing the menu without a choice arrives as no value or an invalid one.
    if (!chosen || !chosen->isValid())
        co_return std::nullopt;
    const QString id = chosen->toString();
    // The menu returns only the source id, so the full description is found again in the list,
    // which this coroutine holds as its own copy during the wait.
    for (const MediaWatchlistCandidate &candidate : std::as_const(candidates)) {
        if (candidate.sourceId == id)
            co_return MediaWatchlistCandidate(candidate);
    }
    co_return std::nullopt;
}

void decorateWatchlistChooserRows(QQmlEngine &engine, AppMenuEntries &entries)
{
    for (AppMenuEntry &entry : entries) {
        // Entries of other kinds in the menu are passed over.
        auto *row = std::get_if<AppMenuItem>(&entry);
        if (!row)
            continue;
        row->leading = sourceMarkComponent(engine, row->value.toString());
        // The row has no field of its own for the listed state; the glyph set by
        // chooseWatchlistSource() tells it.
        if (row->icon == glyph::bookmarkAdded || row->icon == glyph::bookmarkAdd) {
            row->trailing = bookmarkComponent(engine, row->icon == glyph::bookmarkAdded);
            // The plain icon goes only once the drawn bookmark exists, so a row whose component
            // failed still shows its state.
            if (row->trailing)
                row->icon.reset();
        }
    }
}

QCoro::Task<std::optional<QVariant>> presentWatchlistSourceChooser(QPointer<QQuickItem> anchor, AppMenuRequest request)
{
    Navigator *root = anchor ? rootNavigatorOf(anchor) : nullptr;
    // Without an item on screen or a navigator there is nowhere to open the menu, which counts as
    // no choice.
    if (!root || !anchor)
        co_return std::nullopt;
    QQuickWindow *window = anchor->window();
    // A given position is in global coordinates and is turned into the window's. Without one the
    // menu opens at the anchor's centre: an anchor of 100 by 40 gives its point (50, 20), mapped
    // to the scene.
    if (request.position && window)
        request.position = window->mapFromGlobal(request.position->toPoint());
    else if (window)
        request.position = anchor->mapToScene(QPointF(anchor->width() / 2, anchor->height() / 2));
    // An anchor without a QML engine leaves the rows undecorated, with their plain icons.
    if (QQmlEngine *engine = qmlEngine(anchor))
        decorateWatchlistChooserRows(*engine, request.entries);
    co_return co_await showAdaptiveAppMenu(*root, std::move(request), std::nullopt, true);
}

} // namespace zorvan
