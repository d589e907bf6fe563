#pragma once

#include "app/screens/libraries/libraries_screen.h"

#include <memory>

namespace zorvan {

class LibraryTabEnvironment;

// The libraries screen's handle on a browse tab: the tab's state over
// `environment` (which outlives it), mounted at once and unmounted with the
// handle.
std::unique_ptr<LibraryTabHandle> makeLibraryBrowseTabHandle(LibraryTabEnvironment &environment,
                                                             const LibraryTabInputs &inputs);

} // namespace zorvan
