#pragma once

#include <QLoggingCategory>

namespace zorvan {

// Key events, focus nodes, traversal and the input mode.
Q_DECLARE_LOGGING_CATEGORY(lcFocus)

} // namespace zorvan
