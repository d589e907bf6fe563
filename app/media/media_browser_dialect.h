#pragma once

#include "app/utils/enum_traits.h"

namespace zorvan {

// The two products that share the Jellyfin-style API.
ZORVAN_ENUM(MediaBrowserDialect, jellyfin, emby)

} // namespace zorvan
