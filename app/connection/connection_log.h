#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The identity records: connections, profiles and their links.
Q_DECLARE_LOGGING_CATEGORY(lcIdentity)

} // namespace zorvan
