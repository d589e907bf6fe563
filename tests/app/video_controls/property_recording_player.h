#pragma once

#include "app/mpv/player_errors.h"
#include "app/utils/clock.h"
#include "tests/app/services/fake_player.h"

#include <QHash>
#include <QStringList>

#include <utility>
#include <vector>

namespace zorvan::test {

// A player that records what the sheets ask of it: property writes, the
// audio settings and the rate; a property listed in `refused` fails with that
// channel code, and every call takes `callMs` on the app clock.
class PropertyRecordingPlayer : public FakePlayer
{
public:
    std::vector<std::pair<QString, QString>> properties;
    std::vector<bool> normalization;
    std::vector<double> rates;
    std::vector<QString> devices;
    QHash<QString, QString> refused; // property -> error code
    qint64 callMs = 0;

    QCoro::Task<> setProperty(QString name, QString value) override
    {
        if (callMs > 0)
            co_await sleepFor(callMs);
        if (refused.contains(name))
            throw PlayerChannelError(refused.value(name), QStringLiteral("refused"));
        properties.emplace_back(name, value);
    }
    QCoro::Task<> setAudioNormalization(bool enabled) override
    {
        normalization.push_back(enabled);
        co_return;
    }
    QCoro::Task<> setRate(double rate) override
    {
        rates.push_back(rate);
        co_return;
    }
    QCoro::Task<> setAudioDevice(AudioDevice device) override
    {
        devices.push_back(device.name);
        co_return;
    }
    QStringList valuesOf(const QString &name) const
    {
        QStringList out;
        for (const auto &[n, v] : properties) {
            if (n == name)
                out.append(v);
        }
        return out;
    }
};

} // namespace zorvan::test
