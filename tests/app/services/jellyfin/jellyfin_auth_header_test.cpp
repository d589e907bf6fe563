/*
 * Checks the text of the MediaBrowser authorization header and the rule for device ids. The header
 * builder repairs what it is given, by dropping control characters and percent-encoding, whereas
 * the device id check changes nothing and throws on a bad value.
 */
#include "app/services/jellyfin/jellyfin_auth_header.h"

#include "app/utils/errors.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

TEST(JellyfinAuthHeader, ValuesAreCleanedEncodedAndOrdered)
{
    const struct
    {
        QString version;
        QString deviceId;
        QString deviceName;
        std::optional<QString> token;
        const char *expected;
    } cases[] = {
            {"1.2", "dev-1", "Living Room PC", QString("abc"),
             R"(MediaBrowser Client="Zorvan", Device="Living%20Room%20PC", DeviceId="dev-1", Version="1.2", Token="abc")"},
            {"1.2", "dev-1", QString::fromUtf8("B\u00fcro\n(1)!"), std::nullopt,
             R"(MediaBrowser Client="Zorvan", Device="B%C3%BCro(1)!", DeviceId="dev-1", Version="1.2")"},
            // Empty token and device id are left out; blank version and device fall back.
            {"  ", "\x01 ", " \t\x7f", QString(""), R"(MediaBrowser Client="Zorvan", Device="Zorvan", Version="1.0")"},
            // C1 controls go too; quotes and commas cannot break out of the value.
            {"2.0\u0085", "id\"x", "a,b=\"c\"", QString("t\u009fk"),
             R"(MediaBrowser Client="Zorvan", Device="a%2Cb%3D%22c%22", DeviceId="id%22x", Version="2.0", Token="tk")"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(buildJellyfinAuthHeader(c.version, c.deviceId, c.deviceName, c.token), QString::fromUtf8(c.expected));
    }
}

TEST(JellyfinAuthHeader, DeviceIdMustBeSendableAsItIs)
{
    EXPECT_EQ(requireJellyfinDeviceId("a1-B2-c3"), "a1-B2-c3");
    // Only an unusable value is refused here: empty, a leading space, a quote, a non-ASCII letter
    // or a line break. The error must carry the value unchanged.
    for (const QString bad : {QString(""), QString(" lead"), QString("with\"quote"), QString::fromUtf8("caf\u00e9"),
                              QString("line\nbreak")}) {
        SCOPED_TRACE(bad.toStdString());
        try {
            requireJellyfinDeviceId(bad);
            ADD_FAILURE() << "accepted";
        } catch (const ArgumentError &e) {
            EXPECT_EQ(e.message(), "must be a non-empty HTTP-safe value");
            EXPECT_EQ(e.name(), "deviceId");
            EXPECT_EQ(e.invalidValue(), bad);
        }
    }
}

} // namespace
} // namespace zorvan
