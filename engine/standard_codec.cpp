/*
 * Turns Value trees, method calls and reply envelopes into bytes and back. Writer appends to a
 * caller's QByteArray and Reader walks a view with one cursor; the two mirror each other type by
 * type, so a layout change in one needs the same change in the other. An encoder or decoder runs a
 * single Writer or Reader over its whole message, because alignment is measured from the buffer's
 * first byte, whatever precedes the value. Malformed input and too deep nesting surface as
 * CodecError from anywhere in the recursion, and decoders return a result only once no bytes are
 * left.
 */
#include "engine/standard_codec.h"

#include "engine/engine_log.h"

#include <QtEndian>

#include <cstring>
#include <limits>

namespace engine {

namespace {

// These numbers are the wire format. 5 has no entry, so a message carrying it ends in the unknown
// type branch of Reader::value(). True and false are complete in the type byte, with no payload.
enum Type : quint8 {
    kNull = 0,
    kTrue = 1,
    kFalse = 2,
    kInt32 = 3,
    kInt64 = 4,
    kFloat64 = 6,
    kString = 7,
    kUint8List = 8,
    kInt32List = 9,
    kInt64List = 10,
    kFloat64List = 11,
    kList = 12,
    kMap = 13,
    kFloat32List = 14,
};

// ---------------------------------------------------------------------------
// Writing

class Writer
{
public:
    explicit Writer(QByteArray &out) : m_out(out) {}

    void byte(quint8 b) { m_out.append(char(b)); }

    template <typename T>
    void scalar(T v)
    {
        char raw[sizeof(T)];
        qToLittleEndian(v, raw);
        m_out.append(raw, sizeof(T));
    }

    // Writes the shortest form: 253 is one byte, 254 becomes 254, 254, 0 because the bytes 254 and
    // 255 are markers, and 65536 becomes 255 followed by 0, 0, 1, 0.
    void size(qsizetype n)
    {
        if (n < 254) {
            byte(quint8(n));
        } else if (n <= 0xffff) {
            byte(254);
            scalar(quint16(n));
        } else {
            byte(255);
            scalar(quint32(n));
        }
    }

    void align(qsizetype alignment)
    {
        const qsizetype mod = m_out.size() % alignment;
        if (mod)
            m_out.append(alignment - mod, '\0');
    }

    template <typename T>
    void typedList(quint8 type, const QList<T> &list)
    {
        byte(type);
        size(list.size());
        align(sizeof(T));
        // Returns only after the padding, since Reader::typedList() aligns for empty lists too.
        // One int32 at the start of a message gives type, count, two zeros, then its four bytes at
        // offset 4.
        if (list.isEmpty())
            return;
        const qsizetype at = m_out.size();
        m_out.resize(at + list.size() * qsizetype(sizeof(T)));
        qToLittleEndian<T>(list.constData(), list.size(), m_out.data() + at);
    }

    // The size counts UTF-8 bytes, not UTF-16 units: a lone U+00E9 has size 2. No type byte is
    // written here, so callers put kString first. A null string comes out with size 0, like an
    // empty one.
    void text(const QString &s)
    {
        const QByteArray utf8 = s.toUtf8();
        size(utf8.size());
        m_out.append(utf8);
    }

