/*
 * Checks the plug-in's MPRIS controls from the outside, over a private D-Bus session with
 * playerctl and a QtDBus connection as clients. The application's half goes through the method
 * channel, after which the tests wait for the controls thread and read the bus; the clients' half
 * comes back as events once the test's event loop runs. A client's command is only a request: what
 * the bus shows changes when the application sends a new state, and the tests lean on that to keep
 * a fixed starting point. Times are seconds on the channel and microseconds on the bus.
 */
#include "keelson_plugin/keelson_plugin.h"

#include "tests/keelson_plugin/private_session_bus.h"
#include "tests/keelson_plugin/properties_watcher.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/memory_log.h"

#include <QBuffer>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <limits>

namespace {

using namespace Qt::StringLiterals;
using engine::Value;
using engine::ValueList;
using engine::ValueMap;
using keelson::KeelsonPlugin;
using keelson::test::PrivateSessionBus;

const QString kPlayerInterface = QStringLiteral("org.mpris.MediaPlayer2.Player");
// The "zorvan" given to playerctl is the last part of this name.
const QString kServiceName = QStringLiteral("org.mpris.MediaPlayer2.zorvan");

// The plug-in over MPRIS on a private session bus, with playerctl and a QtDBus
// client as the bus's other players.
class KeelsonMpris : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed assertion here makes the framework skip the test body, so a machine without the
        // two programs gets a clear message and not a string of timeouts. The bus has to run
        // before the plug-in is registered, which connects to it while initialising.
        ASSERT_TRUE(bus.isRunning()) << "dbus-daemon is needed (scripts/install-deps.sh)";
        playerctlPath = QStandardPaths::findExecutable(QStringLiteral("playerctl"));
        ASSERT_FALSE(playerctlPath.isEmpty()) << "playerctl is needed (scripts/install-deps.sh)";
        ASSERT_TRUE(artwork.isValid());
        registrar = std::make_unique<engine::PluginRegistrar>(QStringLiteral("KeelsonPluginCApi"), pair.platform());
        // The artwork goes to a subfolder that doesn't exist yet, which leaves its creation, and
        // so its permissions, to the plug-in.
        plugin = KeelsonPlugin::RegisterWithRegistrar(
                *registrar, keelson::makeMprisTransportControls(artwork.path() + QStringLiteral("/artwork")));
        client = std::make_unique<QDBusConnection>(QDBusConnection::connectToBus(bus.address(), clientName));
        ASSERT_TRUE(client->isConnected());
        // Initialisation runs on the controls thread; waiting here means that each test starts
        // with it finished.
        settle();
    }
    // Also runs after a SetUp that stopped early. The pointers are null then and resetting them
    // does nothing.
    void TearDown() override
    {
        registrar.reset();
        // QtDBus closes a named connection once no object refers to it any more, so the test's own
        // object goes before the disconnect.
        client.reset();
        QDBusConnection::disconnectFromBus(clientName);
    }

    void call(const char *method, const Value &argument = {})
    {
        const auto answer = zorvan::test::runTask(methods.invoke(QString::fromLatin1(method), argument));
        // Checked on each call, so a test that goes through here also shows that the method is
        // known and answered.
        EXPECT_EQ(answer.value(), Value(false)) << method;
    }
    void settle()
    {
        std::promise<void> done;
        std::future<void> ran = done.get_future();
        // As tasks run in posting order, the bus shows the effect of all earlier calls once this
        // one has run. Reads of properties depend on that.
        plugin->PostToSmtcThread([&done] { done.set_value(); });
        ASSERT_EQ(ran.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    }
    QString playerctl(const QStringList &arguments)
    {
        return bus.run(playerctlPath, QStringList{QStringLiteral("-p"), QStringLiteral("zorvan")} + arguments).output;
    }
    QStringList players() { return bus.run(playerctlPath, {QStringLiteral("-l")}).output.split(u'\n'); }
    // A property of the player interface as the QtDBus client reads it.
    QVariant property(const QString &name, const QString &interface = kPlayerInterface)
    {
        QDBusMessage get = QDBusMessage::createMethodCall(kServiceName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                          QStringLiteral("org.freedesktop.DBus.Properties"),
                                                          QStringLiteral("Get"));
        get << interface << name;
        // A blocking call: the test's event loop stands still until the reply comes, so the player
        // has to answer from a thread other than this one.
        const QDBusReply<QDBusVariant> reply = client->call(get);
        // A failed read gives an invalid QVariant, which turns into an empty string or 0 in the
        // checks and makes them fail on the value.
        return reply.isValid() ? reply.value().variant() : QVariant();
    }
    QVariantMap metadata()
    {
        QVariantMap map;
        const QVariant value = property(QStringLiteral("Metadata"));
        // A map inside a variant reaches QtDBus still packed and has to be unpacked by hand. If
        // the read failed, the map stays empty.
        if (value.canConvert<QDBusArgument>())
            value.value<QDBusArgument>() >> map;
        return map;
    }
    void callPlayer(const QString &method, const QVariantList &arguments = {})
    {
        QDBusMessage message = QDBusMessage::createMethodCall(kServiceName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                              kPlayerInterface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = client->call(message);
        // Holds for ignored requests as well: a command the player does not act on still gets a
        // normal reply, not an error.
        EXPECT_NE(reply.type(), QDBusMessage::ErrorMessage) << reply.errorMessage().toStdString();
    }
    // With std::nullopt the "speed" key is left out, so the player has to find a rate by itself.
    static Value state(const char *name, double position, std::optional<double> speed = 1.0)
    {
        ValueMap map{{QStringLiteral("state"), Value(name)}, {QStringLiteral("position"), Value(position)}};
        if (speed)
            map.insert(QStringLiteral("speed"), Value(*speed));
        return Value(map);
    }
    static Value event(const char *type) { return Value(ValueMap{{QStringLiteral("type"), Value(type)}}); }
    static Value seek(double position)
    {
        return Value(ValueMap{{QStringLiteral("type"), Value("seek")}, {QStringLiteral("position"), Value(position)}});
    }

    // Declared first and so destroyed last, after everything that talks over it.
    PrivateSessionBus bus;
    QString playerctlPath;
    QTemporaryDir artwork;
    engine::MessengerPair pair;
    engine::MethodChannel methods{keelson::kMethodsChannel, pair.app()};
    std::unique_ptr<engine::PluginRegistrar> registrar;
    KeelsonPlugin *plugin = nullptr;
    // QtDBus keeps connections by name, so TearDown has to disconnect the very name that SetUp
    // connected.
    const QString clientName = QStringLiteral("keelson-test-client");
    std::unique_ptr<QDBusConnection> client;
};

// What plays shows in playerctl; playerctl's commands come back as events, each
// only while its button is on.
TEST_F(KeelsonMpris, PlayerctlShowsThePlayerAndSendsItsCommands)
{
    engine::EventStream events(keelson::kEventsChannel, pair.app());
    QList<Value> received;
    auto subscription = events.listen([&](const Value &value) { received.append(value); });
    // The listener has to be in effect before the first command, or its event would be lost.
    zorvan::test::drainEvents();

    call("setMetadata",
         Value(ValueMap{{QStringLiteral("title"), Value("A")},
                        {QStringLiteral("artist"), Value("B")},
                        {QStringLiteral("album"), Value("C")},
                        {QStringLiteral("duration"), Value(300.0)}}));
    call("setPlaybackState", state("playing", 12.5));
    settle();
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("title")}), u"A"_s);
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("artist")}), u"B"_s);
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("album")}), u"C"_s);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Playing"_s);
    // 300.0 seconds on the channel are 300000000 microseconds on the bus.
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:length")}), u"300000000"_s);
    EXPECT_EQ(property(QStringLiteral("Identity"), QStringLiteral("org.mpris.MediaPlayer2")).toString(), u"Zorvan"_s);

    // Play-pause while playing is a pause.
    playerctl({QStringLiteral("play-pause")});
    // Each wait expects exactly one event and the check then takes it out, so the next command
    // starts with an empty list again.
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.takeFirst(), event("pause"));

    // The pause event changed nothing by itself; the application has to report the new state.
    // While paused the position stands still, which allows the exact comparison and gives the
    // seeks below a fixed start.
    call("setPlaybackState", state("paused", 12.5));
    settle();
    EXPECT_DOUBLE_EQ(playerctl({QStringLiteral("position")}).toDouble(), 12.5);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Paused"_s);

    // Absolute and relative seeks, the relative ones kept within the track.
    const std::pair<QString, double> seeks[] = {{QStringLiteral("90.5"), 90.5},
                                                {QStringLiteral("5+"), 17.5},
                                                {QStringLiteral("500+"), 300.0},
                                                {QStringLiteral("50-"), 0.0}};
    // Nothing answers these events with a new position, so each relative seek starts from 12.5
    // again: plus 5 is 17.5, plus 500 would be 512.5 and is cut to the length of 300.0, and minus
    // 50 would be -37.5 and is cut to 0.0.
    for (const auto &[argument, expected] : seeks) {
        playerctl({QStringLiteral("position"), argument});
        ASSERT_TRUE(zorvan::test::spinUntil([&] { return received.size() == 1; })) << argument.toStdString();
        EXPECT_EQ(received.takeFirst(), seek(expected)) << argument.toStdString();
    }
    // A position for another track, or past the end, is not asked for.
    callPlayer(QStringLiteral("SetPosition"),
               {QVariant::fromValue(QDBusObjectPath(QStringLiteral("/org/zorvan/track/999"))), qlonglong(1'000'000)});
    // This time the track id is the current one, so it is the position alone, one microsecond past
    // the length, that gets the request ignored.
    callPlayer(QStringLiteral("SetPosition"),
               {QVariant::fromValue(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>()),
                qlonglong(300'000'001)});

    // Next only once its button is on; the first call gives nothing.
    callPlayer(QStringLiteral("Next"));
    call("enableControls", Value(ValueList{Value("next")}));
    settle();
    playerctl({QStringLiteral("next")});
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return !received.isEmpty(); }));
    zorvan::test::drainEvents();
    // Covers the calls above that were to give nothing as well: an event from either SetPosition
    // or from the first Next would stand in this list beside the one expected.
    EXPECT_EQ(received, QList<Value>{event("next")});
    received.clear();

    // Without a speed the bus reads the normal rate.
    call("setPlaybackState", state("playing", 20.0, std::nullopt));
    settle();
    // The plug-in passes a rate of 0 on when the speed is missing. The bus must not show that as
    // the rate of a playing track, so it reads 1.0.
    EXPECT_EQ(property(QStringLiteral("Rate")).toDouble(), 1.0);
    call("setPlaybackState", state("playing", 20.0, 1.5));
    settle();
    EXPECT_EQ(property(QStringLiteral("Rate")).toDouble(), 1.5);

    // "clear" takes the player off the bus; a playback state brings it back.
    call("clear");
    // The name leaves the bus on the controls thread, so the list of players is asked for only
    // after that thread has caught up.
    settle();
    EXPECT_FALSE(players().contains(QStringLiteral("zorvan")));
    call("setPlaybackState", state("paused", 0.0));
    settle();
    EXPECT_TRUE(players().contains(QStringLiteral("zorvan")));
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Paused"_s);
    // Going off the bus and coming back are the application's doing and send it no event.
    EXPECT_TRUE(received.isEmpty());
}

