#pragma once

#include <QLoggingCategory>

namespace zorvan::runner {

// The runner process: single instance, key store, exit.
Q_DECLARE_LOGGING_CATEGORY(lcRunner)

// The libmpv host: players, the mpv log mirror, video rendering.
Q_DECLARE_LOGGING_CATEGORY(lcRunnerMpv)

// The main window and the plug-in registration.
Q_DECLARE_LOGGING_CATEGORY(lcRunnerWindow)

} // namespace zorvan::runner
