/*
 * Checks how RecentRoomsService keeps a profile's recently used rooms, which live as one JSON list
 * in a settings value. The fixture's helpers call the service against a SettingsService from the
 * prefs fixture, while others read or overwrite the same stored text directly, so a test can see
 * both what the service returns and what it wrote. One list holds the rooms of several relays; a
 * scope derived from the relay endpoint decides which of them a read returns. A manual clock moved
 * by the add helper gives the rooms their times and so their order.
 */
#include "app/services/settings/settings_service.h"
#include "app/utils/clock.h"
#include "app/utils/json/decoded_json.h"
#include "app/watch_together/services/recent_rooms_service.h"
#include "tests/app/services/prefs_fixture.h"

#include <gtest/gtest.h>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Dereferences the parse result unchecked, so the URL must be one that tryParseCustom accepts.
WatchTogetherRelayEndpoint relay(const char *url)
{
    return *WatchTogetherRelayEndpoint::tryParseCustom(QString::fromLatin1(url));
}

class RecentRoomsTest : public test::PrefsFixture
{
protected:
    void SetUp() override { m_settings = settings(); }

    void add(const QString &code, std::optional<ControlMode> mode = std::nullopt,
             const WatchTogetherRelayEndpoint &endpoint = relay("https://relay.example"))
    {
        // Moving one second before the write gives every added room a later lastUsed than the one
        // before it, so newest-first order has no ties.
        m_clock.advance(1000);
        runTask(RecentRoomsService::addOrUpdateRoom(m_settings.get(), code, mode, endpoint, m_profile, m_clock));
    }

    // Keeps the order the service returned, so comparing the result checks order as well as
    // membership.
    QStringList codes(const WatchTogetherRelayEndpoint &endpoint = relay("https://relay.example"))
    {
        QStringList out;
        for (const RecentRoom &room : RecentRoomsService::getRecentRooms(m_settings.get(), endpoint, m_profile))
            out.append(room.code);
        return out;
    }

    // Must stay equal to the key the service builds for itself, because stored() and store()
    // bypass the service. For this profile it is user_local-1_watch_together_recent_rooms.
    QString storedKey() const { return QStringLiteral("user_%1_watch_together_recent_rooms").arg(m_profile); }
    std::optional<QString> stored() { return m_settings->readNullableString(storedKey()); }
    void store(const QString &text) { runTask(m_settings->writeString(storedKey(), text)); }
    // The value a hand-written element needs in relayScope to be listed for that relay.
    QString scope(const char *url = "https://relay.example") { return RecentRoomsService::scopeFor(relay(url)); }

    ManualClock m_clock;
    QString m_profile = QStringLiteral("local-1");
    std::shared_ptr<SettingsService> m_settings;
};

} // namespace

TEST_F(RecentRoomsTest, KeepsTheTwentyNewestAcrossRelays)
{
    const auto other = relay("http://127.0.0.1:9000/wt");
    // Eleven rooms here and ten on the other relay make 21. The limit of 20 counts both relays
    // together, so the last B room pushes out A0001, although this relay alone never had more than
    // eleven. The number is padded to four digits: 7 gives A0007.
    for (int i = 1; i <= 11; ++i)
        add(QStringLiteral("A%1").arg(i, 4, 10, QLatin1Char('0')));
    for (int i = 1; i <= 10; ++i)
        add(QStringLiteral("B%1").arg(i, 4, 10, QLatin1Char('0')), std::nullopt, other);

    const QStringList mine = codes();
    ASSERT_EQ(mine.size(), 10) << "the oldest room, A0001, went with the 21st";
    EXPECT_EQ(mine.first(), QStringLiteral("A0011"));
    EXPECT_EQ(mine.last(), QStringLiteral("A0002"));
    EXPECT_EQ(codes(other).size(), 10);
    EXPECT_EQ(codes(other).first(), QStringLiteral("B0010"));
}