// The play queue's shuffle, repeat and volume read as MPRIS's Shuffle,
// LoopStatus and Volume; a client's writes come back as requests to the
// application, a volume kept within 0..1 and a loop status MPRIS does not
// name, or a volume that is no number, asking nothing.
TEST_F(KeelsonMpris, ShuffleLoopStatusAndVolumeReadTheQueueAndTheirWritesComeBackAsRequests)
{
    engine::EventStream events(keelson::kEventsChannel, pair.app());
    QList<Value> received;
    auto subscription = events.listen([&](const Value &value) { received.append(value); });
    zorvan::test::drainEvents();
    // Puts the player on the bus without a word about the queue, so the values read next are the
    // defaults.
    call("setPlaybackState", state("playing", 1.0));
    settle();
    // Before the application says anything of a queue.
    EXPECT_EQ(playerctl({QStringLiteral("shuffle")}), u"Off"_s);
    EXPECT_EQ(playerctl({QStringLiteral("loop")}), u"None"_s);
    EXPECT_EQ(property(QStringLiteral("Volume")).toDouble(), 1.0);

    call("setQueueInfo",
         Value(ValueMap{{QStringLiteral("shuffle"), Value(true)},
                        {QStringLiteral("repeat"), Value("one")},
                        {QStringLiteral("volume"), Value(0.25)}}));
    settle();
    EXPECT_EQ(playerctl({QStringLiteral("shuffle")}), u"On"_s);
    // MPRIS names the repeat mode by what is repeated: "one" reads as Track, and further down
    // Playlist stands for "all".
    EXPECT_EQ(playerctl({QStringLiteral("loop")}), u"Track"_s);
    EXPECT_DOUBLE_EQ(playerctl({QStringLiteral("volume")}).toDouble(), 0.25);

    const auto request = [](const char *type, const char *key, Value value) {
        return Value(ValueMap{{QStringLiteral("type"), Value(type)}, {QString::fromLatin1(key), std::move(value)}});
    };
    const struct
    {
        QStringList command;
        Value expected;
    } writes[] = {
            {{QStringLiteral("shuffle"), QStringLiteral("Off")}, request("setShuffle", "shuffle", Value(false))},
            {{QStringLiteral("loop"), QStringLiteral("Playlist")}, request("setRepeat", "repeat", Value("all"))},
            {{QStringLiteral("loop"), QStringLiteral("None")}, request("setRepeat", "repeat", Value("none"))},
            {{QStringLiteral("volume"), QStringLiteral("0.75")}, request("setVolume", "volume", Value(0.75))},
    };
    // These writes don't change what the bus shows, as no new queue information follows them, so
    // the rows do not depend on one another.
    for (const auto &write : writes) {
        playerctl(write.command);
        ASSERT_TRUE(zorvan::test::spinUntil([&] { return received.size() == 1; }))
                << write.command.join(u' ').toStdString();
        EXPECT_EQ(received.takeFirst(), write.expected) << write.command.join(u' ').toStdString();
    }
    // Hostile writes: a volume far past full, a loop status MPRIS does not name, no number.
    const auto set = [this](const QString &name, const QVariant &value) {
        QDBusMessage message = QDBusMessage::createMethodCall(kServiceName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                                              QStringLiteral("org.freedesktop.DBus.Properties"),
                                                              QStringLiteral("Set"));
        message << kPlayerInterface << name << QVariant::fromValue(QDBusVariant(value));
        // The reply is ignored on purpose. What counts is whether an event follows, not whether
        // the write is turned down or quietly dropped.
        client->call(message);
    };
    set(QStringLiteral("Volume"), 1e300);
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return received.size() == 1; }));
    // A number out of range is still a wish that can be met in part, so 1e300 is asked for as 1.0
    // and -5.0 as 0.0; "Sideways" and NaN have no nearest value and ask for nothing.
    EXPECT_EQ(received.takeFirst(), request("setVolume", "volume", Value(1.0)));
    set(QStringLiteral("Volume"), -5.0);
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return received.size() == 1; }));
    EXPECT_EQ(received.takeFirst(), request("setVolume", "volume", Value(0.0)));
    set(QStringLiteral("LoopStatus"), QStringLiteral("Sideways"));
    set(QStringLiteral("Volume"), std::numeric_limits<double>::quiet_NaN());
    // First the controls thread finishes its work, then the loop delivers whatever that produced.
    // Only then does an empty list show that nothing was asked.
    settle();
    zorvan::test::drainEvents();
    EXPECT_TRUE(received.isEmpty());
    // The queue shown stays what the application said.
    EXPECT_EQ(playerctl({QStringLiteral("loop")}), u"Track"_s);
}

