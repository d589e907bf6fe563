/*
 * Pins the JSON form of remote commands and the value behaviour of devices and sessions. Tables
 * feed text to decode and compare the result with commands built in code, and encode is then read
 * back to show that both directions agree. A numeric type outside the known codes becomes a ping,
 * while a message of the wrong shape throws FormatException. The session tests need no connection:
 * they build values at one fixed instant and compare copies, fields and printed text.
 */
#include "app/companion_remote/models/remote_command.h"
#include "app/companion_remote/models/remote_session.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QSet>
#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// Text that does not parse gives an empty object here, so a later lookup of "d" is undefined and
// the isObject() check fails instead of crashing.
QJsonObject remoteCommandObjectOf(const QByteArray &text)
{
    return QJsonDocument::fromJson(text).object();
}

} // namespace

// The enum's integer value is what travels as "t", so inserting or reordering an enumerator
// changes the protocol. The table samples codes up to 39, and the size check ties the whole list
// to kRemoteCommandTypeCount.
TEST(RemoteCommandTypeTest, WireCodesFollowTheProtocolOrder)
{
    const std::vector<std::pair<int, RemoteCommandType>> codes = {
            {0, RemoteCommandType::dpadUp},      {4, RemoteCommandType::select},      {9, RemoteCommandType::playPause},
            {20, RemoteCommandType::volumeSet},  {25, RemoteCommandType::tabSearch},  {29, RemoteCommandType::search},
            {33, RemoteCommandType::fullscreen}, {34, RemoteCommandType::ping},       {35, RemoteCommandType::pong},
            {36, RemoteCommandType::deviceInfo}, {37, RemoteCommandType::disconnect}, {38, RemoteCommandType::ack},
            {39, RemoteCommandType::syncState},
    };
    for (const auto &[code, type] : codes)
        EXPECT_EQ(int(type), code) << enumNameView(type);
    EXPECT_EQ(enumValues<RemoteCommandType>().size(), std::size_t(kRemoteCommandTypeCount));

    // Only the housekeeping answers go unacknowledged.
    for (const RemoteCommandType type : enumValues<RemoteCommandType>()) {
        // syncState and disconnect are not in this list, so they must be acknowledged like the key
        // commands. A newly added type is expected to be acknowledged unless it is named here.
        const bool quiet = type == RemoteCommandType::ping || type == RemoteCommandType::pong
                || type == RemoteCommandType::deviceInfo || type == RemoteCommandType::ack;
        EXPECT_EQ(isAcknowledgedRemoteCommand(type), !quiet) << enumNameView(type);
    }
}

