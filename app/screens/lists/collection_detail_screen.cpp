/*
 * Feeds one collection's members to a paged list page and runs the actions offered on it.
 * loadItems starts the loading, fetchPage turns each page request into a server call, and the
 * outcome returns through applyStandardViewState or onPageLoaded, which mark the page for a
 * rebuild. Cells are counted from the pager's total but filled from the loaded items, so a cell
 * can exist before its item does. Download and delete run as detached coroutines that can outlast
 * the page: they take a life token before they first suspend and test it before they touch members
 * again.
 */
#include "app/screens/lists/collection_detail_screen.h"

#include "app/i18n/translations.h"
#include "app/media/error_message_utils.h"
#include "app/media/media_log.h"
#include "app/media/media_server_client.h"
#include "app/services/plex/plex_play_queue_launcher.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

CollectionDetailScreenState::CollectionDetailScreenState(DetailPageEnvironment &environment, MediaItem collection,
                                                         QObject *parent)
    : BaseMediaListDetailScreen(environment, parent), m_collection(std::move(collection))
{}

CollectionDetailScreenState::~CollectionDetailScreenState()
{
    // Disposal has to happen here too, for a page destroyed without unmount. At this point
    // m_collection and this class's overrides still exist, which is no longer so once the base
    // destructors run.
    disposePagination();
}

void CollectionDetailScreenState::unmount()
{
    // Paging stops first, so the loader is already disposed of when the base class takes down its
    // own part.
    disposePagination();
    BaseMediaListDetailScreen::unmount();
}

QString CollectionDetailScreenState::title() const
{
    return m_collection.title().value_or(QString());
}

QString CollectionDetailScreenState::emptyMessage() const
{
    return texts().collections()->empty();
}

// Returns nullopt for an index whose page has not arrived, which is an ordinary case: with 450
// members and only the first 200 loaded, index 300 is a valid cell without an item.
std::optional<MediaItem> CollectionDetailScreenState::itemAt(int index) const
{
    const auto it = itemsByIndex().find(index);
    if (it == itemsByIndex().end())
        return std::nullopt;
    return it->second;
}

// A single loaded item of another kind is enough for nullopt. The answer can change while pages
// arrive: 200 albums give square, and one item of another kind on the next page takes that back.
std::optional<CardShape> CollectionDetailScreenState::cardShape() const
{
    // Without this test an empty map would skip the loop and come out as square before anything is
    // known about the members.
    if (itemsByIndex().empty())
        return std::nullopt;
    for (const auto &[index, item] : itemsByIndex()) {
        const MediaKind kind = item.kind();
        if (kind != MediaKind::artist && kind != MediaKind::album && kind != MediaKind::track)
            return std::nullopt;
    }
    return CardShape::square;
}

void CollectionDetailScreenState::updateItemInLists(const QString &globalKey, const MediaItem &item)
{
    const auto sameKey = [&globalKey](const MediaItem &entry) { return entry.globalKey() == globalKey; };
    // Replaces the first loaded match; a key that matches no loaded item causes no rebuild.
    if (replaceFirstLoadedItem(sameKey, item))
        markNeedsBuild();
}

QCoro::Task<LibraryPage<MediaItem>> CollectionDetailScreenState::fetchPage(int start, int count, AbortController *abort)
{
    // The shared pointer sits in the coroutine frame and so keeps the client alive until the
    // request has finished.
    std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
    // The server call takes count before start, the reverse of this method's own parameters. Both
    // are int, so a swap would compile and ask for the wrong range.
    co_return co_await client->lists().fetchCollectionPage(
            m_collection.id(), m_collection.libraryId().value_or(QString()),
            m_collection.libraryTitle().value_or(QString()), count, start, abort);
}

void CollectionDetailScreenState::onPageLoaded(int start, const QList<MediaItem> &items)
{
    Q_UNUSED(start);
    Q_UNUSED(items);
    markNeedsBuild();
}

void CollectionDetailScreenState::applyStandardViewState(StandardPaginatedViewState<MediaItem> state)
{
    forgetCards();
    // The items and the error message are moved out of state here and in the next call, so later
    // steps must not read them from it.
    setItems(std::move(state.items));
    setLoadState(state.isLoading, std::move(state.errorMessage));
    markNeedsBuild();
}

QCoro::Task<void> CollectionDetailScreenState::loadItems()
{
    const LifeGuard::Token life = this->screenLife().token();
    // The life test must come before texts(), which is reached through this object. A string has
    // to be returned either way, hence the empty one for a page that is gone.
    auto message = [this, life](std::exception_ptr error) {
        return life.alive() ? localizedLoadErrorMessage(texts(), error, QString(), texts().collections()->collection())
                            : QString();
    };
    auto loaded = [this, life](int count, int total) {
        if (!life.alive())
            return;
        appLogger(lcMedia()).debug(
                QStringLiteral("Loaded %1 of %2 items for collection: %3").arg(count).arg(total).arg(title()));
        autoFocusFirstItemAfterLoad();
    };
    // Awaiting the load keeps both callbacks, which are locals, in this coroutine's frame until it
    // is done.
    co_await loadStandardPaginatedItems(message, loaded, pageSize);
}

