#pragma once

#include <QLoggingCategory>

namespace zorvan {

// The music service: its queue, sources, arming, timers and transport controls.
Q_DECLARE_LOGGING_CATEGORY(lcMusic)

} // namespace zorvan
