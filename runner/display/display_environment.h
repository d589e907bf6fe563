#pragma once

#include "runner/display/display_backend.h"

namespace zorvan::runner {

// The display backend of the process: a backend without displays until the
// runner installs the platform's (or a test installs a simulated one).
DisplayBackend &displayBackend();
// Not owned; nullptr restores the backend without displays.
void setDisplayBackend(DisplayBackend *backend);

} // namespace zorvan::runner
