#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The IPTV refreshes: what a provider sent that a refresh went on without.
Q_DECLARE_LOGGING_CATEGORY(lcIptvRefresh)

} // namespace zorvan
