/*
 * Pins the byte format of StandardMessageCodec for values and of StandardMethodCodec for calls and
 * envelopes, which are built from the same encoded values. One table sends each kind of value
 * through both codecs and back, fixed hex strings hold the exact wire form, and a second table
 * gives broken input with the offset its CodecError must report. The last groups cover the nesting
 * limit in both directions and the framing of calls and replies. The codecs are called directly,
 * so no event loop is needed.
 */
#include "engine/standard_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace engine;

namespace {

QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

struct RoundTripCase
{
    // Becomes part of the test's name, so it must be unique in the table and hold only letters,
    // digits and underscores.
    const char *name;
    Value value;
};

std::vector<RoundTripCase> roundTripCases()
{
    // The lengths reach each size form: short strings use one byte, 300 characters need the uint16
    // form and 70000 bytes the uint32 form. The empty typed lists check that a list without
    // elements still keeps its element kind.
    return {
            {"null", Value()},
            {"true", true},
            {"false", false},
            {"int32Zero", 0},
            {"int32Min", std::numeric_limits<qint32>::min()},
            {"int32Max", std::numeric_limits<qint32>::max()},
            {"int64Small", Value(qint64(5))},
            {"int64Min", Value(std::numeric_limits<qint64>::min())},
            {"double", 1.5},
            {"doubleNegativeZero", -0.0},
            {"doubleInfinity", std::numeric_limits<double>::infinity()},
            {"emptyString", QString::fromUtf8("")},
            {"unicodeString", u"h\u00e9llo \u2713 \U0001F600"},
            {"longString", QString(300, u'x')},
            {"bytes", Value(QByteArray("\x00\x01\xff", 3))},
            {"largeBytes", Value(QByteArray(70000, '\x7f'))},
            {"int32List", Value(QList<qint32>{1, -2, std::numeric_limits<qint32>::max()})},
            {"int64List", Value(QList<qint64>{1, std::numeric_limits<qint64>::min()})},
            {"float32List", Value(QList<float>{1.5f, -2.25f})},
            {"float64List", Value(QList<double>{0.1, 1e300})},
            {"emptyTypedLists",
             ValueList{Value(QByteArray()), Value(QList<qint32>{}), Value(QList<qint64>{}), Value(QList<float>{}),
                       Value(QList<double>{})}},
            {"emptyList", ValueList{}},
            {"mixedList", ValueList{1, Value(qint64(2)), 3.0, "four", Value(), ValueList{true}}},
            {"emptyMap", ValueMap{}},
            {"nestedMap",
             ValueMap{{"type", "event"},
                      {"name", "end-file"},
                      {"data", ValueMap{{"reason", 4}, {"error", -13}, {"message", "loading failed"}}}}},
            {"propertyChange", ValueList{7, ValueMap{{"w", Value(qint64(1920))}, {"h", Value(qint64(1080))}}}},
    };
}

class CodecRoundTrip : public ::testing::TestWithParam<RoundTripCase>
{};

TEST_P(CodecRoundTrip, KeepsValueAndKind)
{
    const Value &original = GetParam().value;
    const Value decoded = StandardMessageCodec::decode(StandardMessageCodec::encode(original));
    EXPECT_EQ(decoded.type(), original.type());
    EXPECT_EQ(decoded, original);

    // The same value after a leading byte still decodes (alignment follows the message start).
    const QByteArray call = StandardMethodCodec::encodeMethodCall({QStringLiteral("m"), original});
    // The name "m" takes three bytes (07 01 6d), so the value starts at 3. A double then has its
    // type byte at 3 and four bytes of padding up to 8.
    EXPECT_EQ(StandardMethodCodec::decodeMethodCall(call).arguments, original);
    // The envelope's leading byte puts the value at 1, so a double here needs six bytes of
    // padding.
    const QByteArray envelope = StandardMethodCodec::encodeSuccessEnvelope(original);
    EXPECT_EQ(StandardMethodCodec::decodeEnvelope(envelope).value(), original);
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CodecRoundTrip, ::testing::ValuesIn(roundTripCases()),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(StandardMessageCodec, WritesTheWireForm)
{
    EXPECT_EQ(StandardMessageCodec::encode(5), hex("0305000000"));
    // Integers are little-endian and follow the type byte directly; unlike a double, a single
    // int64 is not aligned.
    EXPECT_EQ(StandardMessageCodec::encode(Value(qint64(5))), hex("040500000000000000"));
    // A double is aligned to 8 from the message start: type byte, 7 bytes of padding.
    EXPECT_EQ(StandardMessageCodec::encode(1.0),
              hex("06"
                  "00000000000000"
                  "000000000000f03f"));
    // In a list the double's type byte sits at 2, so 5 bytes of padding follow it.
    EXPECT_EQ(StandardMessageCodec::encode(ValueList{1.0}),
              hex("0c0106"
                  "0000000000"
                  "000000000000f03f"));
    // An int32 list aligns its elements to 4.
    EXPECT_EQ(StandardMessageCodec::encode(Value(QList<qint32>{1})),
              hex("0901"
                  "0000"
                  "01000000"));
    // The size counts UTF-8 bytes, not characters: one letter here, two bytes.
    EXPECT_EQ(StandardMessageCodec::encode("\u00e9"), hex("0702c3a9"));
    // Sizes: one byte below 254, then 254 + uint16, then 255 + uint32.
    EXPECT_EQ(StandardMessageCodec::encode(QString(253, u'a')).left(2), hex("07fd"));
    // 254 is the marker of the uint16 form, so a length of 254 can no longer be a single byte:
    // marker fe, then fe00.
    EXPECT_EQ(StandardMessageCodec::encode(QString(254, u'a')).left(4), hex("07fefe00"));
    // 70000 is 0x00011170, written low byte first as 70 11 01 00 after the marker ff.
    EXPECT_EQ(StandardMessageCodec::encode(Value(QByteArray(70000, 'a'))).left(6), hex("08ff70110100"));
    // The count 1 is followed by the key as a complete string value, with its own type byte and
    // size, and then by the value.
    EXPECT_EQ(StandardMessageCodec::encode(ValueMap{{"a", true}}),
              hex("0d01070161"
                  "01"));
}

TEST(StandardMessageCodec, MapsKeepMemberOrderAndTakeTheLaterOfTwiceSetKeys)
{
    // The keys are in no sorted order, so a container that sorts them would fail here, at the
    // inner level too.
    const Value v = ValueMap{{"zeta", 1}, {"alpha", ValueMap{{"y", 2}, {"b", 3}, {"m", 4}}}, {"mid", 5}};
    const Value back = StandardMessageCodec::decode(StandardMessageCodec::encode(v));
    EXPECT_EQ(back.toMap().keys(), (QList<QString>{"zeta", "alpha", "mid"}));
    EXPECT_EQ(back["alpha"].toMap().keys(), (QList<QString>{"y", "b", "m"}));

    // {"a": 1, "b": 2, "a": 3}: "a" keeps its first place with the later value.
    const Value dup = StandardMessageCodec::decode(hex("0d03"
                                                       "070161"
                                                       "0301000000"
                                                       "070162"
                                                       "0302000000"
                                                       "070161"
                                                       "0303000000"));
    // The count of 3 on the wire covers pairs, so the decoded map may hold fewer members than the
    // count says.
    EXPECT_EQ(dup.toMap().keys(), (QList<QString>{"a", "b"}));
    EXPECT_EQ(dup["a"], Value(3));
}

// The decoder takes more than the encoder writes: sizes need not use the shortest form, and
// padding is skipped without looking at its bytes.
TEST(StandardMessageCodec, ReadsNonCanonicalSizesAndSkipsPadding)
{
    // A size of 1 written in the uint16 form, and padding bytes that are not zero.
    EXPECT_EQ(StandardMessageCodec::decode(hex("07fe010061")), Value("a"));
    EXPECT_EQ(StandardMessageCodec::decode(hex("06ffffffffffffff000000000000f03f")), Value(1.0));
}

struct MalformedCase
{
    const char *name;
    const char *hexBytes;
    // Where the unreadable part starts. In "070561" the size 5 stands at 1 and its text would
    // begin at 2, where only one byte is left, so the offset is 2.
    qsizetype offset;
};

class MalformedMessage : public ::testing::TestWithParam<MalformedCase>
{};

TEST_P(MalformedMessage, IsAClearError)
{
    const QByteArray bytes = hex(GetParam().hexBytes);
    // Only CodecError is caught, so an exception of another type fails the test as well.
    try {
        StandardMessageCodec::decode(bytes);
        FAIL() << "decoded without error";
    } catch (const CodecError &e) {
        EXPECT_FALSE(e.message().isEmpty());
        EXPECT_EQ(e.offset(), GetParam().offset) << e.what();
    }
}

// Counts are held against the bytes that remain before items are read: "0c0200" promises two items
// with one byte left and fails at 2, although that byte is a readable null. A huge count therefore
// fails right after its size, at 6. For the float64 list the six bytes of type and size are
// followed by two of padding, which makes it 8.
INSTANTIATE_TEST_SUITE_P(
        Table, MalformedMessage,
        ::testing::Values(
                MalformedCase{"empty", "", 0}, MalformedCase{"bigIntegerType", "05", 0},
                MalformedCase{"unknownType", "0f", 0}, MalformedCase{"truncatedInt32", "030102", 1},
                MalformedCase{"truncatedInt64", "0401020304", 1}, MalformedCase{"truncatedDoublePadding", "060000", 1},
                MalformedCase{"truncatedSize", "07fe01", 2}, MalformedCase{"stringLongerThanMessage", "070561", 2},
                MalformedCase{"invalidUtf8", "0701ff", 2}, MalformedCase{"overlongUtf8", "0702c0af", 2},
                MalformedCase{"hugeListCount", "0cffffffffff", 6}, MalformedCase{"hugeMapCount", "0dff00000100", 6},
                MalformedCase{"hugeUint8ListCount", "08ffffffff7f", 6},
                MalformedCase{"hugeFloat64ListCount", "0bffffffff7f0000", 8},
                MalformedCase{"int32ListTooShort",
                              "0902"
                              "0000"
                              "01000000",
                              4},
                MalformedCase{"listMissingItems", "0c0200", 2},
                MalformedCase{"mapIntegerKey",
                              "0d01"
                              "0301000000"
                              "00",
                              2},
                MalformedCase{"mapNullKey",
                              "0d01"
                              "00"
                              "00",
                              2},
                MalformedCase{"mapMissingValue", "0d01070161", 5}, MalformedCase{"trailingBytes", "0000", 1},
                MalformedCase{"trailingAfterMap", "0d00ff", 2}),
        [](const auto &info) { return std::string(info.param.name); });

TEST(StandardMessageCodec, RefusesNestingPastTheLimit)
{
    // Each level is a list with one item, and a null closes the chain: nested(2) is 0c 01 0c 01
    // 00.
    auto nested = [](int depth) {
        QByteArray bytes;
        for (int i = 0; i < depth; ++i)
            bytes += hex("0c01");
        bytes += hex("00");
        return bytes;
    };
    // The limit itself is still allowed; the first refused depth is one more.
    EXPECT_NO_THROW(StandardMessageCodec::decode(nested(StandardMessageCodec::kMaxDepth)));
    EXPECT_THROW(StandardMessageCodec::decode(nested(StandardMessageCodec::kMaxDepth + 1)), CodecError);
    // Far past the limit: a clear error, not a stack overflow.
    EXPECT_THROW(StandardMessageCodec::decode(nested(200000)), CodecError);
}

// A value of lists `depth` deep (maps at odd depths), and a release of it that
// does not recurse once per level.
struct DeepValue
{
    explicit DeepValue(int depth)
    {
        // Wraps the value once a round, from the inside out: depth 2 gives a map whose "m" is a
        // list holding null.
        for (int i = 0; i < depth; ++i)
            value = i % 2 ? Value(ValueMap{{"m", value}}) : Value(ValueList{value});
    }
    ~DeepValue()
    {
        while (value.isList() || value.isMap()) {
            // The inner value is held on its own first, so the assignment below drops just the
            // outermost container. Each round peels one level until the null at the centre ends
            // the loop; leaving it to the nested destructors could exhaust the stack at 100000
            // levels.
            const Value inner = value.isList() ? value.toList().front() : value.toMap()["m"];
            value = inner;
        }
    }
    Value value;
};

TEST(StandardMessageCodec, RefusesToEncodeNestingPastTheLimitAndWritesNothing)
{
    const DeepValue atLimit(StandardMessageCodec::kMaxDepth);
    EXPECT_EQ(StandardMessageCodec::decode(StandardMessageCodec::encode(atLimit.value)), atLimit.value);
    // One level too many tests the boundary; 100000 shows that the encoder stops at the limit and
    // does not descend the whole way.
    for (int depth : {StandardMessageCodec::kMaxDepth + 1, 100000}) {
        const DeepValue deep(depth);
        // Starts with two bytes because encodeTo appends: after the failure exactly these must be
        // left, with no half-written value behind them.
        QByteArray buffer = hex("0102");
        try {
            StandardMessageCodec::encodeTo(buffer, deep.value);
            // Unlike FAIL, this does not leave the test, so the second depth is still tried.
            ADD_FAILURE() << depth << " levels encoded";
        } catch (const CodecError &e) {
            EXPECT_EQ(e.message(), QStringLiteral("lists and maps nested deeper than 64 levels cannot be encoded"));
        }
        EXPECT_EQ(buffer, hex("0102")) << depth;
        EXPECT_THROW(StandardMethodCodec::encodeMethodCall({"m", deep.value}), CodecError);
    }
}

TEST(StandardMethodCodec, RoundTripsCallsAndEnvelopes)
{
    const MethodCall call{QStringLiteral("observeProperty"),
                          ValueMap{{"name", "time-pos"}, {"format", "double"}, {"id", 3}}};
    // The comparison covers the method name and the arguments, including the order of the map's
    // members.
    EXPECT_EQ(StandardMethodCodec::decodeMethodCall(StandardMethodCodec::encodeMethodCall(call)), call);

    const MethodResponse ok = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeSuccessEnvelope(true));
    ASSERT_TRUE(ok.isSuccess());
    EXPECT_EQ(ok.value(), Value(true));

    const MethodResponse err = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeErrorEnvelope(
            "COMMAND_FAILED", "MPV command failed: loadfile (error -13)", ValueMap{{"n", 1}}));
    ASSERT_TRUE(err.isError());
    EXPECT_EQ(err.error()->code, "COMMAND_FAILED");
    EXPECT_EQ(err.error()->message, "MPV command failed: loadfile (error -13)");
    EXPECT_EQ(err.error()->details, Value(ValueMap{{"n", 1}}));

