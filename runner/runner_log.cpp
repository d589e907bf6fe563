/*
 * Defines the runner's logging categories; the mirror category starts at info level, which drops
 * its debug lines.
 */
#include "runner/runner_log.h"

namespace zorvan::runner {

Q_LOGGING_CATEGORY(lcRunner, "zorvan.runner")
Q_LOGGING_CATEGORY(lcRunnerMpv, "zorvan.runner.mpv")
Q_LOGGING_CATEGORY(lcRunnerMpvMirror, "zorvan.runner.mpv.mirror", QtInfoMsg)
Q_LOGGING_CATEGORY(lcRunnerWindow, "zorvan.runner.window")

} // namespace zorvan::runner
