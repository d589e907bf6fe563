#include "keelson_plugin/keelson_plugin.h"

#include <algorithm>
#include <array>

namespace keelson {

namespace {

// The methods of the transport-controls protocol, matched exactly.
constexpr std::array<QStringView, 7> kMethods = {
        u"setMetadata",      u"setPlaybackState", u"enableControls", u"disableControls",
        u"setSkipIntervals", u"setQueueInfo",     u"clear"};

} // namespace

KeelsonPlugin::KeelsonPlugin(const engine::BinaryMessenger &messenger)
    : m_methods(kMethodsChannel, messenger), m_events(kEventsChannel, messenger)
{
    // Every method of the protocol is answered false at once, whatever its
    // argument; there is no system overlay on this platform to hand the work
    // to. Any other name is not implemented.
    m_methods.setMethodCallHandler([](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
        if (std::find(kMethods.begin(), kMethods.end(), QStringView(call.method)) != kMethods.end())
            result->success(engine::Value(false));
        else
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
