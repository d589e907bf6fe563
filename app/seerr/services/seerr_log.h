#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The Seerr request server: requests, sign-in and the session.
Q_DECLARE_LOGGING_CATEGORY(lcSeerr)

} // namespace zorvan