TEST_F(RecentRoomsTest, ReAddingKeepsNameAndModeAndMovesToTheFront)
{
    add(QStringLiteral("ROOM1"), ControlMode::anyone);
    add(QStringLiteral("ROOM2"));
    runTask(RecentRoomsService::renameRoom(m_settings.get(), QStringLiteral("ROOM1"), QStringLiteral("Film night"),
                                           relay("https://relay.example"), m_profile));
    EXPECT_EQ(codes(), QStringList({"ROOM2", "ROOM1"})) << "renaming does not reorder";

    add(QStringLiteral("ROOM1")); // a later join: no control mode
    const QList<RecentRoom> rooms =
            RecentRoomsService::getRecentRooms(m_settings.get(), relay("https://relay.example"), m_profile);
    ASSERT_EQ(rooms.size(), 2);
    EXPECT_EQ(rooms[0].code, QStringLiteral("ROOM1"));
    EXPECT_EQ(rooms[0].name, QStringLiteral("Film night"));
    EXPECT_EQ(rooms[0].controlMode, ControlMode::anyone);
    // The clock has not moved since the last add, so its current time is exactly the time that add
    // stored.
    EXPECT_EQ(rooms[0].lastUsed.toMSecsSinceEpoch(), m_clock.nowMs());
    EXPECT_EQ(rooms[0].relayScope, scope());
    EXPECT_EQ(scope().size(), 64);

    // Codes match exactly, relays by scope: the same code elsewhere is another room.
    add(QStringLiteral("room1"));
    // The port is part of the scope, so this adds a second ROOM1 and leaves the time and place of
    // the first one alone.
    add(QStringLiteral("ROOM1"), ControlMode::hostOnly, relay("https://relay.example:8443"));
    EXPECT_EQ(codes(), QStringList({"room1", "ROOM1", "ROOM2"}));
    EXPECT_EQ(codes(relay("https://relay.example:8443")), QStringList({"ROOM1"}));
    EXPECT_EQ(codes(relay("https://relay.example/")), codes()) << "equal base URLs share a scope";
}

TEST_F(RecentRoomsTest, RenameAndRemoveWriteOnlyWhatChanged)
{
    const auto here = relay("https://relay.example");
    add(QStringLiteral("ROOM1"));
    runTask(RecentRoomsService::renameRoom(m_settings.get(), QStringLiteral("ROOM1"), QStringLiteral("Ours"), here,
                                           m_profile));
    EXPECT_TRUE(stored()->contains(QStringLiteral("\"name\":\"Ours\"")));
    // Renaming to no name drops the member from the JSON; it is not written as null or as an empty
    // string.
    runTask(RecentRoomsService::renameRoom(m_settings.get(), QStringLiteral("ROOM1"), std::nullopt, here, m_profile));
    EXPECT_FALSE(stored()->contains(QStringLiteral("\"name\""))) << stored()->toStdString();

    // Not listed: rename writes nothing; remove writes the unchanged list back.
    const QString marker = QStringLiteral("[{\"code\":\"ROOM1\",\"relayScope\":\"%1\",\"lastUsed\":5}]").arg(scope());
    // The marker already has the compact form and member order that the service writes, without
    // the optional name and control mode. Writing the list back therefore gives the same text.
    store(marker);
    runTask(RecentRoomsService::renameRoom(m_settings.get(), QStringLiteral("NOPE"), QStringLiteral("x"), here,
                                           m_profile));
    EXPECT_EQ(stored(), marker);
    runTask(RecentRoomsService::removeRoom(m_settings.get(), QStringLiteral("NOPE"), here, m_profile));
    EXPECT_EQ(stored(), QStringLiteral("[{\"code\":\"ROOM1\",\"relayScope\":\"%1\",\"lastUsed\":5}]").arg(scope()));
    runTask(RecentRoomsService::removeRoom(m_settings.get(), QStringLiteral("ROOM1"), here, m_profile));
    // Removing the last room stores an empty list and does not delete the setting.
    EXPECT_EQ(stored(), QStringLiteral("[]"));
}