// Any program on the bus may send any offset or position: the requests are
// kept within the track, and the player answers on afterwards.
TEST_F(KeelsonMpris, ExtremeSeeksFromTheBusStayWithinTheTrack)
{
    engine::EventStream events(keelson::kEventsChannel, pair.app());
    QList<Value> received;
    auto subscription = events.listen([&](const Value &value) { received.append(value); });
    zorvan::test::drainEvents();
    call("setMetadata",
         Value(ValueMap{{QStringLiteral("title"), Value("A")}, {QStringLiteral("duration"), Value(60.0)}}));
    // Paused in the middle of a 60-second track, so there is room on both sides and the position
    // does not move between the seeks.
    call("setPlaybackState", state("paused", 30.0));
    settle();

    constexpr qlonglong most = std::numeric_limits<qlonglong>::max();
    constexpr qlonglong least = std::numeric_limits<qlonglong>::min();
    // The offset is added to a position of 30'000'000. With the largest 64-bit number that sum no
    // longer fits, and a plain addition could wrap round to a negative place; the seek has to end
    // at 60.0 instead. The smallest number ends at 0.0, and the neighbours of both behave alike.
    const std::pair<qlonglong, double> seeks[] = {{most, 60.0}, {least, 0.0}, {most - 1, 60.0}, {least + 1, 0.0}};
    for (const auto &[offset, expected] : seeks) {
        callPlayer(QStringLiteral("Seek"), {offset});
        ASSERT_TRUE(zorvan::test::spinUntil([&] { return received.size() == 1; })) << offset;
        EXPECT_EQ(received.takeFirst(), seek(expected)) << offset;
    }
    const QVariant track =
            QVariant::fromValue(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>());
    // An absolute position outside the track is ignored, whereas a relative seek beyond the edge
    // is cut to it. That is why these two leave no event.
    for (const qlonglong position : {most, least})
        callPlayer(QStringLiteral("SetPosition"), {track, position});
    zorvan::test::drainEvents();
    settle();
    EXPECT_TRUE(received.isEmpty());

    // A huge rate while playing still reads a position within the track.
    call("setPlaybackState", state("playing", 30.0, 1e300));
    settle();
    // Any time passed multiplied by 1e300 is far beyond a 64-bit integer, so the position has to
    // be limited to the 60'000'000 microseconds of the track before it is converted.
    EXPECT_LE(property(QStringLiteral("Position")).toLongLong(), 60'000'000);
    EXPECT_EQ(playerctl({QStringLiteral("status")}), u"Playing"_s);
}

