#pragma once

#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "keelson_plugin/export.h"

#include <memory>

namespace keelson {

inline const QString kMethodsChannel = QStringLiteral("com.vexo212.keelson/methods");
inline const QString kEventsChannel = QStringLiteral("com.vexo212.keelson/events");

// The media transport controls plug-in: serves its method channel and its event
// channel on the engine's messenger for as long as the registrar keeps it. No
// system transport controls are driven on this platform: the protocol's
// methods are accepted and answered false, and no event is sent.
class KeelsonPlugin final : public engine::Plugin
{
public:
    explicit KeelsonPlugin(const engine::BinaryMessenger &messenger);
    ~KeelsonPlugin() override;

private:
    engine::MethodChannel m_methods;
    engine::EventChannel m_events;
};

} // namespace keelson

// Registration export of the transport-controls plug-in: the runner hands it
// the registrar it obtained under the name "KeelsonPluginCApi". The plug-in
// lives until the engine releases its registrars.
KEELSON_EXPORT void KeelsonPluginCApiRegisterWithRegistrar(engine::PluginRegistrar &registrar);
