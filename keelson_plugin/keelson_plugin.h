#pragma once

namespace keelson {

// Registers the media transport controls plug-in with the engine's registrar.
void registerKeelsonPlugin();

} // namespace keelson
