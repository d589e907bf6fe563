#include "app/utils/json/jellyfin_time.h"

#include <QDateTime>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// What QDateTime makes of a server's time with its fraction cut to three digits.
std::optional<qint64> qtSeconds(QString text)
{
    text.replace(QRegularExpression(QStringLiteral("(\\.\\d{3})\\d+")), QStringLiteral("\\1"));
    QDateTime parsed = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!parsed.isValid())
        parsed = QDateTime::fromString(text, Qt::ISODate);
    if (!parsed.isValid())
        return std::nullopt;
    return parsed.toSecsSinceEpoch();
}

} // namespace

// The hand-read common forms must agree with QDateTime to the second, and
// every other form must still be read as QDateTime reads it.
TEST(JellyfinTime, IsoTimesAgreeWithQDateTime)
{
    const char *cases[] = {
            "2024-01-02T03:04:05.1234567Z",  "2024-05-06T07:08:09.0000000Z",
            "2024-05-06T07:08:09.999Z",      "2024-05-06T07:08:09Z",
            "1970-01-01T00:00:00Z",          "1970-01-01T01:00:00+01:00",
            "2024-02-29T12:00:00Z",          "2100-12-31T23:59:59.9999999Z",
            "1969-12-31T23:59:59.5000000Z",  "1900-03-01T00:00:00-08:00",
            "2024-06-30T20:15:00.123+05:30", "0001-01-01T00:00:00.0000000Z",
            "2024-01-02T03:04:05",           "2024-01-02T03:04:05.12Z",
            "2024-01-02T24:00:00Z",          "2024-01-02",
            "2024-01-02T03:04:05+0100",      "2024-01-02T03:04:05.12345Z",
    };
    for (const char *text : cases)
        EXPECT_EQ(jellyfinIsoToEpochSeconds(QString::fromLatin1(text)), qtSeconds(QString::fromLatin1(text))) << text;

    EXPECT_EQ(jellyfinIsoToEpochSeconds(QStringLiteral("2024-01-02T03:04:05.1234567Z")), 1704164645);
    for (const char *invalid : {"2023-02-29T00:00:00Z", "2024-13-01T00:00:00Z", "2024-01-02T03:60:00Z",
                                "2024-01-02T03:04:05.1234567Q", "2024-0a-02T03:04:05Z", ""})
        EXPECT_EQ(jellyfinIsoToEpochSeconds(QString::fromLatin1(invalid)), std::nullopt) << invalid;
}
