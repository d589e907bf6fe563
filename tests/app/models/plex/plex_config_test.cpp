/*
 * Checks which HTTP headers a PlexConfig produces from the device identity, language and token,
 * and how copies of it are made. A config is built either by the asynchronous create(), which asks
 * an identity service, or by fromIdentity() with a ready identity. The resulting header list is
 * ordered, so one helper extracts the names for an order check and another looks up single values.
 * Headers without a usable value are left out, except the token.
 */
#include "app/models/plex/plex_config.h"

#include "app/utils/errors.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

QStringList headerNames(const PlexHeaderList &headers)
{
    QStringList out;
    for (const auto &[name, value] : headers)
        out << name;
    return out;
}

// Returns the first match. The marker text keeps a header that was left out apart from one sent
// with an empty value, a difference the tests below depend on.
QString valueOf(const PlexHeaderList &headers, const QString &name)
{
    for (const auto &[key, value] : headers)
        if (key == name)
            return value;
    return QStringLiteral("<absent>");
}

TEST(PlexConfig, CreateGivesTheTwelveHeadersInOrder)
{
    // Fixed functions supply the computer name and the system description, so the expected device
    // headers do not depend on the machine running the test.
    DeviceIdentityService identity([] { return QStringLiteral("Bjørn-PC"); },
                                   [] { return QStringLiteral("Debian GNU/Linux 12 (bookworm)"); });
    // create() is a task, and runTask runs it to its result before the checks go on.
    const PlexConfig config =
            test::runTask(PlexConfig::create(identity, QStringLiteral("https://srv:32400"), QStringLiteral("client-1"),
                                             QStringLiteral(" de "), QString()));
    const PlexHeaderList headers = config.headers();
    EXPECT_EQ(headerNames(headers),
              (QStringList{"X-Plex-Client-Identifier", "X-Plex-Product", "X-Plex-Version", "X-Plex-Platform",
                           "X-Plex-Client-Profile-Name", "X-Plex-Device", "X-Plex-Device-Name", "Accept",
                           "Accept-Charset", "Accept-Language", "X-Plex-Language", "X-Plex-Token"}));
    EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Client-Identifier")), QStringLiteral("client-1"));
    EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Product")), QStringLiteral("Zorvan"));
    EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Platform")), QStringLiteral("Linux"));
    EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Client-Profile-Name")), QStringLiteral("Generic"));
    EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Device")), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    // The name is reduced to plain ASCII for the header, and "ø" becomes "o" instead of being
    // dropped.
    EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Device-Name")), QStringLiteral("Bjorn-PC"));
    EXPECT_EQ(valueOf(headers, QStringLiteral("Accept")), QStringLiteral("application/json"));
    EXPECT_EQ(valueOf(headers, QStringLiteral("Accept-Charset")), QStringLiteral("utf-8"));
    // The language was given as " de " and is trimmed; the same value then feeds both language
    // headers.
    EXPECT_EQ(valueOf(headers, QStringLiteral("Accept-Language")), QStringLiteral("de"));
    EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Language")), QStringLiteral("de"));
    // An empty token is still sent as an empty header, so the list keeps its twelve entries.
    EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Token")), QString());
}

TEST(PlexConfig, IdentityAndLanguageEdges)
{
    struct Case
    {
        // Filled in the order platform, device, computer name. The last two may be missing, and
        // each then drops only its own header.
        DeviceIdentity identity;
        std::optional<QString> language;
        QString platform;
        QString deviceName; // "<absent>" when left out
        QString device;
        QString language_header;
    };
    // A language of blanks counts as none: "   " trims to nothing and removes both language
    // headers, while " pt-BR " is sent as "pt-BR".
    const Case cases[] = {
            // CJK-only computer name: nothing printable is left.
            {{QStringLiteral("Windows"), QStringLiteral("Windows"), QStringLiteral("客厅电脑")},
             QStringLiteral("   "),
             QStringLiteral("Windows"),
             QStringLiteral("<absent>"),
             QStringLiteral("Windows"),
             QStringLiteral("<absent>")},
            // Device information unreadable.
            {{QStringLiteral("windows"), std::nullopt, std::nullopt},
             QStringLiteral(" pt-BR "),
             QStringLiteral("windows"),
             QStringLiteral("<absent>"),
             QStringLiteral("<absent>"),
             QStringLiteral("pt-BR")},
    };
    for (const Case &c : cases) {
        const PlexHeaderList headers = PlexConfig::fromIdentity(c.identity, QStringLiteral("u"), QStringLiteral("id"),
                                                                c.language, QStringLiteral("tok"))
                                               .headers();
        EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Platform")), c.platform);
        EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Device-Name")), c.deviceName);
        EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Device")), c.device);
        EXPECT_EQ(valueOf(headers, QStringLiteral("Accept-Language")), c.language_header);
        EXPECT_EQ(valueOf(headers, QStringLiteral("X-Plex-Language")), c.language_header);
    }
}

TEST(PlexConfig, CopyWithReplacesOnlyWhatIsGiven)
{
    const PlexConfig config = PlexConfig::fromIdentity(
            {QStringLiteral("Windows"), QStringLiteral("Windows"), QStringLiteral("PC")}, QStringLiteral("https://a"),
            QStringLiteral("id"), QStringLiteral("fr"), QStringLiteral("old"));
    // Without arguments the copy equals the original, so an unset override means keep, not clear.
    EXPECT_EQ(config.copyWith(), config);
    // The expected value is a copy with a single field changed. Comparing whole configs then shows
    // that no other field moved.
    PlexConfig expected = config;
    expected.token = QStringLiteral("new");
    EXPECT_EQ(config.copyWith({.token = QStringLiteral("new")}), expected);
    // Starts again from the original, because the second copy is also made from it and must still
    // hold the old token.
    expected = config;
    expected.baseUrl = QStringLiteral("https://b");
    EXPECT_EQ(config.copyWith({.baseUrl = QStringLiteral("https://b")}), expected);
}

} // namespace
} // namespace zorvan