// Covers the lenient side of decode: any JSON number is accepted as a type, and one that names no
// command falls back to ping instead of throwing.
TEST(RemoteCommandTest, DecodesWireObjects)
{
    struct Case
    {
        const char *text;
        RemoteCommand expected;
    };
    const QVariantMap playerActive{{QStringLiteral("playerActive"), true}};
    // Codes run from 0 to 39, so 40 and -1 both fall outside and give ping, as do 1e300 and
    // 18446744073709551615, which no int can hold. Fractions lose their decimals before the range
    // is checked: 4.9 becomes 4 (select) and -0.5 becomes 0 (dpadUp). Inside "d" the same huge
    // integer is kept, but as a double, because it exceeds a signed 64-bit integer.
    const std::vector<Case> cases = {
            {R"({"t":39,"d":{"playerActive":true}})", RemoteCommand(RemoteCommandType::syncState, playerActive)},
            {R"({"t":40})", RemoteCommand(RemoteCommandType::ping)},
            {R"({"t":-1})", RemoteCommand(RemoteCommandType::ping)},
            {R"({"t":40,"d":{"x":1}})", RemoteCommand(RemoteCommandType::ping)}, // unknown: no data kept
            {R"({"t":1e300})", RemoteCommand(RemoteCommandType::ping)},
            {R"({"t":18446744073709551615})", RemoteCommand(RemoteCommandType::ping)},
            {R"({"t":4,"d":{"big":18446744073709551615}})",
             RemoteCommand(RemoteCommandType::select, QVariantMap{{QStringLiteral("big"), 18446744073709551615.0}})},
            {R"({"t":4.9})", RemoteCommand(RemoteCommandType::select)},
            {R"({"t":-0.5})", RemoteCommand(RemoteCommandType::dpadUp)}, // truncated toward zero
            {R"({"t":39.99})", RemoteCommand(RemoteCommandType::syncState)},
            {R"({"t":4,"d":null})", RemoteCommand(RemoteCommandType::select)},
            {R"({"d":{},"t":38,"extra":[1]})", RemoteCommand(RemoteCommandType::ack, QVariantMap())},
            {R"({"t":29,"d":{"query":"star wars"}})",
             RemoteCommand(RemoteCommandType::search,
                           QVariantMap{{QStringLiteral("query"), QStringLiteral("star wars")}})},
    };
    for (const Case &c : cases) {
        const RemoteCommand decoded = RemoteCommand::decode(QByteArray(c.text));
        EXPECT_EQ(decoded, c.expected) << c.text << " -> " << decoded.toString().toStdString();
        // Checked apart from equality so that "d":null (no data) and "d":{} (an empty map) stay
        // distinct even if operator== were loosened.
        EXPECT_EQ(decoded.data().has_value(), c.expected.data().has_value()) << c.text;
    }
}

// A "t" that is missing or not a number throws, unlike an unknown number. "d" may be absent, null
// or an object, so a list, a string or a number there is refused, and so is text left over after
// the closing brace.
TEST(RemoteCommandTest, RefusesMalformedMessages)
{
    for (const char *text :
         {R"({"t":"4"})", R"({"t":null})", R"({"d":null})", R"({"t":true})", R"({"t":4,"d":[1]})", R"({"t":4,"d":"x"})",
          R"({"t":4,"d":3})", R"([4])", R"("t")", "", "{", "{\"t\":4}garbage"}) {
        EXPECT_THROW(RemoteCommand::decode(QByteArray(text)), FormatException) << text;
    }
    // Nesting past the JSON depth limit is a format error too, not a crash.
    QByteArray deep = R"({"t":4,"d":{"a":)";
    // The brackets balance, 5000 opened and 5000 closed, so depth is the one thing wrong with this
    // text.
    deep += QByteArray(5000, '[') + QByteArray(5000, ']') + "}}";
    EXPECT_THROW(RemoteCommand::decode(deep), FormatException);
}

TEST(RemoteCommandTest, EncodesTypeFirstWithDataOrNullAndReadsBack)
{
    // Compared as raw bytes because the order of keys matters: a QJsonObject sorts its keys and
    // would write "d" before "t".
    EXPECT_EQ(RemoteCommand(RemoteCommandType::select).encode(), QByteArray(R"({"t":4,"d":null})"));
    EXPECT_EQ(RemoteCommand(RemoteCommandType::ack).encode(), QByteArray(R"({"t":38,"d":null})"));

    // The quotes inside the name make the round trip depend on correct string escaping.
    const QVariantMap info{{QStringLiteral("id"), QStringLiteral("host")},
                           {QStringLiteral("name"), QStringLiteral("Desktop \"Zorvan\"")},
                           {QStringLiteral("platform"), QStringLiteral("linux")},
                           {QStringLiteral("role"), QStringLiteral("host")}};
    // Mixes a number, a string, a null, a boolean and a map inside a map.
    // QVariant::fromValue(nullptr) is the form Qt gives a JSON null, so the decoded list can
    // compare equal to this one.
    const QVariantMap nested{
            {QStringLiteral("list"), QVariantList{1, QStringLiteral("two"), QVariant::fromValue(nullptr)}},
            {QStringLiteral("map"), QVariantMap{{QStringLiteral("deep"), false}}}};
    for (const RemoteCommand &command :
         {RemoteCommand(RemoteCommandType::deviceInfo, info), RemoteCommand(RemoteCommandType::syncState, nested),
          RemoteCommand(RemoteCommandType::volumeSet, QVariantMap())}) {
        const QByteArray text = command.encode();
        EXPECT_TRUE(text.startsWith("{\"t\":")) << text.constData();
        // The volumeSet case carries an empty map, which must be written as {} and not as null, or
        // reading it back would lose the difference.
        EXPECT_TRUE(remoteCommandObjectOf(text).value(QStringLiteral("d")).isObject()) << text.constData();
        EXPECT_EQ(RemoteCommand::decode(text), command) << text.constData();
    }
}

