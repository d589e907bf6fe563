#pragma once

#include "app/services/tmdb_config.h"

namespace zorvan {

// For the test builds' hooks only (app/main.cpp, before the application's
// context is made): TmdbConfig::fromBuild() answers `config` from then on, for
// the rest of the process.
void replaceTmdbConfigForTests(TmdbConfig config);

} // namespace zorvan
