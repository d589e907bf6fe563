#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The server live TV screen, its tabs and the favourite channels.
Q_DECLARE_LOGGING_CATEGORY(lcLiveTv)

} // namespace zorvan