TEST(RemoteCommandTest, EqualityAndHashAreDeep)
{
    // Builds a fresh command on each call, so equal results cannot come from comparing an object
    // with itself.
    const auto search = [](const QString &query) {
        return RemoteCommand(RemoteCommandType::search, QVariantMap{{QStringLiteral("query"), query}});
    };
    EXPECT_EQ(search(QStringLiteral("dune")), search(QStringLiteral("dune")));
    EXPECT_NE(search(QStringLiteral("dune")), search(QStringLiteral("alien")));
    EXPECT_EQ(qHash(search(QStringLiteral("dune"))), qHash(search(QStringLiteral("dune"))));

    // No data and an empty map are different commands; types differ.
    EXPECT_NE(RemoteCommand(RemoteCommandType::select), RemoteCommand(RemoteCommandType::select, QVariantMap()));
    EXPECT_NE(RemoteCommand(RemoteCommandType::select), RemoteCommand(RemoteCommandType::back));

    // Nested lists compare in order; a decoded integer equals the same value built in code.
    const RemoteCommand ordered(RemoteCommandType::syncState, QVariantMap{{QStringLiteral("l"), QVariantList{1, 2}}});
    const RemoteCommand reversed(RemoteCommandType::syncState, QVariantMap{{QStringLiteral("l"), QVariantList{2, 1}}});
    EXPECT_NE(ordered, reversed);
    // The list built in code holds int, while Qt's JSON conversion yields 64-bit integers. Both
    // equality and qHash have to ignore that width, or a decoded command would miss its equal in a
    // QSet.
    const RemoteCommand decoded = RemoteCommand::decode(R"({"t":39,"d":{"l":[1,2]}})");
    EXPECT_EQ(decoded, ordered);
    EXPECT_EQ(qHash(decoded), qHash(ordered));

    // Four entries go in and the two "dune" searches collapse into one. The ordered and reversed
    // lists both stay, which leaves 3.
    QSet<RemoteCommand> set{search(QStringLiteral("dune")), search(QStringLiteral("dune")), ordered, reversed};
    EXPECT_EQ(set.size(), 3);
}

// Missing data prints as null and a map prints as compact JSON, so the two remain distinguishable
// in logs.
TEST(RemoteCommandTest, TextForms)
{
    EXPECT_EQ(RemoteCommand(RemoteCommandType::select).toString(),
              QStringLiteral("RemoteCommand(type: select, data: null)"));
    EXPECT_EQ(RemoteCommand(RemoteCommandType::search, QVariantMap{{QStringLiteral("query"), QStringLiteral("x")}})
                      .toString(),
              QStringLiteral(R"(RemoteCommand(type: search, data: {"query":"x"}))"));
}

