#include "app/composition/root/home_providers.h"

#include "app/composition/context/app_context.h"
#include "app/services/home/discover_provider.h"
#include "app/services/home/tmdb_trending_api.h"
#include "app/services/home/trending_provider.h"
#include "app/services/profiles/active_profile_provider.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/http/managed_http_client.h"
#include "app/widgets/hubs/media_hub_ordering.h"

namespace zorvan {

std::unique_ptr<DisposableChangeNotifier> makeSessionDiscoverProvider(AppContext &context,
                                                                      HiddenLibrariesProvider *hiddenLibraries,
                                                                      LibrariesProvider *libraries,
                                                                      std::optional<QString> profileId)
{
    return std::make_unique<DiscoverProvider>(DiscoverProviderDependencies{
            .servers = DiscoverServers::of(context.serverProvider()),
            .aggregation = &context.dataAggregation(),
            .hiddenLibraries = hiddenLibraries,
            .libraries = libraries,
            .isBindingInProgress = [&context] { return context.activeProfileProvider().isBinding(); },
            .profileId = std::move(profileId),
            .watchState = nullptr,
            .watchEvents = &context.watchStateNotifier(),
            .deletions = &context.deletionNotifier(),
            .useGlobalHubs =
                    [&context] {
                        return SettingsCatalogue::useGlobalHubs.readFrom(context.preferences().settingsInstance());
                    },
            .sortHubsByLibraryOrder = &sortMediaHubsByLibraryOrder,
    });
}

std::unique_ptr<DisposableChangeNotifier> makeSessionTrendingProvider(AppContext &context,
                                                                      HiddenLibrariesProvider *hiddenLibraries)
{
    MultiServerManager &manager = context.serverManager();
    return std::make_unique<TrendingProvider>(
            [&manager] { return manager.onlineClients(); }, hiddenLibraries,
            std::make_unique<TmdbTrendingApi>(createPlatformClient(&context.httpClients()), context.tmdbConfig()));
}

} // namespace zorvan
