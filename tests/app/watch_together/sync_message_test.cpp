/*
 * Pins the wire format of the sync messages: which ids are valid, which members are written and in
 * what order, what a reader replaces by a default and what it refuses, and how a position is
 * worked out from an anchor. Most tests are tables run through one loop. They share a state with
 * its optional members filled in, and a helper that turns the exceptions of reading into text, so
 * that a table can tell broken JSON from a wrong type or a number out of range.
 */
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/json/decoded_json.h"
#include "app/watch_together/models/playback_state.h"
#include "app/watch_together/models/relay_protocol.h"
#include "app/watch_together/models/sync_message.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>

using namespace zorvan;

namespace {

// Names are listed in the order the members are visited, so comparing with an expected list checks
// the order as well as the presence.
QStringList decodedMemberNames(const QByteArray &json)
{
    QStringList names;
    DecodedJson::parse(json).forEachMember([&](std::string_view name, const JsonValue &) {
        names.append(QString::fromUtf8(name.data(), qsizetype(name.size())));
    });
    return names;
}

// Fills in the members that may be absent from the JSON, so a test takes away what it doesn't
// want. The values are fixed, and two calls give equal states, which the equality test builds on.
PlaybackState fullState()
{
    PlaybackState state;
    state.seq = 7;
    state.ratingKey = QStringLiteral("42");
    state.serverId = QStringLiteral("s1");
    state.title = QStringLiteral("Night of the Comet");
    state.phase = PlaybackPhase::playing;
    state.anchorPositionMs = 5000;
    state.anchorAtMs = 1'700'000'001'000;
    state.rate = 1.0;
    state.controlMode = ControlMode::anyone;
    state.waitingOn = {QStringLiteral("a"), QStringLiteral("b")};
    state.actor = QStringLiteral("guest-1");
    state.actionHint = PlaybackActionHint::seek;
    return state;
}

// The prefix tells which exception class was thrown, and the message follows it. An exception of
// another class is not caught here and fails the test that called.
QString refusal(const QByteArray &text)
{
    try {
        SyncMessage::fromJson(text);
    } catch (const FormatException &e) {
        return QStringLiteral("format: ") + e.message();
    } catch (const TypeError &e) {
        return QStringLiteral("type: ") + e.message();
    } catch (const ArgumentError &e) {
        return QStringLiteral("range: ") + e.message();
    }
    return QStringLiteral("accepted");
}

} // namespace

TEST(RelayProtocolTest, IdsFollowTheAlphabetAndLengthLimits)
{
    struct Case
    {
        QString text;
        bool session;
        bool peer;
    };
    const QString uuid = QStringLiteral("3f2b8c1e-9a4d-4f6e-b1c2-0d9e8f7a6b5c");
    // Each limit is tested from both sides: 64 and 65 characters for a session id, 128 and 129 for
    // a peer id. The row with 65 shows that the limits differ, being a peer id but no session id.
    // The last three rows have a fitting length and fail on one character each: a space, a dot and
    // a letter outside ASCII.
    const Case cases[] = {
            {QString(64, u'A'), true, true},
            {QString(65, u'A'), false, true},
            {QString(128, u'x'), false, true},
            {QString(129, u'x'), false, false},
            {QString(), false, false},
            {QStringLiteral("aB3_-z"), true, true},
            {uuid, true, true},
            {QStringLiteral("AB 12"), false, false},
            {QStringLiteral("AB.12"), false, false},
            {QStringLiteral("ÄB12C"), false, false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RelayProtocol::isValidSessionId(c.text), c.session) << c.text.toStdString();
        EXPECT_EQ(RelayProtocol::isValidPeerId(c.text), c.peer) << c.text.toStdString();
    }
    // 43 characters pass and 42 do not. The third token is 43 long again and fails only because
    // "=" is outside the alphabet.
    EXPECT_TRUE(RelayProtocol::isValidReconnectToken(QString(43, u'_')));
    EXPECT_FALSE(RelayProtocol::isValidReconnectToken(QString(42, u'_')));
    EXPECT_FALSE(RelayProtocol::isValidReconnectToken(QString(42, u'_') + QLatin1Char('=')));
}

