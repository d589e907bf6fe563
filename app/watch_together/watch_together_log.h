#pragma once

#include <QLoggingCategory>

namespace zorvan {

// Watch together: the room and the player's part in its sync.
Q_DECLARE_LOGGING_CATEGORY(lcWatchTogether)

} // namespace zorvan
