#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The player's on-screen controls: their start without settings, the
// shortcuts and the window calls they make.
Q_DECLARE_LOGGING_CATEGORY(lcVideoControls)

} // namespace zorvan