// A new track gets a new id; each change is signalled with what changed.
TEST_F(KeelsonMpris, MetadataChangesAreSignalledWithANewTrackId)
{
    keelson::test::PropertiesWatcher watcher;
    // The empty service name accepts the signal from any sender on this private bus. The slot is
    // found by its text signature, so the types named here must match the watcher's declaration.
    ASSERT_TRUE(client->connect(QString(), QStringLiteral("/org/mpris/MediaPlayer2"),
                                QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("PropertiesChanged"),
                                &watcher, SLOT(changed(QString, QVariantMap, QStringList))));
    // Read before a title is sent, so that the first real track can be told from the state before
    // it.
    const auto before = metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    call("setMetadata", Value(ValueMap{{QStringLiteral("title"), Value("A")}, {QStringLiteral("artist"), Value("B")}}));
    settle();
    const QVariantMap first = metadata();
    EXPECT_EQ(first.value(QStringLiteral("xesam:title")).toString(), u"A"_s);
    EXPECT_EQ(first.value(QStringLiteral("xesam:artist")).toStringList(), QStringList{QStringLiteral("B")});
    const auto firstId = first.value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>();
    EXPECT_NE(firstId, before);
    EXPECT_TRUE(firstId.path().startsWith(u"/org/zorvan/track/"));
    // The signal reaches the watcher through this thread's event loop, so it may come later than
    // the property read above, which already shows the new title.
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return watcher.titles().contains(QStringLiteral("A")); }));

    // The same texts again keep the id; another title makes a new one.
    call("setMetadata",
         Value(ValueMap{{QStringLiteral("title"), Value("A")},
                        {QStringLiteral("artist"), Value("B")},
                        {QStringLiteral("albumArtist"), Value("D")}}));
    settle();
    // Title and artist are unchanged and the album artist is new: the id stays, yet the added
    // field is shown. A client that goes by the id doesn't take this for another track.
    EXPECT_EQ(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>(), firstId);
    EXPECT_EQ(metadata().value(QStringLiteral("xesam:albumArtist")).toStringList(), QStringList{QStringLiteral("D")});
    call("setMetadata", Value(ValueMap{{QStringLiteral("title"), Value("E")}}));
    settle();
    EXPECT_NE(metadata().value(QStringLiteral("mpris:trackid")).value<QDBusObjectPath>(), firstId);
    // By this point the watcher has gathered the signals of the whole test, and the loop below
    // goes through all of them.
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return watcher.titles().contains(QStringLiteral("E")); }));
    // The position is read, not signalled.
    for (const QVariantMap &change : watcher.changes)
        EXPECT_FALSE(change.contains(QStringLiteral("Position")));
}

