#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace zorvan {

class AppContext;
class DisposableChangeNotifier;
class HiddenLibrariesProvider;
class LibrariesProvider;

// The home data provider of a profile session over the context's servers,
// aggregation, event buses and settings and the session's own hidden-libraries
// and libraries providers (either may be absent).
std::unique_ptr<DisposableChangeNotifier> makeSessionDiscoverProvider(AppContext &context,
                                                                      HiddenLibrariesProvider *hiddenLibraries,
                                                                      LibrariesProvider *libraries,
                                                                      std::optional<QString> profileId);

// The Top 10 rows' provider of a profile session over the context's online
// clients and a TMDB client of its own with the build's TMDB settings.
std::unique_ptr<DisposableChangeNotifier> makeSessionTrendingProvider(AppContext &context,
                                                                      HiddenLibrariesProvider *hiddenLibraries);

} // namespace zorvan
