/*
 * Picks the logo for the current request, combining the item's own logo with one looked up through
 * the service. Setting a different item clears the looked-up logo, then takes a cached one at once
 * or starts a detached lookup. A late answer is stored only if the resolver lives and still shows
 * that item, and only then does the change callback run.
 */
#include "app/widgets/media_parts/tmdb_logo_resolver.h"

#include "app/media/media_server_client.h"
#include "app/services/home/tmdb_logo_service.h"
#include "app/utils/async/task_helpers.h"

namespace zorvan {

TmdbLogoResolver::TmdbLogoResolver(TmdbLogoService *service, std::function<void()> changed)
    : m_service(service), m_changed(std::move(changed))
{}

TmdbLogoResolver::~TmdbLogoResolver()
{
    m_life.end();
}

void TmdbLogoResolver::setItem(std::optional<Request> request)
{
    const QString before = m_request ? m_request->item.globalKey() : QString();
    const QString after = request ? request->item.globalKey() : QString();
    // Under an unchanged key the new request is stored, but the logo found so far stays and no
    // lookup starts.
    const bool same = m_request.has_value() == request.has_value() && before == after;
    m_request = std::move(request);
    if (same)
        return;
    m_logoUrl.reset();
    seedAndResolve();
}

std::optional<QString> TmdbLogoResolver::logo() const
{
    if (!m_request)
        return std::nullopt;
    const MediaItem &item = m_request->item;
    std::optional<QString> logo = item.clearLogoPath();
    if (logo && logo->isEmpty())
        logo.reset();
    // A looked-up logo wins when the item has none of its own or the service prefers it for this
    // item.
    if (m_logoUrl && (!logo || TmdbLogoService::preferTmdbOverServer(item)))
        return m_logoUrl;
    return logo;
}

void TmdbLogoResolver::seedAndResolve()
{
    if (!m_request || !m_request->enabled || !m_service)
        return;
    const MediaItem &item = m_request->item;
    const bool ownLogo = item.clearLogoPath() && !item.clearLogoPath()->isEmpty();
    if (ownLogo && !TmdbLogoService::preferTmdbOverServer(item))
        return;
    // A cached logo is set without the callback, since it is already in place when setItem
    // returns.
    if (std::optional<QString> cached = m_service->cachedLogoUrlForItem(item)) {
        m_logoUrl = std::move(cached);
        return;
    }
    if (!m_request->tmdbId && !m_request->client)
        return;
    // The lambda captures nothing because the closure ends before the coroutine does; parameters
    // are kept in the coroutine's own frame.
    auto resolve = [](TmdbLogoResolver *self, LifeGuard::Token life, TmdbLogoService *service,
                      Request request) -> QCoro::Task<void> {
        const QString key = request.item.globalKey();
        std::optional<QString> url;
        if (request.tmdbId)
            url = co_await service->logoUrlFor(!request.item.isMovie(), *request.tmdbId);
        else
            url = co_await service->resolveLogoUrlForItem(request.client, request.item);
        // The life check comes first, as self may be gone. If the item changed from A to B during
        // the wait, the keys differ and A's logo is dropped.
        if (!life.alive() || !url || !self->m_request || self->m_request->item.globalKey() != key)
            co_return;
        self->m_logoUrl = std::move(url);
        if (self->m_changed)
            self->m_changed();
    };
    runDetached(resolve(this, m_life.token(), m_service, *m_request), QStringLiteral("Clear logo lookup failed"));
}

} // namespace zorvan
