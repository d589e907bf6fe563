#pragma once

namespace engine {
class PluginRegistrar;
}

namespace keelson {

// Registers the media transport controls plug-in with the engine's registrar.
void registerKeelsonPlugin();

} // namespace keelson

// Registration export of the transport-controls plug-in: the runner hands it
// the registrar it obtained under the name "KeelsonPluginCApi".
void KeelsonPluginCApiRegisterWithRegistrar(engine::PluginRegistrar &registrar);
