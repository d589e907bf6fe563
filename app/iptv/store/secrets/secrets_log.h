#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The IPTV playlists' secret store and the sealed stream addresses.
Q_DECLARE_LOGGING_CATEGORY(lcIptvSecrets)

} // namespace zorvan
