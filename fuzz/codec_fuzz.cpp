// Feeds arbitrary bytes to the standard codec's decoders. The first byte picks
// the decoder (message, method call, reply envelope); the rest is the message.
// Decoding must either fail with CodecError or give a value that encodes,
// decodes again and encodes to the very same bytes.
#include "engine/standard_codec.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace engine;

namespace {

[[noreturn]] void mismatch(const char *what)
{
    std::fprintf(stderr, "codec round trip mismatch: %s\n", what);
    std::abort();
}

QByteArray reencode(const MethodResponse &response)
{
    if (response.isSuccess())
        return StandardMethodCodec::encodeSuccessEnvelope(response.value());
    if (const MethodError *e = response.error())
        return StandardMethodCodec::encodeErrorEnvelope(*e);
    return {};
}

void fuzzMessage(QByteArrayView in)
{
    const QByteArray first = StandardMessageCodec::encode(StandardMessageCodec::decode(in));
    if (StandardMessageCodec::encode(StandardMessageCodec::decode(first)) != first)
        mismatch("message");
}

void fuzzCall(QByteArrayView in)
{
    const QByteArray first = StandardMethodCodec::encodeMethodCall(StandardMethodCodec::decodeMethodCall(in));
    if (StandardMethodCodec::encodeMethodCall(StandardMethodCodec::decodeMethodCall(first)) != first)
        mismatch("method call");
}

void fuzzEnvelope(QByteArrayView in)
{
    const QByteArray first = reencode(StandardMethodCodec::decodeEnvelope(in));
    if (reencode(StandardMethodCodec::decodeEnvelope(first)) != first)
        mismatch("envelope");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArrayView in(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    try {
        switch (data[0] % 3) {
        case 0:
            fuzzMessage(in);
            break;
        case 1:
            fuzzCall(in);
            break;
        default:
            fuzzEnvelope(in);
            break;
        }
    } catch (const CodecError &) {
        // A clear refusal is the expected outcome for most inputs.
    }
    return 0;
}
