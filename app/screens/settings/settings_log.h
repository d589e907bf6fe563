#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The settings pages, their rows and dialogs: pages that could not be
// opened, failed saves, exports and imports.
Q_DECLARE_LOGGING_CATEGORY(lcSettings)

} // namespace zorvan
