#pragma once

#include <QLoggingCategory>

namespace engine {

// Messenger and channel diagnostics: dropped or doubled replies, malformed
// messages, handlers that threw.
Q_DECLARE_LOGGING_CATEGORY(lcMessenger)

} // namespace engine
