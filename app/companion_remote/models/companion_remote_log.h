#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The companion remote: its keys, peers, beacons, receiver and provider.
Q_DECLARE_LOGGING_CATEGORY(lcCompanionRemote)

} // namespace zorvan
