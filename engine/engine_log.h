#pragma once

#include <QLoggingCategory>

namespace engine {

// Messenger and channel diagnostics ("zorvan.engine.messenger"): dropped or
// doubled replies, malformed messages, handlers that threw. The engine logs
// only through Qt's categories; the application routes them into its logger.
Q_DECLARE_LOGGING_CATEGORY(lcMessenger)

} // namespace engine
