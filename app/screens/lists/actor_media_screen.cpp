/*
 * Shows the titles crediting one person on one server, fetched in ranges. loadItems() starts the
 * paged load, fetchPage() supplies each range, and applyStandardViewState() passes the outcome to
 * the base class, whose items and load state decide between content, spinner, error and empty
 * text. The grid has as many cells as the server's total, so a cell can exist before its item
 * does; showing such a cell requests its range.
 */
#include "app/screens/lists/actor_media_screen.h"

#include "app/i18n/translations.h"
#include "app/media/media_log.h"
#include "app/media/media_server_client.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

ActorMediaScreenState::ActorMediaScreenState(DetailPageEnvironment &environment, ActorMediaRequest request,
                                             QObject *parent)
    : BaseMediaListDetailScreen(environment, parent), m_request(std::move(request))
{}

ActorMediaScreenState::~ActorMediaScreenState()
{
    // A page can be destroyed without having been unmounted, so paging is ended here too. After a
    // normal pop this is the second call.
    disposePagination();
}

void ActorMediaScreenState::unmount()
{
    disposePagination();
    BaseMediaListDetailScreen::unmount();
}

ListPageSubject ActorMediaScreenState::subject() const
{
    // A placeholder that only carries the server for the frame.
    return MediaItem::create(m_request.backend, QString(), MediaKind::unknown,
                             {.serverId = m_request.serverId, .serverName = m_request.serverName});
}

QString ActorMediaScreenState::titleCount() const
{
    const int total = paginationTotalCount();
    return total > 0 ? texts().discover()->titleCount({.n = total}) : QString();
}

QString ActorMediaScreenState::emptyMessage() const
{
    return texts().discover()->noContentAvailable();
}

std::optional<MediaItem> ActorMediaScreenState::itemAt(int index) const
{
    // The loaded items are sparse. With a total of 450 and only the first 200 loaded, index 250 is
    // a valid cell but finds nothing here, and cardAt() then reports it as a skeleton.
    const auto it = itemsByIndex().find(index);
    if (it == itemsByIndex().end())
        return std::nullopt;
    return it->second;
}

void ActorMediaScreenState::updateItemInLists(const QString &globalKey, const MediaItem &item)
{
    // The base version searches only its own item list, while the cells here are drawn from the
    // items by index. A key that is not loaded causes no rebuild.
    const auto sameKey = [&globalKey](const MediaItem &entry) { return entry.globalKey() == globalKey; };
    if (replaceFirstLoadedItem(sameKey, item))
        markNeedsBuild();
}

QCoro::Task<LibraryPage<MediaItem>> ActorMediaScreenState::fetchPage(int start, int count, AbortController *abort)
{
    std::shared_ptr<MediaServerClient> client = clients().getMediaClientForServer(m_request.serverId);
    // The call takes the count before the start: start 400 with count 200 goes in as 200, 400.
    co_return co_await client->fetchPersonMediaPage(m_request.personId, abort, count, start);
}

void ActorMediaScreenState::applyStandardViewState(StandardPaginatedViewState<MediaItem> state)
{
    // Cards, items and load state are all replaced before the one notification, so the view does
    // not see new items beside an old loading flag.
    forgetCards();
    setItems(std::move(state.items));
    setLoadState(state.isLoading, std::move(state.errorMessage));
    markNeedsBuild();
}

QCoro::Task<void> ActorMediaScreenState::loadItems()
{
    // Both callbacks copy this token and test it before they touch a member, because the load can
    // finish after the page is destroyed.
    const LifeGuard::Token life = this->screenLife().token();
    auto message = [this, life](std::exception_ptr error) {
        if (!life.alive())
            return QString();
        appLogger(lcMedia()).error(QStringLiteral("Failed to load actor media"), errorText(error));
        return texts().messages()->errorLoading({.error = displaySafeErrorText(error)});
    };
    auto loaded = [this, life](int count, int total) {
        if (!life.alive())
            return;
        appLogger(lcMedia()).debug(
                QStringLiteral("Loaded %1 of %2 items for actor: %3").arg(count).arg(total).arg(m_request.actorName));
        autoFocusFirstItemAfterLoad();
    };
    co_await loadStandardPaginatedItems(message, loaded, pageSize);
}

} // namespace zorvan
