/*
 * Runs the detail page of one catalog entry: it loads the detail, the library copies and the
 * watchlist, publishes them through models and signals, and owns the focus anchors their rows use.
 * start() shows the entry's own tags and links first, then starts the loads, which may finish in
 * either order. A loaded detail replaces tags, links, relations and cast, while library copies are
 * merged into those already found. Keys on an anchor go through anchorKey(), which either
 * activates the target or asks the focus model; the model's answer returns through moveFocusTo().
 * Model rows hold raw anchor pointers, so anchors are made before the rows that show them.
 */
#include "app/catalog/screens/catalog_item_detail_state.h"

#include "app/catalog/core/catalog_labels.h"
#include "app/catalog/screens/catalog_item_detail_sections.h"
#include "app/catalog/screens/catalog_navigation.h"
#include "app/catalog/services/catalog_log.h"
#include "app/catalog/services/catalog_source.h"
#include "app/catalog/services/watchlist_refusal.h"
#include "app/focus/focus_node.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/media/items/media_item_merging.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/update_notice.h"

#include <QQuickItem>
#include <QSet>

#include <algorithm>

namespace zorvan {

namespace {

const QString kLibraryMatchPrefix = QStringLiteral("catalog_library_match_");

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

bool isPresent(const std::optional<QString> &text)
{
    return text && !isBlank(*text);
}

// Takes the anchor out of the focus tree before it goes.
void dropAnchor(std::unique_ptr<QQuickItem> &anchor)
{
    if (anchor)
        anchor->setParentItem(nullptr);
    anchor.reset();
}

// Gives null for an empty slot, so callers may ask before an anchor exists.
FocusNode *nodeOf(const std::unique_ptr<QQuickItem> &anchor)
{
    return anchor ? FocusNode::of(anchor.get()) : nullptr;
}

// The watchlist source loads its snapshot; it lives until the load ends.
QCoro::Task<void> loadWatchlist(std::shared_ptr<CatalogSource> source)
{
    co_await source->ensureWatchlistLoaded();
}

AppLogger detailLog()
{
    return appLogger(lcCatalog());
}

using FocusBand = CatalogItemDetailFocus::Band;

} // namespace

// Opens nothing: it logs the entry and completes. The co_return makes the body a coroutine, so it
// can be run like the other tasks.
QCoro::Task<void> CatalogItemDetailEnvironment::openCatalogItem(CatalogItem item)
{
    detailLog().warning(QStringLiteral("No page to open the catalog entry %1 in").arg(item.identityKey()));
    co_return;
}

CatalogItemDetailScreenState::CatalogItemDetailScreenState(CatalogItem entry, CatalogItemDetailEnvironment &environment,
                                                           QObject *parent)
    : QObject(parent),
      m_entry(std::move(entry)),
      m_env(environment),
      m_backAnchor(FocusNode::makeAnchor(QStringLiteral("catalog_detail_back"))),
      m_spoilerAnchor(FocusNode::makeAnchor(QStringLiteral("catalog_spoiler_tags"))),
      m_matchModel(new CatalogLibraryMatchModel(this)),
      m_linkModel(new CatalogItemDetailLinkModel(this)),
      m_relationModel(new CatalogItemDetailRelationModel(this)),
      m_tagModel(new CatalogItemDetailTagModel(this)),
      m_focus(new CatalogItemDetailFocus([this] { return focusBands(); },
                                         [this](const CatalogItemDetailFocus::Target &target) { moveFocusTo(target); },
                                         this)),
      m_sections(new CatalogItemDetailSections(*this))
{
    // The spoiler button is alone in its band, hence index 0. Link, relation and library anchors
    // get their handlers later, when their rows are built.
    bindAnchorKeys(m_spoilerAnchor.get(), FocusBand::spoilerReveal, 0);
}

CatalogItemDetailScreenState::~CatalogItemDetailScreenState()
{
    // Loads still running end at their next step without touching the page.
    m_life.end();
    // The watchlist source is shared and may outlive the page, so the listener is taken off before
    // the page's members go.
    QObject::disconnect(m_watchlistListener);
    dropAnchor(m_backAnchor);
    dropAnchor(m_spoilerAnchor);
    for (auto &anchor : m_linkAnchors)
        dropAnchor(anchor);
    for (auto &anchor : m_relationAnchors)
        dropAnchor(anchor);
    for (auto &[key, anchor] : m_matchAnchors)
        dropAnchor(anchor);
}

void CatalogItemDetailScreenState::start()
{
    // A second call does nothing, so the loads and the listener are set up once per page.
    if (m_started)
        return;
    m_started = true;
    syncDetailCollections(m_entry);
    runDetached(resolveMatches(m_entry), QStringLiteral("Catalog library match stopped"));
    runDetached(loadDetail(), QStringLiteral("Catalog detail load stopped"), LogLevel::debug);
    m_watchlistSource = m_env.watchlistSourceFor(m_entry);
    m_requestSource = m_env.requestSourceFor(m_entry.kind);
    if (m_watchlistSource) {
        // Listening begins before the load below, so a change reported by that load reaches the
        // page.
        m_watchlistListener = connect(&m_watchlistSource->watchlistChanges(), &WatchlistChangeNotifier::changed, this,
                                      &CatalogItemDetailScreenState::onWatchlistChanged);
        // This tests for an unknown answer, not for "not on the list": an entry known to be off
        // the list holds false and needs no load.
        if (!m_watchlistSource->isOnWatchlist(m_entry.kind, m_entry.ids))
            runDetached(loadWatchlist(m_watchlistSource), QStringLiteral("Catalog watchlist load failed"),
                        LogLevel::debug);
    }
    notifyActions();
    // The focus waits for a frame so that the action bar has been drawn, and hasActions() is asked
    // then, with the data of that moment.
    afterFrame([this] {
        if (hasActions())
            Q_EMIT actionBarFocusRequested();
    });
}

// Null when the entry's source is not among the connected ones; loadDetail() then ends at once and
// the page keeps the entry's own data.
std::shared_ptr<CatalogSource> CatalogItemDetailScreenState::ownSource() const
{
    for (const std::shared_ptr<CatalogSource> &source : m_env.connectedSources()) {
        if (source && source->id() == m_entry.source)
            return source;
    }
    return nullptr;
}

// ---- the action bar ----

std::optional<bool> CatalogItemDetailScreenState::isOnWatchlist() const
{
    // The result has three states: none while there is no source or the source cannot tell yet,
    // else true or false.
    if (!m_watchlistSource)
        return std::nullopt;
    return m_watchlistSource->isOnWatchlist(item().kind, item().ids);
}

QString CatalogItemDetailScreenState::watchlistLabel() const
{
    const auto *explore = m_env.texts().explore();
    // Comparing the optional with true makes an unknown state read as "add".
    return isOnWatchlist() == true ? explore->removeFromWatchlist() : explore->addToWatchlist();
}

bool CatalogItemDetailScreenState::hasTrailer() const
{
    return isPresent(item().trailerUrl);
}

bool CatalogItemDetailScreenState::canRequest() const
{
    // A request needs the TMDB id as well as a request source. openRequestSheet() dereferences
    // that id on the strength of this check.
    return m_requestSource && item().ids.tmdb.has_value();
}

void CatalogItemDetailScreenState::notifyActions()
{
    // actionsChanged goes out on each call, whatever the sections above found, and the cast strip
    // is set up again from it, since its Up key may lead to the action bar.
    m_actionSections.notify();
    Q_EMIT actionsChanged();
}

void CatalogItemDetailScreenState::onWatchlistChanged()
{
    notifyActions();
}

void CatalogItemDetailScreenState::toggleWatchlist()
{
    runDetached(runToggleWatchlist(), QStringLiteral("Catalog watchlist change stopped"));
}

QCoro::Task<void> CatalogItemDetailScreenState::runToggleWatchlist()
{
    // The local pointer keeps the source alive across the awaits below. The busy flag turns away a
    // second press while a change is under way, so an add and a remove cannot overlap.
    std::shared_ptr<CatalogSource> source = m_watchlistSource;
    if (!source || m_watchlistBusy)
        co_return;
    const std::optional<bool> onList = isOnWatchlist();
    if (!onList) {
        // Nothing to change before the snapshot says where the entry stands.
        runDetached(loadWatchlist(source), QStringLiteral("Catalog watchlist load failed"), LogLevel::debug);
        co_return;
    }
    // Kind, ids and identity are copied before the await, so a detail arriving meanwhile cannot
    // change which entry the call and the log line refer to.
    const MediaKind kind = item().kind;
    const CatalogItemIds ids = item().ids;
    const QString identity = item().identityKey();
    m_watchlistBusy = true;
    notifyActions();
    // The failure is carried out of the catch block so that one path after it serves both
    // outcomes: an error is shown if there was one, then the busy flag is cleared. If the flag
    // stayed set, later presses would be ignored.
    std::exception_ptr failure;
    try {
        // The label follows the source's change notices, not this call.
        if (*onList)
            co_await m_life.guard(source->removeFromWatchlist(kind, ids));
        else
            co_await m_life.guard(source->addToWatchlist(kind, ids));
    } catch (...) {
        failure = std::current_exception();
        detailLog().debug(QStringLiteral("Catalog watchlist update failed for ") + identity, errorText(failure));
    }
    if (failure)
        m_env.showErrorSnackBar(watchlistChangeFailureText(m_env.texts(), failure));
    m_watchlistBusy = false;
    notifyActions();
}

void CatalogItemDetailScreenState::openRequestSheet()
{
    if (!canRequest())
        return;
    const CatalogItem &shown = item();
    runDetached(m_env.showRequestSheet(m_requestSource, shown.kind, shown.title, *shown.ids.tmdb),
                QStringLiteral("Catalog request sheet failed"));
}

void CatalogItemDetailScreenState::openTrailer()
{
    if (hasTrailer())
        openExternalUrl(item().trailerUrl->trimmed());
}

// Serves both trailers and links. A malformed address, a launcher that declines and a launcher
// that throws all end in a debug log line; the user gets no message.
void CatalogItemDetailScreenState::openExternalUrl(const QString &url)
{
    const std::optional<QUrl> address = externalCatalogUrl(url.trimmed());
    if (!address) {
        detailLog().debug(QStringLiteral("Catalog external URL is invalid: ") + url);
        return;
    }
    try {
        if (!m_env.urlLauncher().launch(*address))
            detailLog().debug(QStringLiteral("Catalog external URL could not be opened: ") + url);
    } catch (...) {
        detailLog().debug(QStringLiteral("Catalog external URL failed to open: ") + url,
                          errorText(std::current_exception()));
    }
}

void CatalogItemDetailScreenState::openLibraryMatch(int row)
{
    // There is no list until the first match ends, and the row number comes from outside, so both
    // are checked before the lookup.
    if (!m_libraryMatches || row < 0 || row >= m_libraryMatches->size())
        return;
    runDetached(m_env.openLibraryItem(m_libraryMatches->at(row)), QStringLiteral("Library item page failed"));
}

void CatalogItemDetailScreenState::handleSystemBack()
{
    // A back press the environment reports as already handled is used up here; closing the page as
    // well would make one press act twice.
    if (m_env.consumeHandledBack())
        return;
    m_env.closePage();
}

// ---- tags and links ----

bool CatalogItemDetailScreenState::hasSpoilerTags() const
{
    return std::any_of(m_tags.begin(), m_tags.end(), [](const CatalogTag &tag) { return tag.isSpoiler; });
}

QStringList CatalogItemDetailScreenState::visibleTagNames() const
{
    QStringList names;
    for (const CatalogTag &tag : m_tags) {
        if (!tag.isSpoiler || m_spoilerTagsRevealed)
            names << tag.name;
    }
    return names;
}

// Replaces the tags and links as a whole. It runs first with the bare entry and again with the
// loaded detail, so nothing from the first run may be left behind.
void CatalogItemDetailScreenState::syncDetailCollections(const CatalogItem &shown)
{
    QList<CatalogTag> tags;
    for (const CatalogTag &tag : shown.tags.value_or(QList<CatalogTag>())) {
        if (!isBlank(tag.name))
            tags << tag;
    }
    // Unranked tags count as -1, so they come last.
    std::stable_sort(tags.begin(), tags.end(), [](const CatalogTag &a, const CatalogTag &b) {
        // The sort is stable, so equal ranks keep the source's order: ranks 80, none, 95, 80 come
        // out as 95, 80, 80, none.
        return a.rank.value_or(-1) > b.rank.value_or(-1);
    });
    m_tags = std::move(tags);

    m_streamingLinks.clear();
    m_otherLinks.clear();
    for (const CatalogLink &link : shown.links.value_or(QList<CatalogLink>())) {
        if (isBlank(link.label) || isBlank(link.url))
            continue;
        (link.isStreaming ? m_streamingLinks : m_otherLinks) << link;
    }
    for (auto &anchor : m_linkAnchors)
        dropAnchor(anchor);
    m_linkAnchors.clear();
    QList<CatalogItemDetailLinkModel::Row> rows;
    const auto *detail = m_env.texts().explore()->detail();
    // Streaming links come first and the index runs on through both groups: with 2 streaming and 3
    // other links, the first other link has index 2. Anchors and model rows share this numbering,
    // and activateAnchor() looks the link up by it.
    for (const QList<CatalogLink> *group : {&m_streamingLinks, &m_otherLinks}) {
        for (const CatalogLink &link : *group) {
            m_linkAnchors.push_back(FocusNode::makeAnchor());
            bindAnchorKeys(m_linkAnchors.back().get(), FocusBand::link, int(m_linkAnchors.size()) - 1);
            rows.append({link, detail->openOn({.site = link.label}), m_linkAnchors.back().get()});
        }
    }
    m_linkModel->setRows(std::move(rows));
    m_tagModel->setNames(visibleTagNames());
    Q_EMIT tagsChanged();
}

// Makes one anchor per relation, in grid order. The index is fixed in each key handler, so a new
// list gets new anchors instead of reusing the old ones.
void CatalogItemDetailScreenState::replaceRelationFocusNodes(int count)
{
    for (auto &anchor : m_relationAnchors)
        dropAnchor(anchor);
    m_relationAnchors.clear();
    for (int i = 0; i < count; ++i) {
        m_relationAnchors.push_back(FocusNode::makeAnchor());
        bindAnchorKeys(m_relationAnchors.back().get(), FocusBand::relation, i);
    }
}

// ---- the detail ----

QCoro::Task<void> CatalogItemDetailScreenState::loadDetail()
{
    std::shared_ptr<CatalogSource> source = ownSource();
    if (!source)
        co_return;
    const QString identity = m_entry.identityKey();
    try {
        CatalogItem asked = m_entry;
        CatalogDetail detail = co_await m_life.guard(source->fetchDetail(std::move(asked)));
        // The groups are flattened into one list and each entry keeps its group's type. Groups of
        // 2 and 1 entries give indices 0, 1 and 2, which the anchors, the model rows and
        // openRelation() share.
        QList<Relation> relations;
        for (const CatalogRelation &group : detail.relations) {
            for (const CatalogItem &related : group.items)
                relations.append({related, group.type});
        }
        // The anchors must exist before the rows are built, because each row takes the raw pointer
        // of the anchor at its own index.
        syncDetailCollections(detail.item);
        replaceRelationFocusNodes(int(relations.size()));
        QList<CatalogItemDetailRelationModel::Row> rows;
        for (int i = 0; i < relations.size(); ++i)
            rows.append({relations[i].item, relations[i].type, relationLabel(m_env.texts(), relations[i].type),
                         m_relationAnchors[i].get()});

        // These members are set before detailChanged because its listeners read the cast,
        // recommendations and relations at once. tagsChanged has already gone out with the former
        // cast in place, so it is detailChanged that brings the strip up to date.
        m_detailItem = detail.item;
        m_cast = std::move(detail.cast);
        m_recommendations = std::move(detail.recommendations);
        m_relations = std::move(relations);
        m_relationModel->setRows(std::move(rows));
        Q_EMIT detailChanged();
        // The detail may bring a trailer or a TMDB id the entry lacked, which changes what the
        // action bar can offer.
        notifyActions();

        // The detail knows ids the entry lacked: its copies may be others.
        const QStringList entryKeys = m_entry.ids.allKeys();
        const QStringList detailKeys = m_detailItem->ids.allKeys();
        // One new key is enough to match again. An entry with keys a and a detail with a and b
        // starts a second match; an entry with a and b and a detail with just a does not.
        const bool addsIds = std::any_of(detailKeys.begin(), detailKeys.end(),
                                         [&entryKeys](const QString &key) { return !entryKeys.contains(key); });
        if (addsIds)
            runDetached(resolveMatches(*m_detailItem), QStringLiteral("Catalog library match stopped"));
    } catch (...) {
        // If the fetch itself fails, nothing has been replaced yet and the page goes on showing
        // the entry's own data.
        detailLog().debug(QStringLiteral("Catalog detail load failed for ") + identity,
                          errorText(std::current_exception()));
    }
}

// ---- library matches ----

QCoro::Task<void> CatalogItemDetailScreenState::resolveMatches(CatalogItem item)
{
    const QString identity = item.identityKey();
    // None stands for a failed match, which differs from a successful match that found no copies.
    std::optional<QList<MediaItem>> found;
    try {
        found = co_await m_life.guard(m_env.matchLibrary(std::move(item)));
    } catch (...) {
        detailLog().warning(QStringLiteral("Catalog library match failed for ") + identity,
                            errorText(std::current_exception()));
    }
    // A failed match leaves copies found earlier in place. If no match has ended before, an empty
    // result is merged so that libraryState() leaves "checking".
    if (found)
        mergeMatches(*found);
    else if (!m_libraryMatches)
        mergeMatches({}); // the section stops showing progress
}

// Adds newly found copies to those already shown and rebuilds the rows, reusing the anchor of each
// copy that remains. Anchors are keyed by the copy's global key and not by row, so a copy keeps
// its focus node when the merge moves it.
void CatalogItemDetailScreenState::mergeMatches(const QList<MediaItem> &incoming)
{
    // The focused copy is noted before anchors are dropped and rows replaced, since the redraw can
    // take the focus away.
    std::optional<QString> focusedKey;
    for (const auto &[key, anchor] : m_matchAnchors) {
        if (nodeOf(anchor)->hasPrimaryFocus())
            focusedKey = key;
    }
    const QList<MediaItem> merged = mergeLibraryCopies(m_libraryMatches.value_or(QList<MediaItem>()), incoming);
    QSet<QString> keys;
    for (const MediaItem &copy : merged)
        keys.insert(copy.globalKey());
    // Erasing yields the next iterator, so the loop steps forward itself only when it keeps an
    // anchor.
    for (auto it = m_matchAnchors.begin(); it != m_matchAnchors.end();) {
        if (keys.contains(it->first)) {
            ++it;
            continue;
        }
        dropAnchor(it->second);
        it = m_matchAnchors.erase(it);
    }
    m_libraryMatchNodeOrder.clear();
    QList<CatalogLibraryMatchModel::Row> rows;
    for (const MediaItem &copy : merged) {
        const QString key = copy.globalKey();
        auto found = m_matchAnchors.find(key);
        if (found == m_matchAnchors.end()) {
            found = m_matchAnchors.emplace(key, FocusNode::makeAnchor(kLibraryMatchPrefix + key)).first;
            FocusNode *node = nodeOf(found->second);
            // The handler captures the node and not a row number, because an anchor kept by a
            // later merge may stand in another row.
            node->setKeyHandler([this, node](const AppKeyEvent &event) { return libraryMatchKey(node, event); });
        }
        // This list maps row numbers to nodes for the focus model. It holds plain pointers, so it
        // is rebuilt in each merge after the dropped anchors are gone.
        m_libraryMatchNodeOrder.append(nodeOf(found->second));
        rows.append({copy, libraryMatchTitle(copy), libraryMatchSubtitle(copy, m_env.texts()), found->second.get()});
    }
    // The copies are stored before the signal, as its listeners may ask for libraryState().
    m_libraryMatches = merged;
    m_matchModel->setRows(std::move(rows));
    Q_EMIT libraryMatchesChanged();

    if (focusedKey && keys.contains(*focusedKey)) {
        // The same copy gets the focus back once the rows are drawn again.
        const QString key = *focusedKey;
        // The anchor is looked up again by key because another merge may drop it before the frame
        // comes.
        afterFrame([this, key] {
            const auto found = m_matchAnchors.find(key);
            if (found == m_matchAnchors.end())
                return;
            FocusNode *node = nodeOf(found->second);
            // An anchor outside a window has no drawn row to focus, and a node that still has the
            // focus needs no second request.
            if (found->second->window() && !node->hasPrimaryFocus())
                node->requestFocus();
        });
    }
}

CatalogItemDetailScreenState::LibraryState CatalogItemDetailScreenState::libraryState() const
{
    // No list means that no match has ended yet; an empty list means that one ended without
    // copies.
    if (!m_libraryMatches)
        return LibraryState::checking;
    return m_libraryMatches->isEmpty() ? LibraryState::notInLibrary : LibraryState::inLibraries;
}

// Takes the first name that is not blank: the library's title, then the server's name, then the
// backend's product name.
QString CatalogItemDetailScreenState::libraryMatchTitle(const MediaItem &item)
{
    if (isPresent(item.libraryTitle()))
        return *item.libraryTitle();
    if (isPresent(item.serverName()))
        return *item.serverName();
    switch (item.backend()) {
    case MediaBackend::jellyfin:
        return QStringLiteral("Jellyfin");
    case MediaBackend::emby:
        return QStringLiteral("Emby");
    case MediaBackend::plex:
        break;
    }
    return QStringLiteral("Plex");
}

// Gives the label of the version with the greatest resolution height. Versions without a known
// height are passed over, and none is returned when that leaves nothing. On a tie the first one
// wins: of heights 1080, 2160 and 2160, the second version is used.
std::optional<QString> CatalogItemDetailScreenState::libraryMatchQuality(const MediaItem &item,
                                                                         const i18n::Translations &texts)
{
    const MediaVersion *best = nullptr;
    int bestHeight = 0;
    // The list is held in a local because best points into it until the label is made.
    const QList<MediaVersion> versions = item.mediaVersions().value_or(QList<MediaVersion>());
    for (const MediaVersion &version : versions) {
        const std::optional<int> height = version.resolutionHeight();
        if (!height)
            continue;
        if (!best || *height > bestHeight) {
            best = &version;
            bestHeight = *height;
        }
    }
    if (!best)
        return std::nullopt;
    return best->displayLabel(texts);
}

QString CatalogItemDetailScreenState::libraryMatchSubtitle(const MediaItem &item, const i18n::Translations &texts)
{
    QStringList parts;
    if (const std::optional<QString> quality = libraryMatchQuality(item, texts))
        parts << *quality;
    // The server is added only when the library's title heads the row. A library "Movies" on a
    // server "Attic" reads "Movies" with "Attic" in the subtitle; without a library title "Attic"
    // is itself the title and is not repeated.
    if (isPresent(item.libraryTitle()) && isPresent(item.serverName()))
        parts << *item.serverName();
    return parts.join(QStringLiteral(" • "));
}

// ---- focus ----

QQuickItem *CatalogItemDetailScreenState::backFocusAnchor() const
{
    return m_backAnchor.get();
}

QQuickItem *CatalogItemDetailScreenState::spoilerFocusAnchor() const
{
    return m_spoilerAnchor.get();
}

FocusNode *CatalogItemDetailScreenState::backFocusNode() const
{
    return nodeOf(m_backAnchor);
}

FocusNode *CatalogItemDetailScreenState::spoilerFocusNode() const
{
    return nodeOf(m_spoilerAnchor);
}

QList<FocusNode *> CatalogItemDetailScreenState::linkFocusNodes() const
{
    QList<FocusNode *> nodes;
    for (const auto &anchor : m_linkAnchors)
        nodes << nodeOf(anchor);
    return nodes;
}

QList<FocusNode *> CatalogItemDetailScreenState::relationFocusNodes() const
{
    QList<FocusNode *> nodes;
    for (const auto &anchor : m_relationAnchors)
        nodes << nodeOf(anchor);
    return nodes;
}

// Runs the work once the next frame is done, when delegates for changed rows can exist. Without a
// scheduler the work is dropped, so callers use it for focus moves and not for state changes.
void CatalogItemDetailScreenState::afterFrame(std::function<void()> work)
{
    FrameScheduler *frames = m_env.frames();
    if (!frames)
        return;
    const QPointer<CatalogItemDetailScreenState> self(this);
    // The page may be destroyed before the frame comes; the weak pointer then skips the work,
    // which captures the page directly.
    frames->addPostFrameCallback([self, work = std::move(work)] {
        if (self)
            work();
    });
    // Asks for a frame, so the callback does not have to wait until something else causes a
    // redraw.
    frames->scheduleFrame();
}

bool CatalogItemDetailScreenState::requestNodeFocus(FocusNode *node)
{
    if (!node)
        return false;
    node->requestFocus();
    // An item outside a window has no place on the page to scroll to, so the focus is requested
    // without a reveal.
    if (node->item()->window())
        Q_EMIT revealRequested(node->item());
    return true;
}

// The focus model calls this back for the bands as they are now. Relations and library copies are
// counted by their focus nodes and not by their data, so an index below the count has a node to go
// to.
CatalogItemDetailFocus::Bands CatalogItemDetailScreenState::focusBands() const
{
    return {
            .hasActions = hasActions(),
            .hasSpoilerReveal = hasSpoilerReveal(),
            .streamingLinks = int(m_streamingLinks.size()),
            .otherLinks = int(m_otherLinks.size()),
            .libraryMatches = int(m_libraryMatchNodeOrder.size()),
            .castMembers = m_cast ? int(m_cast->size()) : 0,
            .relations = int(m_relationAnchors.size()),
            .recommendations = m_recommendations ? int(m_recommendations->size()) : 0,
    };
}

// Null for an index out of range and for bands whose focus lies elsewhere, such as the cast strip;
// requestNodeFocus() turns null into false.
FocusNode *CatalogItemDetailScreenState::focusNodeFor(const CatalogItemDetailFocus::Target &target) const
{
    const auto at = [&target](const auto &anchors) -> FocusNode * {
        return target.index >= 0 && target.index < int(anchors.size()) ? nodeOf(anchors[target.index]) : nullptr;
    };
    switch (target.band) {
    case FocusBand::spoilerReveal:
        return spoilerFocusNode();
    case FocusBand::link:
        return at(m_linkAnchors);
    case FocusBand::relation:
        return at(m_relationAnchors);
    case FocusBand::libraryMatch:
        return target.index >= 0 && target.index < m_libraryMatchNodeOrder.size()
                ? m_libraryMatchNodeOrder[target.index]
                : nullptr;
    default:
        return nullptr;
    }
}

void CatalogItemDetailScreenState::bindAnchorKeys(QQuickItem *anchor, CatalogItemDetailFocus::Band band, int index)
{
    FocusNode::of(anchor)->setKeyHandler(
            [this, band, index](const AppKeyEvent &event) { return anchorKey(band, index, event); });
}

KeyResult CatalogItemDetailScreenState::anchorKey(CatalogItemDetailFocus::Band band, int index,
                                                  const AppKeyEvent &event)
{
    // Keys other than Select go to the focus model with the anchor's band and index, from which it
    // works out the next stop.
    if (!isSelectKey(event.logicalKey))
        return m_focus->handleKey(band, index, event);
    // Select acts once, on its key-down; the rest of the press is taken too.
    if (event.isDown())
        activateAnchor(band, index);
    return KeyResult::handled;
}

// Maps a band to what Select does there. The link index is checked here, while openLibraryMatch()
// and openRelation() check their own.
void CatalogItemDetailScreenState::activateAnchor(CatalogItemDetailFocus::Band band, int index)
{
    switch (band) {
    case FocusBand::spoilerReveal:
        revealSpoilerTags();
        return;
    case FocusBand::link:
        if (index >= 0 && index < m_linkModel->count())
            openExternalUrl(m_linkModel->rows().at(index).link.url);
        return;
    case FocusBand::libraryMatch:
        openLibraryMatch(index);
        return;
    case FocusBand::relation:
        m_sections->openRelation(index);
        return;
    default:
        return;
    }
}

void CatalogItemDetailScreenState::moveFocusTo(const CatalogItemDetailFocus::Target &target)
{
    if (!target.moves())
        return;
    // The band's row first, so that its delegate (and the anchor in it) exists.
    Q_EMIT focusBandRequested(int(target.band), target.index);
    switch (target.band) {
    case FocusBand::actionBar:
        Q_EMIT actionBarFocusRequested();
        Q_EMIT scrollToTopRequested();
        return;
    // The cast strip and the related row keep their own inner focus, so the state just signals and
    // CatalogItemDetailSections passes the request on to the widget.
    case FocusBand::cast:
        Q_EMIT castFocusRequested();
        return;
    case FocusBand::related:
        Q_EMIT relatedFocusRequested();
        return;
    default:
        requestNodeFocus(focusNodeFor(target));
        return;
    }
}

KeyResult CatalogItemDetailScreenState::libraryMatchKey(FocusNode *node, const AppKeyEvent &event)
{
    // The row's place now: merges move rows, and a dropped row's node is no
    // longer in the order.
    const int row = int(m_libraryMatchNodeOrder.indexOf(node));
    // Ignoring the key leaves it to other handlers instead of acting on a row that no longer
    // exists.
    if (row < 0)
        return KeyResult::ignored;
    return anchorKey(FocusBand::libraryMatch, row, event);
}

void CatalogItemDetailScreenState::revealSpoilerTags()
{
    if (!hasSpoilerTags() || m_spoilerTagsRevealed)
        return;
    // The flag stays set, so when a loaded detail replaces the tags afterwards, its spoiler names
    // are shown without another press.
    m_spoilerTagsRevealed = true;
    m_tagModel->setNames(visibleTagNames());
    Q_EMIT tagsChanged();
    // The button is gone: the focus moves on to what follows it.
    afterFrame([this] { m_focus->go(m_focus->afterSpoilerReveal()); });
}

} // namespace zorvan
