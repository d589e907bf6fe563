#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The media transport controls: the keelson channels, the controls manager
// and its router.
Q_DECLARE_LOGGING_CATEGORY(lcMediaControls)

// Discord presence: the local IPC link, the activity and the poster uploads.
Q_DECLARE_LOGGING_CATEGORY(lcDiscord)

} // namespace zorvan
