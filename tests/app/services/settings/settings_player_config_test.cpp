/*
 * Checks how mpv option text becomes a list of names and values.
 */
#include "app/services/settings/settings_player_config.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(MpvConfigText, ParsesNamesAndValuesSkippingNoise)
{
    const QString text =
            QStringLiteral("  vo  =  gpu  \n# comment\n=orphan\nno equals here\n\r\nprofile=fast=1\r\nvo=gpu-next\n");
    // The later vo replaces the earlier value, and profile=fast=1 splits at its first equals sign,
    // leaving fast=1.
    const MpvConfigEntries expected = {{QStringLiteral("vo"), QStringLiteral("gpu-next")},
                                       {QStringLiteral("profile"), QStringLiteral("fast=1")}};
    EXPECT_EQ(parseMpvConfigText(text), expected);
    EXPECT_TRUE(parseMpvConfigText(QString()).empty());
    EXPECT_EQ(parseMpvConfigText(QStringLiteral("hwdec=")), (MpvConfigEntries{{QStringLiteral("hwdec"), QString()}}));
}
