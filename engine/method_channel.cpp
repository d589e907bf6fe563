#include "engine/method_channel.h"

#include "engine/engine_log.h"
#include "engine/standard_codec.h"

namespace engine {

void MethodResult::success(const Value &result)
{
    m_reply.send(StandardMethodCodec::envelopeOrCodecError(
            [&] { return StandardMethodCodec::encodeSuccessEnvelope(result); }));
}

void MethodResult::error(const QString &code, const QString &message, const Value &details)
{
    m_reply.send(StandardMethodCodec::envelopeOrCodecError(
            [&] { return StandardMethodCodec::encodeErrorEnvelope(code, message, details); }));
}

void MethodResult::notImplemented()
{
    m_reply.send({});
}

// ---------------------------------------------------------------------------

MethodChannel::MethodChannel(QString name, BinaryMessenger messenger)
    : m_name(std::move(name)), m_messenger(std::move(messenger))
{}

void MethodChannel::setMethodCallHandler(MethodCallHandler handler) const
{
    if (!handler) {
        m_messenger.setMessageHandler(m_name, {});
        return;
    }
    m_messenger.setMessageHandler(
            m_name, [name = m_name, handler = std::move(handler)](const QByteArray &message, const BinaryReply &reply) {
                MethodCall call;
                try {
                    call = StandardMethodCodec::decodeMethodCall(message);
                } catch (const CodecError &e) {
                    qCWarning(lcMessenger) << "malformed method call on" << name << ":" << e.what();
                    reply.send(StandardMethodCodec::encodeErrorEnvelope(QString::fromLatin1(kMalformedMessageCode),
                                                                        e.message()));
                    return;
                }
                handler(call, std::make_unique<MethodResult>(reply));
            });
}

MethodResponse MethodChannel::responseFrom(const BinaryResponse &response)
{
    if (!response.hasHandler())
        return MethodMissingHandler{};
    try {
        return StandardMethodCodec::decodeEnvelope(response.message);
    } catch (const CodecError &e) {
        qCWarning(lcMessenger) << "malformed reply:" << e.what();
        return MethodError{QString::fromLatin1(kMalformedMessageCode), e.message(), {}};
    }
}

QCoro::Task<MethodResponse> MethodChannel::invoke(QString method, Value arguments) const
{
    ReplyAwaiter reply(m_messenger, m_name, StandardMethodCodec::encodeMethodCall({method, arguments}));
    co_return responseFrom(co_await reply);
}

void MethodChannel::invoke(const QString &method, const Value &arguments, MethodResponseCallback onResponse) const
{
    BinaryReplyCallback onReply;
    if (onResponse)
        onReply = [onResponse = std::move(onResponse)](const BinaryResponse &r) { onResponse(responseFrom(r)); };
    m_messenger.send(m_name, StandardMethodCodec::encodeMethodCall({method, arguments}), std::move(onReply));
}

void ReplyAwaiter::await_suspend(std::coroutine_handle<> handle)
{
    m_messenger.send(m_channel, m_message, [this, handle](const BinaryResponse &response) {
        m_response = response;
        handle.resume();
    });
}

} // namespace engine
