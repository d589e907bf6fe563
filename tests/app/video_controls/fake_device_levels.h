#pragma once

#include "app/services/platform/platform_services.h"
#include "engine/method_channel.h"

#include <QList>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zorvan::test {

// The platform side of "com.quilby/device_adjustment" with a brightness and
// a media volume: reads answer the level (none: the call is held until
// `answerHeldReads`), writes are recorded and change the level.
struct FakeDeviceLevels
{
    explicit FakeDeviceLevels(const engine::MessengerPair &pair)
        : channel(QString::fromLatin1(DeviceAdjustmentService::channelName), pair.platform())
    {
        channel.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            const QString &method = call.method;
            if (method == u"getBrightness" || method == u"getMediaVolume") {
                reads << method;
                const std::optional<double> level = method == u"getBrightness" ? brightness : volume;
                if (level)
                    r->success(engine::Value(*level));
                else
                    held.push_back(std::move(r));
                return;
            }
            const double value = call.arguments.toNumber();
            if (method == u"setBrightness") {
                brightnessWrites << value;
                brightness = value;
            } else if (method == u"setMediaVolume") {
                volumeWrites << value;
                volume = value;
            }
            r->success();
        });
    }

    // Answers the reads held so far with `level`.
    void answerHeldReads(double level)
    {
        for (auto &result : held)
            result->success(engine::Value(level));
        held.clear();
    }

    engine::MethodChannel channel;
    std::optional<double> brightness;
    std::optional<double> volume;
    QStringList reads;
    QList<double> brightnessWrites;
    QList<double> volumeWrites;
    std::vector<std::unique_ptr<engine::MethodResult>> held;
};

} // namespace zorvan::test
