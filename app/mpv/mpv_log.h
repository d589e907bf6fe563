#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The application-side player and libmpv's own lines ("zorvan.player").
Q_DECLARE_LOGGING_CATEGORY(lcPlayer)

} // namespace zorvan
