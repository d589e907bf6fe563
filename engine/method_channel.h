#pragma once

#include "engine/binary_messenger.h"
#include "engine/channel_value.h"
#include "engine/export.h"
#include "engine/method_call.h"

#include <QCoroTask>
#include <QString>

#include <coroutine>
#include <functional>
#include <memory>

namespace engine {

// The serving side's answer to one method call: success, error or not
// implemented, given exactly once (a second answer is ignored and logged). A
// result dropped without an answer replies "not implemented". May be answered
// from any thread.
class ENGINE_EXPORT MethodResult
{
public:
    explicit MethodResult(BinaryReply reply) : m_reply(std::move(reply)) {}

    // A value nested past the codec's limit is answered with the error
    // kMalformedMessageCode instead.
    void success(const Value &result = {});
    // A null `message` is sent as null.
    void error(const QString &code, const QString &message = QString(), const Value &details = {});
    void error(const MethodError &error) { this->error(error.code, error.message, error.details); }
    void notImplemented();

    bool isPending() const { return m_reply.isPending(); }

private:
    BinaryReply m_reply;
};

using MethodCallHandler = std::function<void(const MethodCall &call, std::unique_ptr<MethodResult> result)>;
using MethodResponseCallback = std::function<void(const MethodResponse &response)>;

// A named method channel over a messenger end, with the standard method codec.
// A cheap handle: copies address the same channel. Destroying it leaves the
// handler in place; set an empty handler to remove it.
class ENGINE_EXPORT MethodChannel
{
public:
    MethodChannel(QString name, BinaryMessenger messenger);

    const QString &name() const { return m_name; }
    const BinaryMessenger &messenger() const { return m_messenger; }

    // Serving side. A call that cannot be decoded is answered with the error
    // kMalformedMessageCode without reaching the handler.
    void setMethodCallHandler(MethodCallHandler handler) const;

    // Calling side: the outcome arrives later, on the calling thread's event loop.
    QCoro::Task<MethodResponse> invoke(QString method, Value arguments = {}) const;
    void invoke(const QString &method, const Value &arguments, MethodResponseCallback onResponse) const;

    // Turns a raw reply into the caller's outcome; an undecodable reply becomes
    // the error kMalformedMessageCode.
    static MethodResponse responseFrom(const BinaryResponse &response);

private:
    QString m_name;
    BinaryMessenger m_messenger;
};

// `co_await` a message's reply (used by MethodChannel::invoke).
class ENGINE_EXPORT ReplyAwaiter
{
public:
    ReplyAwaiter(BinaryMessenger messenger, QString channel, QByteArray message)
        : m_messenger(std::move(messenger)), m_channel(std::move(channel)), m_message(std::move(message))
    {}
    bool await_ready() const noexcept { return false; }
    // The reply is never delivered inside send(), so resuming from its callback is safe.
    void await_suspend(std::coroutine_handle<> handle);
    BinaryResponse await_resume() { return std::move(m_response); }

private:
    BinaryMessenger m_messenger;
    QString m_channel;
    QByteArray m_message;
    BinaryResponse m_response;
};

} // namespace engine