// The "capabilities" map sent in the device info is dropped on purpose: the resulting device must
// report none, whatever the peer claims.
TEST(RemoteSessionTest, DevicesCarryNoCapabilitiesAndCompareByInstant)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    const RemoteDevice fromInfo = RemoteDevice::fromDeviceInfo(
            QVariantMap{{QStringLiteral("id"), QStringLiteral("host")},
                        {QStringLiteral("name"), QStringLiteral("Den")},
                        {QStringLiteral("platform"), QStringLiteral("linux")},
                        {QStringLiteral("role"), QStringLiteral("host")},
                        {QStringLiteral("capabilities"), QVariantMap{{QStringLiteral("x"), true}}}},
            at);
    EXPECT_EQ(fromInfo.id, QStringLiteral("host"));
    EXPECT_EQ(fromInfo.name, QStringLiteral("Den"));
    EXPECT_EQ(fromInfo.platform, QStringLiteral("linux"));
    EXPECT_TRUE(fromInfo.capabilities.isEmpty());
    // A value that is not text reads as empty.
    EXPECT_EQ(RemoteDevice::fromDeviceInfo(QVariantMap{{QStringLiteral("name"), 5}}, at).name, QString());

    // The id of an authenticated client is the fixed text "remote-client"; the caller supplies
    // just the name, the platform and the time.
    EXPECT_EQ(RemoteDevice::authenticatedClient(QStringLiteral("Pixel"), QStringLiteral("android"), at),
              RemoteDevice(QStringLiteral("remote-client"), QStringLiteral("Pixel"), QStringLiteral("android"), at));
    const RemoteDevice host = RemoteDevice::confirmedHost(at);
    // The same instant written with a one-hour offset must compare equal, while one millisecond
    // later must not. Comparing the printed local time would fail the first of these.
    EXPECT_EQ(host,
              RemoteDevice(QStringLiteral("host"), QStringLiteral("Desktop"), QStringLiteral("desktop"),
                           at.toOffsetFromUtc(3600)));
    EXPECT_NE(host, RemoteDevice::confirmedHost(at.addMSecs(1)));
    EXPECT_EQ(host.toString(),
              QStringLiteral("RemoteDevice(id: host, name: Desktop, platform: desktop, connectedAt: "
                             "2023-11-14T22:13:20.000Z, capabilities: {})"));
}

TEST(RemoteSessionTest, CopyWithReplacesOnlyWhatIsGiven)
{
    const QDateTime at = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    RemoteSession session;
    session.role = RemoteSessionRole::remote;
    session.createdAt = at;
    session.errorMessage = QStringLiteral("Connection lost");

    // Fields left out of the initializer keep their old value, so an empty optional cannot mean
    // "remove". That is why clearing the error or the device needs its own flag.
    const RemoteSession connected = session.copyWith({.status = RemoteSessionStatus::connected,
                                                      .connectedDevice = RemoteDevice::confirmedHost(at),
                                                      .clearErrorMessage = true});
    EXPECT_EQ(connected.role, RemoteSessionRole::remote);
    EXPECT_EQ(connected.status, RemoteSessionStatus::connected);
    EXPECT_EQ(connected.createdAt, at);
    EXPECT_EQ(connected.connectedDevice, RemoteDevice::confirmedHost(at));
    EXPECT_FALSE(connected.errorMessage.has_value());
    EXPECT_NE(connected, session);

    // An empty change set must give an equal copy, which guards against a field that copyWith
    // forgets to carry over.
    const RemoteSession unchanged = connected.copyWith({});
    EXPECT_EQ(unchanged, connected);
    EXPECT_EQ(connected.copyWith({.clearConnectedDevice = true}).connectedDevice, std::nullopt);
    EXPECT_EQ(connected.withStatus(RemoteSessionStatus::error).withErrorMessage(QStringLiteral("x")).errorMessage,
              QStringLiteral("x"));
    // The source session is printed last to show that copyWith left it alone: it still has its
    // error text, no device and its initial status of connecting.
    EXPECT_EQ(session.toString(),
              QStringLiteral("RemoteSession(role: remote, status: connecting, connectedDevice: null, "
                             "createdAt: 2023-11-14T22:13:20.000Z, errorMessage: Connection lost)"));
}
