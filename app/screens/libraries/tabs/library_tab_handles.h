#pragma once

#include "app/screens/libraries/libraries_screen.h"

#include <memory>

namespace zorvan {

class LibraryTabEnvironment;

// The libraries screen's handle on the tab `type`: its state over
// `environment` (which outlives it), mounted at once and unmounted with the
// handle. The browse tab's is makeLibraryBrowseTabHandle.
std::unique_ptr<LibraryTabHandle> makeLibraryTabHandle(LibraryTabEnvironment &environment, LibraryTabType type,
                                                       const LibraryTabInputs &inputs);

} // namespace zorvan
