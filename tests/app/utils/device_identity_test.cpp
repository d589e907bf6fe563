/*
 * Covers the values by which the app names itself: header text folded to printable ASCII, the
 * device identity, and random session identifiers. The identity service takes two reader
 * callables, one for the device name and one for the system name, so the tests can count calls,
 * return blanks or throw. With no readers given it asks the real system, and the test then expects
 * a Linux host.
 */
#include "app/utils/device_identity.h"
#include "app/utils/errors.h"
#include "app/utils/session_identifier.h"
#include "tests/support/coro.h"

#include <QRegularExpression>
#include <QSysInfo>
#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

TEST(SanitizeHeaderValue, FoldsAndStripsToPrintableAscii)
{
    // A null second entry means nothing printable is left and nullopt is expected. One letter may
    // fold to two (Æ to AE, ß to ss), while a tab or line break vanishes without leaving a space.
    const std::pair<const char16_t *, const char16_t *> cases[] = {
            {u"Søren's Ærø-PC", u"Soren's AEro-PC"},
            {u"Café", u"Cafe"},
            {u"Straße", u"Strasse"},
            {u"Łódź þing", u"Lodz thing"},
            {u"a\tb\nc", u"abc"},
            {u"  Mein PC  ", u"Mein PC"},
            {u"Привет", nullptr},
            {u"电脑", nullptr},
            {u"   ", nullptr},
    };
    for (const auto &[in, out] : cases) {
        const auto answer = sanitizeHeaderValue(QString::fromUtf16(in));
        if (out)
            EXPECT_EQ(answer, QString::fromUtf16(out)) << QString::fromUtf16(in).toStdString();
        else
            EXPECT_EQ(answer, std::nullopt) << QString::fromUtf16(in).toStdString();
    }
    EXPECT_EQ(sanitizeHeaderValue(std::nullopt), std::nullopt);
}

TEST(DeviceIdentity, ResolvesOnceAsThisPlatformAndFallsBackWhenTheNameCannotBeRead)
{
    int reads = 0;
    DeviceIdentityService service(
            [&reads] {
                ++reads;
                return QStringLiteral("desk-1");
            },
            [] { return QStringLiteral(" Debian GNU/Linux 12 (bookworm) "); });
    const auto identity = runTask(service.resolve());
    // The second call must be answered from the first one's result, which the read count of 1
    // proves.
    runTask(service.resolve());
    EXPECT_EQ(reads, 1);
    EXPECT_EQ(identity.platform, QStringLiteral("Linux"));
    EXPECT_EQ(identity.device, QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    EXPECT_EQ(identity.deviceName, QStringLiteral("desk-1"));

    // A system that names itself with nothing is still "Linux".
    DeviceIdentityService unnamed([] { return QStringLiteral("desk-2"); }, [] { return QStringLiteral("  "); });
    EXPECT_EQ(runTask(unnamed.resolve()).device, QStringLiteral("Linux"));

    // The system's own readers give the host name and a non-empty system name.
    const auto system = runTask(DeviceIdentityService().resolve());
    EXPECT_EQ(system.platform, QStringLiteral("Linux"));
    EXPECT_EQ(system.deviceName, QSysInfo::machineHostName());
    ASSERT_TRUE(system.device.has_value());
    EXPECT_FALSE(system.device->isEmpty());

    DeviceIdentityService unreadable([]() -> QString { throw StateError(QStringLiteral("no")); });
    const auto fallback = runTask(unreadable.resolve());
    // One throwing reader gives up the whole identity: the platform is then the lower-case
    // "linux", unlike the "Linux" of a normal answer, and both other fields stay unset.
    EXPECT_EQ(fallback.platform, QStringLiteral("linux"));
    EXPECT_FALSE(fallback.device.has_value());
    EXPECT_FALSE(fallback.deviceName.has_value());
}

TEST(SessionIdentifier, IsTwentyFourLowerCaseLettersAndDigits)
{
    const QString a = generateSessionIdentifier();
    const QString b = generateSessionIdentifier();
    const QRegularExpression shape(QStringLiteral("^[a-z0-9]{24}$"));
    EXPECT_TRUE(shape.match(a).hasMatch()) << a.toStdString();
    EXPECT_TRUE(shape.match(b).hasMatch());
    // With 36 possible characters in 24 places, two equal results would mean a generator that
    // repeats itself.
    EXPECT_NE(a, b);
}

} // namespace
