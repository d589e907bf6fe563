#include "app/companion_remote/providers/companion_remote_receiver.h"

#include <gtest/gtest.h>

using namespace zorvan;

TEST(CompanionRemoteReceiverTest, PlayerCommandsRunTheInstalledHandlers)
{
    CompanionRemoteReceiver receiver;
    QStringList ran;
    const auto record = [&ran](QString name) { return [&ran, name] { ran.append(name); }; };
    receiver.playerHandlers.subtitles = record(QStringLiteral("subtitles"));
    receiver.playerHandlers.seekBackward = record(QStringLiteral("seekBackward"));
    receiver.homeHandler() = record(QStringLiteral("home"));

    EXPECT_TRUE(receiver.handleCommand(QStringLiteral("subtitles")));
    EXPECT_TRUE(receiver.handleCommand(QStringLiteral("seekBackward")));
    EXPECT_TRUE(receiver.handleCommand(QStringLiteral("home")));
    EXPECT_FALSE(receiver.handleCommand(QStringLiteral("nextTrack"))); // no handler
    EXPECT_FALSE(receiver.handleCommand(QStringLiteral("skipIntro"))); // logged, never handled
    EXPECT_EQ(ran, (QStringList{"subtitles", "seekBackward", "home"}));
}