TEST_F(RecentRoomsTest, ReadsStoredElementsLeniently)
{
    const QString s = scope();
    // The elements stand newest first, so indexes 0, 1 and 2 below are A, B and C.
    store(QStringLiteral(R"([{"code":"A","relayScope":"%1","lastUsed":1700000000123.9,"controlMode":2},)"
                         R"({"code":"B","relayScope":"%1","lastUsed":1700000000000,"controlMode":1.0,"name":null},)"
                         R"({"code":"C","relayScope":"%1","lastUsed":1600000000000,"controlMode":null,"name":"c"}])")
                  .arg(s));
    const QList<RecentRoom> rooms =
            RecentRoomsService::getRecentRooms(m_settings.get(), relay("https://relay.example"), m_profile);
    ASSERT_EQ(rooms.size(), 3);
    // The fraction is cut off, not rounded: 1700000000123.9 reads as 1700000000123.
    EXPECT_EQ(rooms[0].lastUsed.toMSecsSinceEpoch(), 1'700'000'000'123);
    // A control mode number that is not known costs the room its mode, not its place in the list.
    // A whole number written as 1.0 still counts, as the next room shows.
    EXPECT_EQ(rooms[0].controlMode, std::nullopt);
    EXPECT_EQ(rooms[1].controlMode, ControlMode::anyone);
    EXPECT_EQ(rooms[1].name, std::nullopt);
    EXPECT_EQ(rooms[2].name, QStringLiteral("c"));
}

TEST_F(RecentRoomsTest, AnUnreadableElementIsSkippedAndTheRestSurviveTheNextWrite)
{
    const QString mine = scope();
    const QString theirs = scope("http://127.0.0.1:9000");
    // Three elements are unreadable in different ways: a number as the code, a time far beyond
    // what a date can hold, and a string in place of an object. The two good ones stand at either
    // end, so reading has to go on past the bad ones.
    store(QStringLiteral(R"([{"code":"GOOD1","relayScope":"%1","lastUsed":3000},)"
                         R"({"code":42,"relayScope":"%1","lastUsed":2000},)"
                         R"({"code":"LATE","relayScope":"%1","lastUsed":1e300},)"
                         R"("not a room",)"
                         R"({"code":"OTHER","relayScope":"%2","lastUsed":1000}])")
                  .arg(mine, theirs));
    EXPECT_EQ(codes(), QStringList({"GOOD1"}));

    // An add rewrites the whole stored list, so this is the step at which the readable neighbours
    // of a bad element could be lost.
    add(QStringLiteral("NEW"));
    EXPECT_EQ(codes(), QStringList({"NEW", "GOOD1"}));
    EXPECT_EQ(codes(relay("http://127.0.0.1:9000")), QStringList({"OTHER"})) << "another relay's rooms are kept";

    // A value that is not a JSON list at all reads as no rooms for any relay.
    const QStringList unreadable = {QStringLiteral("{oops"), QStringLiteral("{\"code\":\"X\"}"), QStringLiteral("")};
    for (const QString &text : unreadable) {
        store(text);
        EXPECT_TRUE(codes().isEmpty()) << text.toStdString();
        EXPECT_TRUE(codes(relay("http://127.0.0.1:9000")).isEmpty());
    }
}

TEST_F(RecentRoomsTest, NoSettingsReadsEmptyAndBlankProfileFails)
{
    // With no settings the add must finish quietly. The fixture's own settings are read afterwards
    // to show that nothing was stored there either.
    runTask(RecentRoomsService::addOrUpdateRoom(nullptr, QStringLiteral("ROOM1"), std::nullopt,
                                                relay("https://relay.example"), m_profile, m_clock));
    EXPECT_TRUE(RecentRoomsService::getRecentRooms(nullptr, relay("https://relay.example"), m_profile).isEmpty());
    EXPECT_FALSE(stored());

    // A profile of spaces and a null one both count as blank. The check covers reads as well as
    // writes, so a blank profile cannot pass for one with no rooms.
    EXPECT_THROW(
            RecentRoomsService::getRecentRooms(m_settings.get(), relay("https://relay.example"), QStringLiteral(" ")),
            ArgumentError);
    EXPECT_THROW(runTask(RecentRoomsService::removeRoom(m_settings.get(), QStringLiteral("ROOM1"),
                                                        relay("https://relay.example"), QString())),
                 ArgumentError);
}
