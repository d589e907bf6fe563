/*
 * Builds the standard factories, one per kind of catalogue source, which the sources provider
 * calls when an account appears or changes. The Plex factory makes a Discover client from the
 * session and hands it to the source, while the others build a source around a client reference
 * that the caller has to keep alive. Whatever else a factory needs is captured here, so it can run
 * long after standard() has returned.
 */
#include "app/catalog/services/anilist_catalog_source.h"
#include "app/catalog/services/catalog_sources_provider.h"
#include "app/catalog/services/mal_catalog_source.h"
#include "app/catalog/services/mdblist_catalog_source.h"
#include "app/catalog/services/plex_catalog_source.h"
#include "app/catalog/services/seerr_catalog_source.h"
#include "app/catalog/services/simkl_catalog_source.h"
#include "app/catalog/services/trakt_catalog_source.h"
#include "app/services/plex/plex_discover_client.h"

namespace zorvan {

CatalogSourceFactories
CatalogSourceFactories::standard(PallixMappingStore &mappings, std::function<const i18n::Translations *()> texts,
                                 std::function<bool()> isTvMode, PlexHosts plexHosts,
                                 std::function<std::shared_ptr<HttpStreamClient>()> makePlexHttpClient)
{
    CatalogSourceFactories factories;
    factories.plex = [isTvMode = std::move(isTvMode), plexHosts = std::move(plexHosts),
                      makePlexHttpClient = std::move(makePlexHttpClient)](const PlexDiscoverSession &session) {
        // Its own HTTP client, closed with the Discover client.
        PlexDiscoverClientOptions options;
        options.hosts = plexHosts;
        // Asked at each call of the factory, so each Plex source gets the client made for it;
        // without the function the option is null. The TV mode below is likewise read when a
        // source is made, and counts as false without its function.
        options.client = makePlexHttpClient ? makePlexHttpClient() : nullptr;
        options.timeoutMs = 20'000;
        auto client = std::make_unique<PlexDiscoverClient>(session, std::move(options));
        return std::unique_ptr<CatalogSource>(
                std::make_unique<PlexCatalogSource>(std::move(client), isTvMode ? isTvMode() : false));
    };
    factories.trakt = [texts = std::move(texts)](TraktClient &client) {
        // Passed on without a move, so the captured function is still there when the next client
        // arrives.
        return std::unique_ptr<CatalogSource>(std::make_unique<TraktCatalogSource>(client, texts));
    };
    // Captured by reference here and for AniList below, so the mapping store has to outlive the
    // returned factories.
    factories.mal = [&mappings](MalClient &client) {
        return std::unique_ptr<CatalogSource>(std::make_unique<MalCatalogSource>(client, mappings));
    };
    factories.anilist = [&mappings](AnilistClient &client) {
        return std::unique_ptr<CatalogSource>(std::make_unique<AnilistCatalogSource>(client, mappings));
    };
    factories.simkl = [](SimklClient &client) {
        return std::unique_ptr<CatalogSource>(std::make_unique<SimklCatalogSource>(client));
    };
    factories.mdblist = [](MdblistClient &client) {
        return std::unique_ptr<CatalogSource>(std::make_unique<MdblistCatalogSource>(client));
    };
    factories.seerr = [](SeerrClient &client) {
        return std::unique_ptr<CatalogSource>(std::make_unique<SeerrCatalogSource>(client));
    };
    return factories;
}

} // namespace zorvan
