#include "keelson_plugin/keelson_plugin.h"

#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using engine::Value;

TEST(KeelsonRegistration, ChannelsLiveAsLongAsTheRegistrar)
{
    engine::MessengerPair pair;
    engine::MethodChannel methods(keelson::kMethodsChannel, pair.app());
    {
        engine::PluginRegistrar registrar(QStringLiteral("KeelsonPluginCApi"), pair.platform());
        KeelsonPluginCApiRegisterWithRegistrar(registrar);

        const auto reply = zorvan::test::runTask(methods.invoke(QStringLiteral("updateState"), Value()));
        EXPECT_TRUE(reply.isNotImplemented());

        engine::EventStream events(keelson::kEventsChannel, pair.app());
        std::optional<engine::MethodError> refused;
        auto subscription =
                events.listen([](const Value &) {}, [&](const engine::MethodError &error) { refused = error; });
        zorvan::test::drainEvents();
        EXPECT_FALSE(refused) << refused->code.toStdString();
    }
    const auto afterwards = zorvan::test::runTask(methods.invoke(QStringLiteral("updateState"), Value()));
    EXPECT_TRUE(afterwards.isMissingHandler());
}

// The protocol's methods are answered false whatever their argument; other
// names, also those differing only in case, are not implemented.
TEST(KeelsonRegistration, ProtocolMethodsAnswerFalseAndOthersAreNotImplemented)
{
    engine::MessengerPair pair;
    engine::MethodChannel methods(keelson::kMethodsChannel, pair.app());
    engine::PluginRegistrar registrar(QStringLiteral("KeelsonPluginCApi"), pair.platform());
    KeelsonPluginCApiRegisterWithRegistrar(registrar);

    const engine::Value state(engine::ValueMap{{QStringLiteral("state"), engine::Value(QStringLiteral("playing"))},
                                               {QStringLiteral("position"), engine::Value(90.0)}});
    const engine::Value names(engine::ValueList{engine::Value(QStringLiteral("play")), engine::Value(5)});
    const std::pair<const char *, Value> accepted[] = {{"setMetadata", Value(engine::ValueList{})},
                                                       {"setPlaybackState", state},
                                                       {"enableControls", names},
                                                       {"disableControls", names},
                                                       {"setSkipIntervals", Value()},
                                                       {"setQueueInfo", Value()},
                                                       {"clear", Value()}};
    for (const auto &[method, argument] : accepted) {
        const auto reply = zorvan::test::runTask(methods.invoke(QString::fromLatin1(method), argument));
        EXPECT_EQ(reply.value(), Value(false)) << method;
    }
    for (const char *method : {"Clear", "foo"})
        EXPECT_TRUE(zorvan::test::runTask(methods.invoke(QString::fromLatin1(method), Value())).isNotImplemented())
                << method;
}

} // namespace