// Artwork is fetched by the plug-in and shown from a private file, so its
// address, with the server's token, never reaches the bus.
TEST_F(KeelsonMpris, ArtworkIsShownFromAPrivateCopyOfItsOwn)
{
    zorvan::test::FakeHttpServer server;
    // Pictures of a single colour each, so the two differ in their bytes and a byte comparison
    // tells which of them a file holds.
    const auto picture = [](Qt::GlobalColor color) {
        QImage image(4, 4, QImage::Format_RGB32);
        image.fill(color);
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return png;
    };
    const QByteArray red = picture(Qt::red);
    const QByteArray blue = picture(Qt::blue);
    server.on("GET", QStringLiteral("/a.png"),
              zorvan::test::ScriptedResponse::text(red).header("Content-Type", "image/png"));
    server.on("GET", QStringLiteral("/b.png"),
              zorvan::test::ScriptedResponse::text(blue).header("Content-Type", "image/png"));
    // This request is taken and never answered, which stands for a fetch that stays open.
    server.on("GET", QStringLiteral("/slow.png"), zorvan::test::ScriptedResponse::hang());
    // The title is the same each time, so the artwork is the one thing that changes. The query
    // carries a marker that is searched for on the bus later.
    const auto withArtwork = [&](const char *path) {
        return Value(ValueMap{
                {QStringLiteral("title"), Value("A")},
                {QStringLiteral("artworkUrl"),
                 Value(server.url(QString::fromLatin1(path) + QStringLiteral("?X-Plex-Token=SECRET")).toString())}});
    };
    const auto artUrl = [this] { return metadata().value(QStringLiteral("mpris:artUrl")).toString(); };

    call("setMetadata", withArtwork("/a.png"));
    // The fetch runs after setMetadata has been answered, so settle() alone would not be enough
    // and the address is polled for.
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return !artUrl().isEmpty(); }));
    const QUrl shown(artUrl());
    ASSERT_TRUE(shown.isLocalFile()) << shown.toString().toStdString();
    QFile file(shown.toLocalFile());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The file holds the fetched bytes as they came, not a picture encoded anew.
    EXPECT_EQ(file.readAll(), red);
    // Owner bits aside, nobody else may touch the file or its folder.
    constexpr int others = 0x0077;
    // The mask keeps the owner, group and other bits. Qt's separate bits for the current user are
    // left out, as they repeat the owner's here. The file may be read and written by its owner;
    // the folder below also needs the execute bit, without which it could not be entered.
    EXPECT_EQ(int(file.permissions()) & (0x7000 | others), int(QFile::ReadOwner | QFile::WriteOwner));
    const QFile::Permissions folder = QFileInfo(QFileInfo(file).absolutePath()).permissions();
    EXPECT_EQ(int(folder) & (0x7000 | others), int(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    // Asks for all properties of both interfaces, so a leak through one that no other check reads
    // would show up too.
    for (const char *interface : {"org.mpris.MediaPlayer2", "org.mpris.MediaPlayer2.Player"}) {
        const auto all = bus.run(QStandardPaths::findExecutable(QStringLiteral("dbus-send")),
                                 {QStringLiteral("--session"), QStringLiteral("--print-reply"),
                                  QStringLiteral("--dest=") + kServiceName, QStringLiteral("/org/mpris/MediaPlayer2"),
                                  QStringLiteral("org.freedesktop.DBus.Properties.GetAll"),
                                  QStringLiteral("string:") + QString::fromLatin1(interface)});
        // Comes before the search, because a failed command prints no properties and would pass it
        // with nothing looked at.
        EXPECT_EQ(all.exitCode, 0);
        EXPECT_FALSE(all.output.contains(u"SECRET")) << interface;
    }
    EXPECT_EQ(playerctl({QStringLiteral("metadata"), QStringLiteral("mpris:artUrl")}), shown.toString());

    // A failed fetch keeps the thumbnail.
    call("setMetadata", withArtwork("/missing.png"));
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return !server.requestsTo(QStringLiteral("/missing.png")).isEmpty(); }));
    // A failed fetch gives no sign that could be waited for. Several rounds of the event loop and
    // the controls thread give the failure time to pass through both, so a thumbnail wrongly
    // removed would be gone by then.
    for (int round = 0; round < 20; ++round) {
        zorvan::test::drainEvents();
        settle();
    }
    EXPECT_EQ(artUrl(), shown.toString());
    EXPECT_TRUE(QFileInfo::exists(shown.toLocalFile()));

    // A newer picture does not wait for an older one that never comes.
    call("setMetadata", withArtwork("/slow.png"));
    // Makes sure that the hanging request is under way before the next picture is asked for;
    // otherwise the second could simply replace it before it began.
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return !server.requestsTo(QStringLiteral("/slow.png")).isEmpty(); }));
    call("setMetadata", withArtwork("/b.png"));
    // The new picture is shown under a different address from the first, which is what tells the
    // test that it has arrived.
    ASSERT_TRUE(zorvan::test::spinUntil([&] { return artUrl() != shown.toString(); }));
    QFile second(QUrl(artUrl()).toLocalFile());
    ASSERT_TRUE(second.open(QIODevice::ReadOnly));
    EXPECT_EQ(second.readAll(), blue);
}

