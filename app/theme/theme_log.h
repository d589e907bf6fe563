#pragma once

#include <QLoggingCategory>

namespace zorvan {

// Theme tokens, reduced effects and the form factor.
Q_DECLARE_LOGGING_CATEGORY(lcTheme)

// The navigator: routes pushed and popped, pop guards, after-frame work.
Q_DECLARE_LOGGING_CATEGORY(lcNavigation)

} // namespace zorvan
