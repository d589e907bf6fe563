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

} // namespace
