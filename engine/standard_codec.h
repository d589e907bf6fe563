#pragma once

#include "engine/channel_value.h"
#include "engine/error.h"
#include "engine/export.h"
#include "engine/method_call.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace engine {

// A message that cannot be decoded: truncated, of an unknown type, with an
// impossible count, a non-text map key, invalid UTF-8, nesting past the limit or
// bytes left over. `offset()` is the byte at which decoding stopped.
class ENGINE_EXPORT CodecError : public zorvan::Error
{
public:
    CodecError(const QString &message, qsizetype offset);
    ZORVAN_ERROR_KIND(CodecError)
    qsizetype offset() const { return m_offset; }

private:
    qsizetype m_offset;
};

// The standard message codec: one byte of type, then the value, little-endian.
//   0 null, 1 true, 2 false, 3 int32, 4 int64, 6 float64, 7 UTF-8 string,
//   8 uint8 list, 9 int32 list, 10 int64 list, 11 float64 list, 12 list, 13 map,
//   14 float32 list.
// Sizes are one byte below 254, else 254 + uint16 or 255 + uint32. A float64 and
// the elements of int32, int64, float32 and float64 lists are aligned to their
// own size, counted from the start of the whole message.
class ENGINE_EXPORT StandardMessageCodec
{
public:
    // Lists and maps may nest this deep; a deeper message is refused, and a
    // deeper value is not encoded.
    static constexpr int kMaxDepth = 64;

    // Throws CodecError for a value nested deeper than kMaxDepth.
    static QByteArray encode(const Value &value);
    // Appends `value` to `buffer`; alignment counts from the buffer's start.
    // Throws CodecError as encode() does, leaving `buffer` as it was.
    static void encodeTo(QByteArray &buffer, const Value &value);

    // Decodes one whole message. Throws CodecError when it is malformed or has
    // bytes after the value.
    static Value decode(QByteArrayView message);
};

// The standard method codec over the message codec.
//   call:    method name (string) + argument value
//   success: 0 + result value
//   error:   1 + code (string) + message (string or null) + details value
//   an empty reply means the method is not implemented.
class ENGINE_EXPORT StandardMethodCodec
{
public:
    static QByteArray encodeMethodCall(const MethodCall &call);
    // Throws CodecError.
    static MethodCall decodeMethodCall(QByteArrayView message);

    static QByteArray encodeSuccessEnvelope(const Value &result);
    // A null `message` is sent as null.
    static QByteArray encodeErrorEnvelope(const QString &code, const QString &message = QString(),
                                          const Value &details = {});
    static QByteArray encodeErrorEnvelope(const MethodError &error)
    {
        return encodeErrorEnvelope(error.code, error.message, error.details);
    }
    // The envelope `encode` gives; when its value cannot be encoded, the error
    // envelope kMalformedMessageCode saying why, so a reply or event still goes out.
    static QByteArray envelopeOrCodecError(const std::function<QByteArray()> &encode);

    // Decodes a reply: success, error, or not implemented when empty. Throws
    // CodecError when the envelope is malformed.
    static MethodResponse decodeEnvelope(QByteArrayView envelope);
};

} // namespace engine