// A member that isn't set is left out of the JSON, not written as null. The two joins show it: the
// one without a control mode has no "cm".
TEST(SyncMessageTest, NamedConstructorsWriteOnlyTheirMembers)
{
    ManualClock clock(1'700'000'000'123);
    const QString me = QStringLiteral("peer-1");
    struct Case
    {
        SyncMessage message;
        QStringList members;
    };
    const Case cases[] = {
            {SyncMessage::requestState(me, clock), {"t", "ts", "pid"}},
            {SyncMessage::leave(me, clock), {"t", "ts", "pid"}},
            {SyncMessage::hostExitedPlayer(me, clock), {"t", "ts", "pid"}},
            {SyncMessage::pingMessage(9, me, clock), {"t", "ts", "pid", "ping"}},
            {SyncMessage::join(std::nullopt, QStringLiteral("Ann"), false, me, clock),
             {"t", "ts", "pid", "name", "host", "v"}},
            {SyncMessage::join(ControlMode::anyone, QStringLiteral("Bo"), true, me, clock),
             {"t", "ts", "pid", "name", "host", "v", "cm"}},
            {SyncMessage::stateMessage(fullState(), me, clock), {"t", "ts", "pid", "st"}},
            {SyncMessage::statusMessage(PeerStatus{QStringLiteral("s1:42"), true, false, 10, std::nullopt}, me, clock),
             {"t", "ts", "pid", "su"}},
            {SyncMessage::controlMessage(ControlRequest{ControlRequestKind::play, 5, std::nullopt}, me, clock),
             {"t", "ts", "pid", "co"}},
    };
    for (const Case &c : cases) {
        const QByteArray json = c.message.toJson();
        // This compares lists, so a member in the wrong place fails like a missing one.
        EXPECT_EQ(decodedMemberNames(json), c.members) << json.toStdString();
        EXPECT_EQ(c.message.timestamp, 1'700'000'000'123);
        EXPECT_EQ(c.message.peerId, me);
    }
    // Compares the exact bytes: no spaces between members, and the timestamp as a plain integer.
    EXPECT_EQ(SyncMessage::requestState(me, clock).toJson(),
              QByteArray(R"({"t":"requestState","ts":1700000000123,"pid":"peer-1"})"));
    // The caller passes no version; the constructor for joins adds it, and it has to come back
    // from the JSON.
    const SyncMessage join = SyncMessage::fromJson(SyncMessage::join(std::nullopt, "Ann", false, me, clock).toJson());
    EXPECT_EQ(join.version, 3);
}

TEST(SyncMessageTest, StateWritesKeysInOrderWithTheRateAsAReal)
{
    PlaybackState state = fullState();
    // Compared as text, because a parsed comparison would miss the key order and the form of the
    // rate, which is 1.0 and not 1. Enums go out as their index: playing is 3, anyone is 1 and
    // seek is 2.
    EXPECT_EQ(state.toMap().dump(),
              R"({"q":7,"rk":"42","sid":"s1","ti":"Night of the Comet","ph":3,"ap":5000,"at":1700000001000,)"
              R"("r":1.0,"cm":1,"w":["a","b"],"ab":"guest-1","ah":2})");
    // Twelve keys become eight. The title, actor and hint go because they are unset, the waiting
    // list because it is empty.
    state.title.reset();
    state.actor.reset();
    state.actionHint.reset();
    state.waitingOn.clear();
    EXPECT_EQ(decodedMemberNames(QByteArray::fromStdString(state.toMap().dump())),
              QStringList({"q", "rk", "sid", "ph", "ap", "at", "r", "cm"}));

    EXPECT_EQ(PeerStatus({"s1:42", true, false, 1500, 80}).toMap().dump(),
              R"({"mk":"s1:42","rdy":true,"buf":false,"pos":1500,"rtt":80})");
    // The unset position leaves no "pos" behind, while the rate is again written as a real.
    EXPECT_EQ(ControlRequest({ControlRequestKind::rate, std::nullopt, 1.0}).toMap().dump(), R"({"k":3,"r":1.0})");
}

