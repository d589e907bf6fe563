#pragma once

#include "app/utils/enum_traits.h"
#include "app/utils/json.h"

#include <optional>

namespace zorvan {

// The two products that share the Jellyfin-style API.
ZORVAN_ENUM(MediaBrowserDialect, jellyfin, emby)

// The dialect a server's public system information names: a "ProductName"
// containing "jellyfin" (any case), else one containing "emby"; without either,
// the key "RemoteAddresses" means Emby; otherwise unknown.
std::optional<MediaBrowserDialect> detectDialectFromPublicSystemInfo(const Json &info);

} // namespace zorvan