    // `depth`: the lists and maps around `v`. Past the limit the decoder
    // refuses, nothing is written (and recursion over the value stops there).
    void value(const Value &v, int depth = 0)
    {
        // The root is at depth 0, so 64 nested containers use depths 0 to 63 and the 65th throws.
        // Scalars and typed lists inside the deepest one still encode.
        if ((v.isList() || v.isMap()) && depth >= StandardMessageCodec::kMaxDepth)
            throw CodecError(QStringLiteral("lists and maps nested deeper than %1 levels cannot be encoded")
                                     .arg(StandardMessageCodec::kMaxDepth),
                             m_out.size());
        std::visit(
                [this, depth](const auto &x) {
                    using T = std::decay_t<decltype(x)>;
                    if constexpr (std::is_same_v<T, std::monostate>) {
                        byte(kNull);
                    } else if constexpr (std::is_same_v<T, bool>) {
                        byte(x ? kTrue : kFalse);
                    } else if constexpr (std::is_same_v<T, qint32>) {
                        byte(kInt32);
                        scalar(x);
                    } else if constexpr (std::is_same_v<T, qint64>) {
                        byte(kInt64);
                        scalar(x);
                    } else if constexpr (std::is_same_v<T, double>) {
                        byte(kFloat64);
                        align(8);
                        scalar(x);
                    } else if constexpr (std::is_same_v<T, QString>) {
                        byte(kString);
                        text(x);
                    } else if constexpr (std::is_same_v<T, QByteArray>) {
                        byte(kUint8List);
                        size(x.size());
                        m_out.append(x);
                    } else if constexpr (std::is_same_v<T, QList<qint32>>) {
                        typedList(kInt32List, x);
                    } else if constexpr (std::is_same_v<T, QList<qint64>>) {
                        typedList(kInt64List, x);
                    } else if constexpr (std::is_same_v<T, QList<float>>) {
                        typedList(kFloat32List, x);
                    } else if constexpr (std::is_same_v<T, QList<double>>) {
                        typedList(kFloat64List, x);
                    } else if constexpr (std::is_same_v<T, ValueList>) {
                        byte(kList);
                        size(x.size());
                        for (const Value &item : x)
                            value(item, depth + 1);
                    } else {
                        // Makes a new alternative in Value's storage a compile error here instead
                        // of letting it fall into the map branch.
                        static_assert(std::is_same_v<T, ValueMap>);
                        byte(kMap);
                        size(x.size());
                        for (const auto &[key, member] : x) {
                            byte(kString);
                            text(key);
                            value(member, depth + 1);
                        }
                    }
                },
                v.storage());
    }

private:
    QByteArray &m_out;
};

// ---------------------------------------------------------------------------
// Reading

class Reader
{
public:
    // Keeps only a pointer into `in`, so the bytes must outlive the Reader; the strings and lists
    // it returns hold their own copies.
    explicit Reader(QByteArrayView in) : m_data(reinterpret_cast<const quint8 *>(in.data())), m_size(in.size()) {}

    qsizetype position() const { return m_pos; }
    qsizetype remaining() const { return m_size - m_pos; }
    bool atEnd() const { return m_pos == m_size; }

    // Reports the cursor as the error's offset, so callers that have read past the start of the
    // refused item set m_pos back first.
    [[noreturn]] void fail(const QString &what) const { throw CodecError(what, m_pos); }

    void need(qsizetype n) const
    {
        if (n > remaining())
            fail(QStringLiteral("message truncated at byte %1: %2 more bytes needed, %3 left")
                         .arg(m_pos)
                         .arg(n)
                         .arg(remaining()));
    }

    quint8 byte()
    {
        need(1);
        return m_data[m_pos++];
    }

    template <typename T>
    T scalar()
    {
        need(sizeof(T));
        T v = qFromLittleEndian<T>(m_data + m_pos);
        m_pos += sizeof(T);
        return v;
    }

    // Accepts longer forms than Writer::size() would choose: 254, 5, 0 reads as 5, so re-encoding
    // a decoded message can give fewer bytes.
    qsizetype size()
    {
        const quint8 b = byte();
        if (b < 254)
            return b;
        if (b == 254)
            return scalar<quint16>();
        return qsizetype(scalar<quint32>());
    }

    void align(qsizetype alignment)
    {
        const qsizetype mod = m_pos % alignment;
        if (mod) {
            need(alignment - mod);
            m_pos += alignment - mod;
        }
    }

    // Checks that `count` items of at least `minBytes` each can fit in what is left.
    void needItems(qsizetype count, qsizetype minBytes, const char *what) const
    {
        // Dividing avoids overflow in count * minBytes. With 10 bytes left and 4-byte items the
        // limit is 2. Callers check here before allocating, so a tiny message cannot demand
        // storage for billions of items.
        if (count > remaining() / minBytes)
            fail(QStringLiteral("%1 of %2 items at byte %3 does not fit in the %4 bytes left")
                         .arg(QLatin1StringView(what))
                         .arg(count)
                         .arg(m_pos)
                         .arg(remaining()));
    }