TEST(SyncMessageTest, EveryFieldSurvivesTheRoundTrip)
{
    ManualClock clock;
    // The name holds quotes and a letter outside ASCII, so escaping and UTF-8 are part of the
    // round trip.
    SyncMessage message =
            SyncMessage::join(ControlMode::anyone, QStringLiteral("Zoë \"Z\""), true, QStringLiteral("host-1"), clock);
    // None of the named constructors used here sets all of these, so they are filled in by hand.
    // The reader doesn't tie members to the message type: a join comes back with its state, status
    // and control.
    message.ping = 12;
    message.state = fullState();
    message.status = PeerStatus{QStringLiteral("s1:42"), false, true, 99, 40};
    message.control = ControlRequest{ControlRequestKind::seek, 61'000, 1.25};

    const SyncMessage read = SyncMessage::fromJson(message.toJson());
    EXPECT_EQ(read.type, SyncMessageType::join);
    EXPECT_EQ(read.timestamp, message.timestamp);
    EXPECT_EQ(read.peerId, message.peerId);
    EXPECT_EQ(read.name, message.name);
    EXPECT_EQ(read.isHost, true);
    EXPECT_EQ(read.ping, 12);
    EXPECT_EQ(read.state, message.state);
    EXPECT_EQ(read.status, message.status);
    EXPECT_EQ(read.control, message.control);
    EXPECT_EQ(read.version, 3);
    EXPECT_EQ(read.controlMode, ControlMode::anyone);

    // A payload that came as an object reads the same.
    const SyncMessage fromObject = SyncMessage::fromJsonValue(DecodedJson::parse(message.toJson()));
    EXPECT_EQ(fromObject.state, message.state);
    // Writing the message again gives the same bytes, so reading neither lost nor reordered a
    // member.
    EXPECT_EQ(fromObject.toJson(), message.toJson());

    // The copy differs in the peer id alone. The expected text is the old JSON with the id
    // replaced, which works because "host-1" occurs nowhere else in it.
    const SyncMessage copy = read.copyWith(QStringLiteral("relay-sender"));
    EXPECT_EQ(copy.peerId, QStringLiteral("relay-sender"));
    EXPECT_EQ(copy.toJson(), QByteArray(read.toJson()).replace("host-1", "relay-sender"));
}

// An enum index that isn't known doesn't refuse the message, unlike a value of the wrong type. It
// is read as a default, or as none where the member is optional.
TEST(SyncMessageTest, OutOfRangeIndexesTakeTheirDefaults)
{
    // The fourth placeholder stands right behind the control mode, so an extra member brings its
    // own comma: ',"ah":5' makes the text end in "cm":0,"ah":5}.
    const QByteArray base = R"({"q":1,"rk":"42","sid":"s1","ph":%1,"ap":0,"at":0,"r":%2,"cm":%3%4})";
    auto state = [&](const char *ph, const char *r, const char *cm, const char *extra = "") {
        const QByteArray text = QString::fromLatin1(base).arg(ph, r, cm, extra).toUtf8();
        return PlaybackState::fromMap(DecodedJson::parse(text));
    };
    // An index too high and one below zero both become paused, a phase in which the target
    // position stays at the anchor.
    EXPECT_EQ(state("9", "1", "0").phase, PlaybackPhase::paused);
    EXPECT_EQ(state("-1", "1", "0").phase, PlaybackPhase::paused);
    EXPECT_EQ(state("1", "1", "0").phase, PlaybackPhase::waitingForPeers);
    // Index 2 is one past the last control mode and falls back to the host alone being in control.
    EXPECT_EQ(state("3", "1", "2").controlMode, ControlMode::hostOnly);
    EXPECT_EQ(state("3", "1", "1").controlMode, ControlMode::anyone);
    // The hint is optional, so index 5 gives no hint at all; 4 is the last one that is known.
    EXPECT_EQ(state("3", "1", "0", R"(,"ah":5)").actionHint, std::nullopt);
    EXPECT_EQ(state("3", "1", "0", R"(,"ah":4)").actionHint, PlaybackActionHint::mediaSwitch);

    // The rate came as the integer 1 and there was no "w": a whole number is accepted as a rate,
    // and a missing list reads as an empty one.
    const PlaybackState integerRate = state("3", "1", "0");
    EXPECT_EQ(integerRate.rate, 1.0);
    EXPECT_TRUE(integerRate.waitingOn.isEmpty());
    PlaybackState written = integerRate;
    written.waitingOn = {};
    // The empty list is not written, so this state goes through JSON without "w" and must still
    // compare equal: absent and empty mean the same.
    EXPECT_EQ(PlaybackState::fromMap(DecodedJson::parse(QByteArray::fromStdString(written.toMap().dump()))),
              integerRate);

    EXPECT_EQ(ControlRequest::fromMap(DecodedJson::parse(R"({"k":-1})")).kind, ControlRequestKind::pause);
    EXPECT_EQ(ControlRequest::fromMap(DecodedJson::parse(R"({"k":4,"r":2})")).rate, 2.0);

    // In a join the control mode is optional, so the unknown index 2 gives none here, where a
    // state falls back to hostOnly. A missing version stays unset as well; the reader does not
    // fill in the current one.
    EXPECT_EQ(SyncMessage::fromJson(R"({"t":"join","ts":5,"pid":"p","cm":2})").controlMode, std::nullopt);
    EXPECT_EQ(SyncMessage::fromJson(R"({"t":"join","ts":5,"pid":"p","cm":1})").controlMode, ControlMode::anyone);
    EXPECT_EQ(SyncMessage::fromJson(R"({"t":"join","ts":5,"pid":"p"})").version, std::nullopt);
}

TEST(SyncMessageTest, RefusesMalformedPayloads)
{
    struct Case
    {
        QByteArray text;
        // Null where only the kind of refusal is checked. That is the row with the cut-off JSON,
        // whose message is not pinned here.
        const char *expected;
    };
    // Types are strict. 1.5 and even 1.0 are no integers, 1 is no boolean and "3" is no number,
    // and a missing required member is reported like one of the wrong type. Type names are
    // case-sensitive, so "State" is unknown. Errors inside a record name the inner member alone,
    // "q" and not "st.q".
    const Case cases[] = {
            {R"({"t":"state","ts":1.5})", "type: \"ts\" must be an integer"},
            {R"({"t":"state"})", "type: \"ts\" must be an integer"},
            {R"({"t":"teleport","ts":1})", "format: Unknown message type: teleport"},
            {R"({"t":"State","ts":1})", "format: Unknown message type: State"},
            {R"({"ts":1})", "type: \"t\" must be a string"},
            {R"({"t":1,"ts":1})", "type: \"t\" must be a string"},
            {R"(["t","state"])", "format: A sync message must be a JSON object"},
            {R"("state")", "format: A sync message must be a JSON object"},
            {R"({"t":"state","ts":1)", nullptr},
            {R"({"t":"leave","ts":1,"pid":7})", "type: \"pid\" must be a string"},
            {R"({"t":"join","ts":1,"host":"yes"})", "type: \"host\" must be a boolean"},
            {R"({"t":"ping","ts":1,"ping":1.0})", "type: \"ping\" must be an integer"},
            {R"({"t":"join","ts":1,"v":"3"})", "type: \"v\" must be an integer"},
            {R"({"t":"state","ts":1,"st":"x"})", "type: A playback state must be a JSON object"},
            {R"({"t":"state","ts":1,"st":{"rk":"42","sid":"s1","ph":3,"ap":0,"at":0,"r":1,"cm":0}})",
             "type: \"q\" must be an integer"},
            {R"({"t":"state","ts":1,"st":{"q":1,"rk":"42","sid":"s1","ph":3,"ap":0,"at":0,"r":"1","cm":0}})",
             "type: \"r\" must be a number"},
            {R"({"t":"state","ts":1,"st":{"q":1,"rk":"42","sid":"s1","ph":3,"ap":0,"at":0,"r":1,"cm":0,"w":[1]}})",
             "type: \"w\" must be a list of strings"},
            {R"({"t":"status","ts":1,"su":{"mk":"s1:42","rdy":1,"buf":false,"pos":0}})",
             "type: \"rdy\" must be a boolean"},
            {R"({"t":"control","ts":1,"co":{"pos":3}})", "type: \"k\" must be an integer"},
    };
    for (const Case &c : cases) {
        const QString result = refusal(c.text);
        if (c.expected)
            EXPECT_EQ(result, QString::fromUtf8(c.expected)) << c.text.toStdString();
        else
            EXPECT_TRUE(result.startsWith(QStringLiteral("format: "))) << result.toStdString();
    }
    // Null for an optional record is no record.
    EXPECT_FALSE(SyncMessage::fromJson(R"({"t":"state","ts":1,"st":null,"pid":null})").state);
}

// A peer (or the relay) can send any number: one that no real playback has,
// or one the arithmetic on it would overflow with (elapsed time times the
// rate, a subtraction from the anchor), drops the whole message.
TEST(SyncMessageTest, NumbersOutOfRangeDropTheMessage)
{
    // Replaces the value of one member in a state that is otherwise valid. The key is searched
    // with its quotes and colon, so "r" can't match "rk". The value runs to the next comma, or to
    // the closing brace for the last member: for "r" the text 1.0 is cut out. The member must be
    // present in the template.
    const auto stateWith = [](const char *member, const char *value) {
        QByteArray st = R"({"q":1,"rk":"42","sid":"s1","ph":3,"ap":5000,"at":1700000000000,"r":1.0,"cm":0})";
        const QByteArray key = QByteArray("\"") + member + "\":";
        const qsizetype at = st.indexOf(key) + key.size();
        const qsizetype end = st.indexOf(st.indexOf(',', at) >= 0 ? ',' : '}', at);
        st.replace(at, end - at, value);
        return R"({"t":"state","ts":1,"st":)" + st + "}";
    };
    // Taken from the limits themselves, so these rows follow when a limit changes. Each is tried
    // at the bound, which passes, and one past it, which does not.
    const QByteArray day30 = QByteArray::number(wire_limits::kMaxPositionMs);
    const QByteArray day30Past = QByteArray::number(wire_limits::kMaxPositionMs + 1);
    const QByteArray countMax = QByteArray::number(wire_limits::kMaxCount);
    const QByteArray countPast = QByteArray::number(wire_limits::kMaxCount + 1);
    // The rate rows have literal bounds: 0.25 and 8 pass, 0 and 8.01 do not. 1e308 still fits a
    // double, so only the range check can stop it. A position may lie slightly below zero, as -40
    // does, but a sequence number, a timestamp or a round trip may not.
    const struct
    {
        const char *name;
        QByteArray text;
        bool accepted;
    } cases[] = {
            {"rate 1e308", stateWith("r", "1e308"), false},
            {"rate 100", stateWith("r", "100"), false},
            {"rate 0", stateWith("r", "0"), false},
            {"rate -1", stateWith("r", "-1"), false},
            {"rate 0.25", stateWith("r", "0.25"), true},
            {"rate 8", stateWith("r", "8"), true},
            {"rate 8.01", stateWith("r", "8.01"), false},
            {"anchor -2^63", stateWith("at", "-9223372036854775808"), false},
            {"anchor 2^63-1", stateWith("at", "9223372036854775807"), false},
            {"anchor at the bound", stateWith("at", countMax.constData()), true},
            {"anchor past the bound", stateWith("at", countPast.constData()), false},
            {"position -2^63", stateWith("ap", "-9223372036854775808"), false},
            {"position thirty days", stateWith("ap", day30.constData()), true},
            {"position past thirty days", stateWith("ap", day30Past.constData()), false},
            {"position a little below zero", stateWith("ap", "-40"), true},
            {"sequence below zero", stateWith("q", "-1"), false},
            {"sequence 2^63-1", stateWith("q", "9223372036854775807"), false},
            {"timestamp -1", R"({"t":"ping","ts":-1})", false},
            {"timestamp 2^63-1", R"({"t":"ping","ts":9223372036854775807})", false},
            {"ping -2^63", R"({"t":"ping","ts":1,"ping":-9223372036854775808})", false},
            {"status position",
             R"({"t":"status","ts":1,"su":{"mk":"s1:42","rdy":true,"buf":false,"pos":-9223372036854775808}})", false},
            {"status round trip",
             R"({"t":"status","ts":1,"su":{"mk":"s1:42","rdy":true,"buf":false,"pos":0,"rtt":-5}})", false},
            {"control rate 1e308", R"({"t":"control","ts":1,"co":{"k":3,"r":1e308}})", false},
            {"control rate 0", R"({"t":"control","ts":1,"co":{"k":3,"r":0}})", false},
            {"control seek to 2^63-1", R"({"t":"control","ts":1,"co":{"k":2,"pos":9223372036854775807}})", false},
            {"control seek", R"({"t":"control","ts":1,"co":{"k":2,"pos":61000}})", true},
    };
    for (const auto &c : cases) {
        // A refusal has to carry the "range: " prefix. With another one the number would have been
        // turned away for a different reason, such as not being read as an integer, and the bound
        // would not have been tested.
        const QString result = refusal(c.text);
        if (c.accepted)
            EXPECT_EQ(result, QStringLiteral("accepted")) << c.name;
        else
            EXPECT_TRUE(result.startsWith(QStringLiteral("range: "))) << c.name << ": " << result.toStdString();
    }
    // At the bounds the arithmetic stays in range.
    PlaybackState far;
    far.phase = PlaybackPhase::playing;
    far.anchorPositionMs = wire_limits::kMaxPositionMs;
    far.anchorAtMs = 0;
    far.rate = wire_limits::kMaxRate;
    // With the anchor at time 0 the elapsed time is the whole of kMaxCount, so this is the largest
    // product and sum these limits allow. The expected value is computed in integers, so the
    // result must be exact. The cast of the rate holds only while kMaxRate is a whole number.
    EXPECT_EQ(far.targetPositionMs(wire_limits::kMaxCount),
              wire_limits::kMaxPositionMs + qint64(wire_limits::kMaxRate) * wire_limits::kMaxCount);
}

TEST(PlaybackStateTest, TargetPositionFollowsTheAnchor)
{
    struct Case
    {
        PlaybackPhase phase;
        double rate;
        qint64 anchorPos, anchorAt, now, expected;
    };
    // The position moves only while playing: the first two rows stay at 5000 although 98 s have
    // passed. At rate 1.04, 1000 ms after the anchor add 1040 and give 6040. A time before the
    // anchor, 900 against 1000, counts as no time elapsed and doesn't move the position back. At
    // rate 0.5, 1 ms gives 0.5 and rounds to 1, which rounding to even would make 0; 3 ms give 1.5
    // and round to 2.
    const Case cases[] = {
            {PlaybackPhase::paused, 1.0, 5000, 1000, 99'000, 5000},
            {PlaybackPhase::waitingForPeers, 1.0, 5000, 1000, 99'000, 5000},
            {PlaybackPhase::playing, 1.04, 5000, 1000, 2000, 6040},
            {PlaybackPhase::playing, 1.04, 5000, 1000, 900, 5000},
            {PlaybackPhase::playing, 1.04, 5000, 1000, 1000, 5000},
            {PlaybackPhase::playing, 0.5, 5000, 1000, 1001, 5001}, // 0.5 rounds away from zero
            {PlaybackPhase::playing, 0.5, 5000, 1000, 1003, 5002},
    };
    for (const Case &c : cases) {
        PlaybackState state;
        state.phase = c.phase;
        state.rate = c.rate;
        state.anchorPositionMs = c.anchorPos;
        state.anchorAtMs = c.anchorAt;
        EXPECT_EQ(state.targetPositionMs(c.now), c.expected) << enumText(c.phase).toStdString() << " " << c.now;
    }
}

TEST(PlaybackStateTest, EqualityHashAndMediaKey)
{
    // The rating key is the first argument but the last part of the result: the server id leads.
    EXPECT_EQ(PlaybackState::mediaKeyFor(QStringLiteral("42"), QStringLiteral("s1")), QStringLiteral("s1:42"));
    EXPECT_EQ(fullState().mediaKey(), QStringLiteral("s1:42"));

    const PlaybackState a = fullState();
    EXPECT_EQ(a, fullState());
    // Equal states must have equal hashes. The test asks nothing of the hashes of unequal ones,
    // since those may collide.
    EXPECT_EQ(qHash(a), qHash(fullState()));

    // Each entry changes one member. The waiting list keeps its names and only swaps them, so its
    // order counts, and the rate moves by 0.0000001, so it is compared without a tolerance.
    const std::function<void(PlaybackState &)> changes[] = {
            [](PlaybackState &s) { s.seq++; },
            [](PlaybackState &s) { s.title.reset(); },
            [](PlaybackState &s) {
                s.waitingOn = {QStringLiteral("b"), QStringLiteral("a")};
            },
            [](PlaybackState &s) { s.actionHint.reset(); },
            [](PlaybackState &s) { s.rate = 1.0000001; },
            [](PlaybackState &s) { s.anchorAtMs++; },
    };
    for (const auto &change : changes) {
        // Starts from a fresh state each time, so that one change can't hide behind an earlier
        // one.
        PlaybackState b = fullState();
        change(b);
        EXPECT_NE(a, b) << b.toString().toStdString();
    }
    PlaybackState notANumber = fullState();
    notANumber.rate = std::numeric_limits<double>::quiet_NaN();
    // NaN is not equal to itself, and the state takes that over. It is written with == because
    // that operator is what is being tested.
    EXPECT_FALSE(notANumber == notANumber);

    const PeerStatus status{QStringLiteral("s1:42"), true, false, 10, std::nullopt};
    EXPECT_EQ(status, (PeerStatus{QStringLiteral("s1:42"), true, false, 10, std::nullopt}));
    EXPECT_EQ(qHash(status), qHash(PeerStatus{QStringLiteral("s1:42"), true, false, 10, std::nullopt}));
    // No round trip and a round trip of 0 are different statuses.
    EXPECT_NE(status, (PeerStatus{QStringLiteral("s1:42"), true, false, 10, 0}));

    EXPECT_TRUE(orderedStringListsEqual({}, {}));
    // One list is the beginning of the other, so comparing only the elements they share would call
    // them equal.
    EXPECT_FALSE(orderedStringListsEqual({QStringLiteral("a")}, {QStringLiteral("a"), QStringLiteral("a")}));
}

TEST(PlaybackStateTest, TextForms)
{
    // The text leaves out the title, the actor and the hint, though all three are set here. The
    // phase appears by its bare name, and the whole rate keeps its ".0".
    EXPECT_EQ(fullState().toString(),
              QStringLiteral("PlaybackState(seq: 7, media: s1:42, phase: playing, anchor: "
                             "5000ms@1700000001000, rate: 1.0, waitingOn: [a, b])"));
    EXPECT_EQ((PeerStatus{QStringLiteral("s1:42"), true, false, 1500, std::nullopt}).toString(),
              QStringLiteral("PeerStatus(s1:42, ready: true, buffering: false, pos: 1500ms)"));
    // Unlike in the JSON, an unset member is shown here, as null.
    EXPECT_EQ((ControlRequest{ControlRequestKind::seek, 61'000, std::nullopt}).toString(),
              QStringLiteral("ControlRequest(seek, pos: 61000, rate: null)"));
    EXPECT_EQ((ControlRequest{ControlRequestKind::rate, std::nullopt, 1.25}).toString(),
              QStringLiteral("ControlRequest(rate, pos: null, rate: 1.25)"));
    // Built member by member, so the peer id stays unset and prints as null. The ping is set to 1
    // and still doesn't show up in the text.
    SyncMessage message;
    message.type = SyncMessageType::pong;
    message.timestamp = 3;
    message.ping = 1;
    EXPECT_EQ(message.toString(),
              QStringLiteral("SyncMessage(type: SyncMessageType.pong, timestamp: 3, peerId: null, state: null, "
                             "status: null, control: null)"));
    // Called directly, enumText puts the enum's name in front, where the text of a state shows
    // only "playing".
    EXPECT_EQ(enumText(PlaybackPhase::playing), QStringLiteral("PlaybackPhase.playing"));
}

TEST(PlaybackActionHint, WireOrderIsFixed)
{
    // The index is what "ah" carries on the wire, so moving a value within the enum would make
    // peers read another action: a seek is sent as 2.
    const PlaybackActionHint order[] = {PlaybackActionHint::play, PlaybackActionHint::pause, PlaybackActionHint::seek,
                                        PlaybackActionHint::rate, PlaybackActionHint::mediaSwitch};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(int(order[i]), i);
}