    // A null message stays null; an empty one stays an empty text.
    const QByteArray nullMessage = StandardMethodCodec::encodeErrorEnvelope("E");
    // 01 marks an error envelope; then come the code "E" as a string value, a null message and
    // null details. Both nulls are written out, not left off.
    EXPECT_EQ(nullMessage,
              hex("01"
                  "070145"
                  "00"
                  "00"));
    EXPECT_TRUE(StandardMethodCodec::decodeEnvelope(nullMessage).error()->message.isNull());
    const auto empty = StandardMethodCodec::decodeEnvelope(StandardMethodCodec::encodeErrorEnvelope("E", ""));
    // QString keeps null and empty apart, and so does the wire: null is the single byte 00, while
    // empty text is a string of size 0.
    EXPECT_FALSE(empty.error()->message.isNull());

    // No bytes at all is the answer for not implemented. It cannot be mistaken for a success with
    // null, which is 00 00.
    EXPECT_TRUE(StandardMethodCodec::decodeEnvelope({}).isNotImplemented());
}

TEST(StandardMethodCodec, RefusesMalformedCallsAndEnvelopes)
{
    // In order: nothing at all, an int32 as the name, a name without arguments, a byte left over
    // after the arguments, and a name that is not valid UTF-8.
    const char *calls[] = {"",
                           "0301000000"
                           "00",
                           "07016d", "07016d0000", "0701ff00"};
    for (const char *c : calls)
        EXPECT_THROW(StandardMethodCodec::decodeMethodCall(hex(c)), CodecError) << c;

    // In order: an unknown leading byte, a success without a value, a byte left over after the
    // value, an error without a code, an int32 as the code, an int32 as the message, missing
    // details, and a byte left over after the details.
    const char *envelopes[] = {"02",
                               "00",
                               "0000ff",
                               "01",
                               "01"
                               "0301000000"
                               "00"
                               "00",
                               "01"
                               "070145"
                               "0301000000"
                               "00",
                               "01"
                               "070145"
                               "00",
                               "01"
                               "070145"
                               "00"
                               "00"
                               "00"};
    for (const char *e : envelopes)
        EXPECT_THROW(StandardMethodCodec::decodeEnvelope(hex(e)), CodecError) << e;
}

} // namespace
