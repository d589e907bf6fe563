#pragma once

#include <QLoggingCategory>

namespace zorvan::runner {

// The runner process: single instance, key store, exit.
Q_DECLARE_LOGGING_CATEGORY(lcRunner)

// The libmpv host: players, the mpv log mirror, video rendering.
Q_DECLARE_LOGGING_CATEGORY(lcRunnerMpv)

// The runner's own copy of libmpv's lines. The player forwards each line to
// the application log already, so this copy is off unless asked for
// (QT_LOGGING_RULES="zorvan.runner.mpv.mirror.debug=true").
Q_DECLARE_LOGGING_CATEGORY(lcRunnerMpvMirror)

// The main window and the plug-in registration.
Q_DECLARE_LOGGING_CATEGORY(lcRunnerWindow)

} // namespace zorvan::runner
