/*
 * Pins down the value types of downloads: the integer codes of the statuses, equality, hashing and
 * text form of a progress record, and the formatting of its speed. Most checks start from one
 * sample record and change a single field, so a failure points at that field.
 */
#include "app/downloads/services/download_provider_actions.h"
#include "app/models/download_models.h"
#include "app/models/download_status.h"

#include <gtest/gtest.h>

#include <QHash>

#include <cmath>
#include <limits>

using namespace zorvan;

namespace {

// errorMessage and thumbPath stay unset, which is why they print as null in the text form.
DownloadProgress downloadProgressSample()
{
    return DownloadProgress{.globalKey = QStringLiteral("s1:7"),
                            .status = DownloadStatus::downloading,
                            .progress = 50,
                            .downloadedBytes = 500,
                            .totalBytes = 1000,
                            .speed = 2097152.0,
                            .currentFile = QStringLiteral("video")};
}

} // namespace

TEST(DownloadValues, StatusIntegersAreTheStoredFormat)
{
    // The integers are what downloaded_media.status holds: their order never changes.
    const char *names[] = {"queued", "downloading", "paused", "completed", "failed", "cancelled", "partial"};
    // Goes from integer to status to name and back, so a status that is moved or renamed fails at
    // its own index.
    for (qint64 i = 0; i < 7; ++i) {
        const std::optional<DownloadStatus> status = downloadStatusFromIndex(i);
        ASSERT_TRUE(status);
        EXPECT_EQ(enumName(*status), QString::fromUtf8(names[i]));
        EXPECT_EQ(toIndex(*status), i);
    }
    // 7 is the first value past the end. Out-of-range integers give an empty result instead of a
    // made-up status.
    EXPECT_FALSE(downloadStatusFromIndex(7));
    EXPECT_FALSE(downloadStatusFromIndex(-1));
    EXPECT_EQ(enumText(DownloadStatus::failed), QStringLiteral("DownloadStatus.failed"));
    EXPECT_EQ(enumText(QueueDownloadOutcome::alreadyQueued), QStringLiteral("QueueDownloadOutcome.alreadyQueued"));
}

TEST(DownloadValues, ProgressEqualityAndHashCoverEveryField)
{
    const DownloadProgress a = downloadProgressSample();
    const DownloadProgress b = downloadProgressSample();
    EXPECT_EQ(a, b);
    EXPECT_EQ(qHash(a), qHash(b));

    DownloadProgress thumb = a;
    thumb.thumbPath = QStringLiteral("artwork/0a.jpg");
    EXPECT_NE(a, thumb);
    DownloadProgress error = a;
    error.errorMessage = QString();
    EXPECT_NE(a, error) << "an empty text is not an absent one";
    // 0.0 and -0.0 compare equal though their bits differ, so the hash must treat them alike or
    // equal records could land in different hash buckets.
    DownloadProgress zero = a;
    zero.speed = 0.0;
    DownloadProgress negativeZero = a;
    negativeZero.speed = -0.0;
    EXPECT_EQ(zero, negativeZero);
    EXPECT_EQ(qHash(zero), qHash(negativeZero));
    // NaN is unequal to itself, and the record's equality keeps that rule.
    DownloadProgress nan = a;
    nan.speed = std::numeric_limits<double>::quiet_NaN();
    EXPECT_NE(nan, nan);
}

TEST(DownloadValues, ProgressTextFormAndSpeed)
{
    EXPECT_EQ(downloadProgressSample().toString(),
              QStringLiteral("DownloadProgress(globalKey: s1:7, status: DownloadStatus.downloading, progress: 50, "
                             "downloadedBytes: 500, totalBytes: 1000, speed: 2097152.0, errorMessage: null, "
                             "currentFile: video, thumbPath: null)"));
    DownloadProgress other;
    other.speed = 1.5;
    EXPECT_TRUE(other.toString().contains(QStringLiteral("speed: 1.5,")));
    // A whole number keeps its ".0" in the text form.
    other.speed = 0;
    EXPECT_TRUE(other.toString().contains(QStringLiteral("speed: 0.0,")));

    // The unit is chosen before rounding: 1048575 / 1024 is about 1023.999, still below the MB
    // limit, and prints as "1024.0 KB/s". One byte more gives "1.0 MB/s". Plain bytes carry no
    // decimals.
    const std::pair<double, const char *> speeds[] = {
            {0, "0 B/s"}, {1023.4, "1023 B/s"}, {1024, "1.0 KB/s"}, {1048575, "1024.0 KB/s"}, {1048576, "1.0 MB/s"},
    };
    for (const auto &[speed, text] : speeds) {
        DownloadProgress value;
        value.speed = speed;
        EXPECT_EQ(value.speedFormatted(), QString::fromUtf8(text)) << speed;
    }
}