    QString text()
    {
        const qsizetype n = size();
        need(n);
        const QByteArrayView utf8(reinterpret_cast<const char *>(m_data + m_pos), n);
        // Refuses overlong forms, surrogates and truncated sequences; a BOM is kept as text.
        if (!utf8.isValidUtf8())
            fail(QStringLiteral("invalid UTF-8 in the string at byte %1").arg(m_pos));
        m_pos += n;
        return n == 0 ? QString::fromUtf8("", 0) /* empty, not null */ : QString::fromUtf8(utf8);
    }

    template <typename T>
    QList<T> typedList(const char *what)
    {
        const qsizetype n = size();
        align(sizeof(T));
        needItems(n, sizeof(T), what);
        QList<T> list(n);
        if (n > 0) // an empty list has no storage to copy into
            qFromLittleEndian<T>(m_data + m_pos, n, list.data());
        m_pos += n * qsizetype(sizeof(T));
        return list;
    }

    Value value(int depth)
    {
        const qsizetype typeAt = m_pos;
        const quint8 type = byte();
        switch (type) {
        case kNull:
            return {};
        case kTrue:
            return true;
        case kFalse:
            return false;
        case kInt32:
            return scalar<qint32>();
        case kInt64:
            return Value(scalar<qint64>());
        case kFloat64:
            align(8);
            return scalar<double>();
        case kString:
            return text();
        case kUint8List: {
            const qsizetype n = size();
            need(n);
            QByteArray bytes(reinterpret_cast<const char *>(m_data + m_pos), n);
            m_pos += n;
            return Value(std::move(bytes));
        }
        case kInt32List:
            return Value(typedList<qint32>("an int32 list"));
        case kInt64List:
            return Value(typedList<qint64>("an int64 list"));
        case kFloat32List:
            return Value(typedList<float>("a float32 list"));
        case kFloat64List:
            return Value(typedList<double>("a float64 list"));
        case kList: {
            enter(depth, typeAt);
            const qsizetype n = size();
            needItems(n, 1, "a list");
            ValueList list;
            list.reserve(n);
            for (qsizetype i = 0; i < n; ++i)
                list.append(value(depth + 1));
            return list;
        }
        case kMap: {
            enter(depth, typeAt);
            const qsizetype n = size();
            // An entry needs a key type, a key size and a value type, so two bytes each is a lower
            // bound that turns no valid map away.
            needItems(n, 2, "a map");
            ValueMap map;
            map.reserve(n);
            for (qsizetype i = 0; i < n; ++i) {
                const qsizetype keyAt = m_pos;
                const quint8 keyType = byte();
                if (keyType != kString) {
                    m_pos = keyAt;
                    fail(QStringLiteral("map key at byte %1 is not a string (type %2)").arg(keyAt).arg(keyType));
                }
                // Read in its own statement: inside the insert() call the order of evaluating key
                // and value would be unspecified, and the key comes first in the message.
                QString key = text();
                map.insert(key, value(depth + 1));
            }
            return map;
        }
        default:
            m_pos = typeAt;
            fail(QStringLiteral("unknown value type %1 at byte %2").arg(type).arg(typeAt));
        }
    }

    // Decodes one full value before looking at its kind, so a malformed value fails with its own
    // error; a well-formed null or number moves the cursor back and is refused.
    QString requireText(const char *what)
    {
        const qsizetype at = m_pos;
        Value v = value(0);
        if (!v.isString()) {
            m_pos = at;
            fail(QStringLiteral("%1 at byte %2 is not a string").arg(QLatin1StringView(what)).arg(at));
        }
        return v.asString();
    }

    void expectEnd() const
    {
        if (!atEnd())
            fail(QStringLiteral("%1 unexpected bytes after the value at byte %2").arg(remaining()).arg(m_pos));
    }

private:
    void enter(int depth, qsizetype at)
    {
        if (depth >= StandardMessageCodec::kMaxDepth) {
            m_pos = at;
            fail(QStringLiteral("lists and maps nested deeper than %1 levels at byte %2")
                         .arg(StandardMessageCodec::kMaxDepth)
                         .arg(at));
        }
    }