QList<DetailAppBarAction> CollectionDetailScreenState::getAppBarActions() const
{
    QList<DetailAppBarAction> actions;
    auto *common = texts().common();
    // This method is const, but the actions start coroutines that are not. They hold the plain
    // pointer without a life token, so an action may be run only while the page exists.
    auto *self = const_cast<CollectionDetailScreenState *>(this);
    // Play and shuffle depend on the pager's total, not on the number of loaded items. The sync
    // rule and delete actions below are added for an empty collection as well.
    if (paginationTotalCount() > 0) {
        actions.append({.id = QStringLiteral("play"), .icon = 0xE037, .label = common->play(), .run = [self] {
                            runDetached(self->playItems(), QStringLiteral("Playing a collection failed"));
                        }});
        actions.append({.id = QStringLiteral("shuffle"), .icon = 0xE043, .label = common->shuffle(), .run = [self] {
                            runDetached(self->shufflePlayItems(), QStringLiteral("Shuffling a collection failed"));
                        }});
    }
    const QString key = syncRuleKey();
    actions.append(buildSyncRuleActions(
            m_collection.displayTitle(), !key.isEmpty() && environment().hasSyncRule(key),
            [self] { runDetached(self->downloadCollection(), QStringLiteral("Failed to queue collection download")); },
            key, true));
    actions.append(
            {.id = QStringLiteral("delete"),
             .icon = 0xE872,
             .label = common->delete_(),
             .destructive = true,
             .run = [self] { runDetached(self->deleteCollection(), QStringLiteral("Failed to delete collection")); }});
    return actions;
}

QCoro::Task<void> CollectionDetailScreenState::downloadCollection()
{
    if (paginationTotalCount() == 0) {
        environment().showErrorSnackBar(texts().collections()->empty());
        co_return;
    }
    const LifeGuard::Token life = this->screenLife().token();
    try {
        std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
        // Fetches the full membership again instead of using the loaded items, which may cover
        // just some pages: of 450 members, perhaps only 200 are here.
        QList<MediaItem> members = co_await fetchAllCollectionItemsPaged(
                client, m_collection.id(), m_collection.libraryId().value_or(QString()),
                m_collection.libraryTitle().value_or(QString()));
        // The token is asked first because isMounted() reads this object, which may have been
        // destroyed during the wait. The same order holds after each wait below.
        if (!life.alive() || !isMounted())
            co_return;
        ListDownloadRequest request{.client = client,
                                    .items = std::move(members),
                                    .listItem = m_collection,
                                    .listKind = QStringLiteral("collection")};
        const std::optional<QString> outcome = co_await environment().downloadList(std::move(request));
        // No outcome means there is nothing to report, so the page stays silent.
        if (!life.alive() || !isMounted() || !outcome)
            co_return;
        environment().showSuccessSnackBar(*outcome);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        appLogger(lcMedia()).error(QStringLiteral("Failed to queue collection download"), errorText(error));
        // The log entry above needs no page and is written in any case; the snack bar needs one
        // that is alive and mounted.
        if (life.alive() && isMounted())
            environment().showErrorSnackBar(texts().messages()->errorLoading({.error = displaySafeErrorText(error)}));
    }
}

QCoro::Task<void> CollectionDetailScreenState::deleteCollection()
{
    const LifeGuard::Token life = this->screenLife().token();
    auto *collections = texts().collections();
    const DeleteConfirmationRequest request{.title = collections->deleteCollection(),
                                            .message =
                                                    collections->deleteConfirm({.title = m_collection.displayTitle()}),
                                            .confirmText = texts().common()->delete_()};
    const bool confirmed = co_await environment().confirmDeletion(request);
    if (!life.alive() || !confirmed || !isMounted())
        co_return;
    try {
        std::shared_ptr<MediaServerClient> client = getMediaClientForMediaItem();
        const bool deleted = co_await client->lists().deleteCollection(m_collection);
        if (!life.alive())
            co_return;
        // The collection is gone from the server whether or not the page is
        // still open: open collection lists must drop it.
        if (deleted)
            environment().notifyCollectionsChanged();
        // Kept apart from the life test above so that a page that is unmounted but still alive
        // sends the change notice first. Only the messages and the pop need a mounted page.
        if (!isMounted())
            co_return;
        if (deleted) {
            environment().showSuccessSnackBar(collections->deleted());
            environment().popPage(QVariant(true));
        } else {
            environment().showErrorSnackBar(collections->deleteFailed());
        }
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        appLogger(lcMedia()).error(QStringLiteral("Failed to delete collection"), errorText(error));
        if (life.alive() && isMounted())
            environment().showErrorSnackBar(collections->deleteFailedWithError({.error = displaySafeErrorText(error)}));
    }
}

} // namespace zorvan
