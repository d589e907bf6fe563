/*
 * Owns a plug-in's objects from addPlugin() until the destructor.
 */
#include "engine/plugin_registrar.h"

namespace engine {

Plugin::~Plugin() = default;

PluginRegistrar::PluginRegistrar(QString pluginName, BinaryMessenger messenger, QQuickView *view)
    : m_name(std::move(pluginName)), m_messenger(std::move(messenger)), m_view(view)
{}

PluginRegistrar::~PluginRegistrar()
{
    // The standard leaves a vector's own destruction order open; popping destroys the last added
    // first.
    while (!m_plugins.empty())
        m_plugins.pop_back();
}

void PluginRegistrar::addPlugin(std::unique_ptr<Plugin> plugin)
{
    if (plugin)
        m_plugins.push_back(std::move(plugin));
}

} // namespace engine
