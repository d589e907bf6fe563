#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The application shell: lifecycle, the memory watchdog, the exit road, the
// download housekeeping, the set-up screen and the profile sessions.
Q_DECLARE_LOGGING_CATEGORY(lcShell)

} // namespace zorvan