// Without a session bus the controls fail to initialise and every method
// still answers false.
TEST(KeelsonMprisWithoutBus, InitialisationFailsAndMethodsStillAnswer)
{
    const QByteArray previous = qgetenv("DBUS_SESSION_BUS_ADDRESS");
    // Has to happen before registration, since the controls look for the bus as soon as their
    // thread starts.
    qunsetenv("DBUS_SESSION_BUS_ADDRESS");
    engine::MessengerPair pair;
    engine::MethodChannel methods(keelson::kMethodsChannel, pair.app());
    {
        engine::PluginRegistrar registrar(QStringLiteral("KeelsonPluginCApi"), pair.platform());
        KeelsonPluginCApiRegisterWithRegistrar(registrar);
        // The calls may arrive before, during or after the failed initialisation; the answer is
        // the same because it does not wait for the controls.
        for (const char *method : {"setMetadata", "setPlaybackState", "enableControls", "clear"})
            EXPECT_EQ(zorvan::test::runTask(methods.invoke(QString::fromLatin1(method), Value())).value(),
                      Value(false));
    }
    // Put back only after the registrar has gone and the controls thread has ended, so the
    // environment doesn't change while that thread may be reading it.
    qputenv("DBUS_SESSION_BUS_ADDRESS", previous);
    EXPECT_TRUE(zorvan::test::loggedContaining(
            QStringLiteral("SMTC initialization failed: no session bus (DBUS_SESSION_BUS_ADDRESS is not set)")));
}

} // namespace
