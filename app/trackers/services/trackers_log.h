#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The tracker core: scrobbles, watched writes and their queue, id resolution,
// the anime mapping files, sessions and sign-in.
Q_DECLARE_LOGGING_CATEGORY(lcTrackers)

} // namespace zorvan