    const quint8 *m_data;
    qsizetype m_size;
    qsizetype m_pos = 0;
};

} // namespace

CodecError::CodecError(const QString &message, qsizetype offset) : zorvan::Error(message), m_offset(offset) {}

// ---------------------------------------------------------------------------

QByteArray StandardMessageCodec::encode(const Value &value)
{
    QByteArray out;
    out.reserve(64);
    encodeTo(out, value);
    return out;
}

void StandardMessageCodec::encodeTo(QByteArray &buffer, const Value &value)
{
    // A list's header and first items may already be written when a deeper item throws, so the old
    // end is needed to undo them.
    const qsizetype start = buffer.size();
    try {
        Writer(buffer).value(value);
    } catch (...) {
        buffer.truncate(start); // nothing of a value that cannot be encoded stays
        throw;
    }
}

Value StandardMessageCodec::decode(QByteArrayView message)
{
    Reader r(message);
    Value v = r.value(0);
    r.expectEnd();
    return v;
}

QByteArray StandardMethodCodec::encodeMethodCall(const MethodCall &call)
{
    QByteArray out;
    out.reserve(64);
    // One Writer spans name and arguments, so padding depends on the name's length: "ping" takes
    // bytes 0 to 5, a double's type byte is then 6, one zero follows and the number starts at 8.
    Writer w(out);
    w.byte(kString);
    w.text(call.method);
    w.value(call.arguments);
    return out;
}

MethodCall StandardMethodCodec::decodeMethodCall(QByteArrayView message)
{
    Reader r(message);
    MethodCall call;
    call.method = r.requireText("the method name");
    // The argument is mandatory, even if null: a message that ends after the name fails as
    // truncated.
    call.arguments = r.value(0);
    r.expectEnd();
    return call;
}

QByteArray StandardMethodCodec::encodeSuccessEnvelope(const Value &result)
{
    QByteArray out;
    out.reserve(32);
    Writer w(out);
    // This byte counts towards alignment: a double result has its type at 1, six zeros, then its
    // bytes at 8 to 15.
    w.byte(0);
    w.value(result);
    return out;
}

QByteArray StandardMethodCodec::encodeErrorEnvelope(const QString &code, const QString &message, const Value &details)
{
    QByteArray out;
    out.reserve(64);
    Writer w(out);
    w.byte(1);
    w.byte(kString);
    w.text(code);
    // Null and empty stay distinct on the wire: null is the lone kNull byte, empty is kString with
    // size 0. The code has no such branch, so a null code is sent as an empty string.
    if (message.isNull()) {
        w.byte(kNull);
    } else {
        w.byte(kString);
        w.text(message);
    }
    w.value(details);
    return out;
}

QByteArray StandardMethodCodec::envelopeOrCodecError(const std::function<QByteArray()> &encode)
{
    try {
        return encode();
    } catch (const CodecError &e) {
        qCWarning(lcMessenger) << "a value that cannot be encoded was answered with an error:" << e.what();
        // Cannot hit the depth limit again: details stays at its null default and the rest is
        // text. Exceptions other than CodecError pass through to the caller.
        return encodeErrorEnvelope(QString::fromLatin1(kMalformedMessageCode), e.message());
    }
}

MethodResponse StandardMethodCodec::decodeEnvelope(QByteArrayView envelope)
{
    // Tested before the first r.byte(), which would throw on empty input and turn a valid answer
    // into an error.
    if (envelope.isEmpty())
        return MethodNotImplemented{};
    Reader r(envelope);
    const quint8 kind = r.byte();
    if (kind == 0) {
        Value v = r.value(0);
        r.expectEnd();
        return MethodSuccess{std::move(v)};
    }
    if (kind != 1)
        throw CodecError(QStringLiteral("unknown reply envelope %1").arg(kind), 0);
    MethodError error;
    error.code = r.requireText("the error code");
    // Taken before the value is read, because the error below is thrown directly rather than
    // through fail() and needs the start of the message field.
    const qsizetype messageAt = r.position();
    Value message = r.value(0);
    if (message.isString())
        error.message = message.asString();
    else if (!message.isNull())
        throw CodecError(QStringLiteral("the error message at byte %1 is neither a string nor null").arg(messageAt),
                         messageAt);
    // Details are required even when null: an envelope ending after the message is refused as
    // truncated.
    error.details = r.value(0);
    r.expectEnd();
    return error;
}

} // namespace engine
