#include "keelson_plugin/keelson_plugin.h"

#include "engine/plugin_registrar.h"

namespace keelson {

void registerKeelsonPlugin() {}

} // namespace keelson

void KeelsonPluginCApiRegisterWithRegistrar(engine::PluginRegistrar &registrar)
{
    // The transport-controls plug-in itself arrives with its own subsystem.
    (void)registrar;
}
