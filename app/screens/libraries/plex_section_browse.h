#pragma once

#include "app/screens/libraries/library_alpha_bar_strategy.h"

#include <memory>

namespace zorvan {

class ManagedPlexClient;

// The Plex side of a managed client for the libraries browser; none when the
// client is not a Plex server's.
std::shared_ptr<PlexSectionBrowse> plexSectionBrowseFor(std::shared_ptr<ManagedPlexClient> client);

} // namespace zorvan
