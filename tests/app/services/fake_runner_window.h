/*
 * Plays the native end of a method channel for tests. A call is recorded first and then answered
 * from one flag, so a test can set the flag beforehand and read the list of calls afterwards. A
 * request that changes the flag also sends an event back over the same channel, and a test can
 * send such an event itself.
 */
#pragma once

#include "app/services/platform/native_window_service.h"
#include "engine/binary_messenger.h"
#include "engine/method_channel.h"

#include <vector>

namespace zorvan::test {

// The runner's side of the window channel: answers "isFullScreen" from a
// flag, records every call, and reports changes the way the runner does.
class FakeRunnerWindow
{
public:
    explicit FakeRunnerWindow(engine::BinaryMessenger platform) : m_channel(NativeWindowService::kChannel, platform)
    {
        m_channel.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            calls.push_back(call);
            if (call.method == QLatin1String("isFullScreen"))
                return r->success(fullScreen);
            if (call.method == QLatin1String("setFullScreen")) {
                const bool wanted = call.arguments[u"isFullScreen"].toBool();
                // The reply goes out before the change is reported; asking for the state already
                // held gets a reply but no report.
                r->success();
                if (wanted != fullScreen) {
                    // Set before the report, so a query made in answer to it reads the new value.
                    fullScreen = wanted;
                    report(wanted);
                }
                return;
            }
            r->notImplemented();
        });
    }
    void report(const engine::Value &value) { m_channel.invoke(QStringLiteral("onFullScreenChanged"), value, {}); }
    std::vector<QString> methods() const
    {
        std::vector<QString> names;
        for (const auto &c : calls)
            names.push_back(c.method);
        return names;
    }

    bool fullScreen = false;
    std::vector<engine::MethodCall> calls;

private:
    engine::MethodChannel m_channel;
};

} // namespace zorvan::test
