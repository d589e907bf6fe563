/*
 * Drives the video and audio player plug-ins from the application's side, so tests can make method
 * calls, collect events and compare both with what they expect. A call goes out on a channel built
 * on the app end of a messenger pair, and the plug-in registered on the platform end answers it.
 * Blocking calls run until their response arrives, while unblocked ones record the order of their
 * replies. Events pile up in one list shared by every stream listened to, and waiting for them
 * runs the Qt event loop.
 */
#pragma once

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"
#include "engine/plugin_registrar.h"
#include "runner/player/mpv_player_plugin.h"
#include "runner/power_monitor.h"
#include "tests/support/coro.h"

#include <QTest>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

// Readable QString in failure messages.
inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace zorvan::runner::test {

inline const QString kTestFile = QStringLiteral(ZORVAN_TEST_MEDIA_DIR "/av_10s.mkv");

// Both player plug-ins on one messenger, with libmpv's video and audio
// outputs off, and the application's side of their channels.
class PlayerHarness
{
public:
    explicit PlayerHarness(zorvan::runner::PlayerPluginOptions videoOptions = nullOutputs(),
                           zorvan::runner::PlayerPluginOptions audioOptions = nullOutputs())
    {
        // Runs before the options are moved into the registrations. Both plug-ins get the
        // harness's own monitor unless a test supplied one, so a single announcement through it
        // reaches either.
        for (auto *options : {&videoOptions, &audioOptions}) {
            if (!options->power)
                options->power = &power;
        }
        zorvan::runner::MpvPlayerPluginRegisterWithRegistrar(videoRegistrar, std::move(videoOptions));
        zorvan::runner::MpvAudioPlayerPluginRegisterWithRegistrar(audioRegistrar, std::move(audioOptions));
    }

    static zorvan::runner::PlayerPluginOptions nullOutputs()
    {
        zorvan::runner::PlayerPluginOptions o;
        o.overrides = {{"vo", "null"}, {"ao", "null"}};
        return o;
    }

    engine::MethodResponse call(const engine::MethodChannel &channel, const QString &method, engine::Value args = {})
    {
        return zorvan::test::runTask(channel.invoke(method, std::move(args)));
    }
    engine::MethodResponse video(const QString &method, engine::Value args = {})
    {
        return call(videoChannel, method, std::move(args));
    }
    engine::MethodResponse audio(const QString &method, engine::Value args = {})
    {
        return call(audioChannel, method, std::move(args));
    }

    // Calls without waiting; the response lands in the returned holder.
    std::shared_ptr<std::optional<engine::MethodResponse>> send(const engine::MethodChannel &channel,
                                                                const QString &method, engine::Value args = {})
    {
        // Shared between the caller and the callback, because the reply may come after this method
        // has returned. The holder stays empty until then, so a test can also check that a call is
        // still pending.
        auto holder = std::make_shared<std::optional<engine::MethodResponse>>();
        // Numbered from 1 at sending. If the second call is answered before the first, replyOrder
        // reads 2, 1.
        const int order = ++m_sent;
        // The callback writes to this harness, so the harness must outlive the reply.
        channel.invoke(method, args, [holder, order, this](const engine::MethodResponse &r) {
            *holder = r;
            replyOrder.push_back(order);
        });
        return holder;
    }

    // Starts listening on a player's event channel; every event is kept.
    void listen(const QString &channel)
    {
        streams.push_back(std::make_unique<engine::EventStream>(channel + QStringLiteral("/events"), messengers.app()));
        subscriptions.push_back(streams.back()->listen([this](const engine::Value &v) { events.push_back(v); }));
    }

    static bool waitFor(const std::function<bool()> &done, int timeoutMs = 5000)
    {
        // Processes events between checks of the condition, which lets queued replies and events
        // arrive meanwhile. Gives false if the condition still fails at the timeout.
        return QTest::qWaitFor(done, timeoutMs);
    }

    // The names of the event maps received so far, in order.
    std::vector<QString> eventNames() const
    {
        std::vector<QString> names;
        for (const auto &e : events) {
            // Events that are not maps are skipped, so an index here need not match the same index
            // in events.
            if (e.isMap())
                names.push_back(e[u"name"].asString());
        }
        return names;
    }

    // Stands in for the system's suspend and resume announcements.
    PowerMonitor power;
    // Declared before the registrars and channels, whose initialisers take its two ends; members
    // are built in declaration order.
    engine::MessengerPair messengers;
    engine::PluginRegistrar videoRegistrar{QStringLiteral("MpvPlayerPlugin"), messengers.platform()};
    engine::PluginRegistrar audioRegistrar{QStringLiteral("MpvAudioPlayerPlugin"), messengers.platform()};
    engine::MethodChannel videoChannel{zorvan::runner::kVideoPlayerChannel, messengers.app()};
    engine::MethodChannel audioChannel{zorvan::runner::kAudioPlayerChannel, messengers.app()};
    std::vector<std::unique_ptr<engine::EventStream>> streams;
    // Declared after the streams, so the subscriptions are destroyed before the streams they came
    // from.
    std::vector<engine::EventSubscription> subscriptions;
    std::vector<engine::Value> events;
    std::vector<int> replyOrder;

private:
    int m_sent = 0;
};

inline engine::Value args(std::initializer_list<engine::ValueMap::Entry> entries)
{
    return engine::ValueMap(entries);
}

inline engine::Value words(std::initializer_list<const char *> items)
{
    engine::ValueList list;
    for (const char *w : items)
        list.append(engine::Value(w));
    // The list is wrapped under one key: words({"stop"}) gives a map whose "args" entry is a list
    // holding "stop".
    return args({{QStringLiteral("args"), list}});
}

inline void expectError(const engine::MethodResponse &r, const char *code, const QString &message)
{
    // A failed ASSERT leaves only this function, which keeps the lines below from reading an error
    // that isn't there; the calling test carries on.
    ASSERT_TRUE(r.isError()) << "expected error " << code;
    EXPECT_EQ(r.error()->code.toStdString(), code);
    EXPECT_EQ(r.error()->message.toStdString(), message.toStdString());
    EXPECT_TRUE(r.error()->details.isNull());
}

// Null outputs, no user configuration, and the test media's folder readable.
inline zorvan::runner::PlayerPluginOptions readingTestMedia()
{
    zorvan::runner::PlayerPluginOptions options = PlayerHarness::nullOutputs();
    options.overrides.push_back({"config", "no"});
    options.folders = [] { return std::vector<std::string>{std::string(ZORVAN_TEST_MEDIA_DIR)}; };
    return options;
}

} // namespace zorvan::runner::test
