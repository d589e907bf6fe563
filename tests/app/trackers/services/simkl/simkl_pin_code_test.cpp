// The user code of a Simkl PIN answer names the path of every poll: it is
// sent as one path segment, and one that would climb out of it is refused.

#include "app/trackers/services/device_code/device_code_auth.h"
#include "tests/support/coro.h"
#include "tests/support/fake_simkl_api.h"

#include <gtest/gtest.h>

namespace zorvan::test {
namespace {

TEST(SimklPinCodeTest, AUserCodeIsOnePathSegmentOfThePollAndADotSegmentIsRefused)
{
    FakeSimklApi fake;
    SimklAuthService auth(fake.deployment(), fake.clientMaker());

    fake.on("GET", QStringLiteral("/oauth/pin"),
            ScriptedResponse::json(R"({"result":"OK","device_code":"d","user_code":"AB/../users/settings?x"})"));
    const DeviceCode code = runTask(auth.createDeviceCode());
    fake.api().otherwise([](const RecordedRequest &) { return ScriptedResponse::json(R"({"result":"KO"})"); });
    EXPECT_EQ(runTask(auth.probe(code)).kind(), DevicePollEvent::Kind::pending);
    ASSERT_FALSE(fake.requests().isEmpty());
    EXPECT_EQ(fake.requests().last().target,
              "/simkl/oauth/pin/AB%2F..%2Fusers%2Fsettings%3Fx?client_id=simkl-test-client&app-name=ombrix"
              "&app-version=2");
    EXPECT_TRUE(fake.requestsTo("GET", QStringLiteral("/users/settings")).isEmpty());

    fake.on("GET", QStringLiteral("/oauth/pin"),
            ScriptedResponse::json(R"({"result":"OK","device_code":"d","user_code":".."})"));
    EXPECT_THROW(runTask(auth.createDeviceCode()), ArgumentError);
    auth.dispose();
}

} // namespace
} // namespace zorvan::test
