#include "keelson_plugin/keelson_plugin.h"

namespace keelson {

KeelsonPlugin::KeelsonPlugin(const engine::BinaryMessenger &messenger)
    : m_methods(kMethodsChannel, messenger), m_events(kEventsChannel, messenger)
{
    m_methods.setMethodCallHandler([](const engine::MethodCall &, std::unique_ptr<engine::MethodResult> result) {
        result->notImplemented();
    });
    // Nothing is sent yet, so a subscription needs no sink kept.
    m_events.setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(nullptr, nullptr));
}

KeelsonPlugin::~KeelsonPlugin()
{
    m_methods.setMethodCallHandler({});
    m_events.setStreamHandler(nullptr);
}

} // namespace keelson

void KeelsonPluginCApiRegisterWithRegistrar(engine::PluginRegistrar &registrar)
{
    registrar.addPlugin(std::make_unique<keelson::KeelsonPlugin>(registrar.messenger()));
}
