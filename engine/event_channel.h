#pragma once

#include "engine/binary_messenger.h"
#include "engine/channel_value.h"
#include "engine/export.h"
#include "engine/method_call.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <optional>

namespace engine {

// Serving side of an event channel: sends events to the application while it
// listens. Safe to use from any thread. Once the subscription it belongs to ends
// ("cancel", a new "listen", or endOfStream()), everything sent is dropped.
class ENGINE_EXPORT EventSink
{
public:
    struct State;
    explicit EventSink(std::shared_ptr<State> state) : m_state(std::move(state)) {}

    void success(const Value &event = {});
    void error(const QString &code, const QString &message = QString(), const Value &details = {});
    // Ends the stream on the application side; later events are dropped.
    void endOfStream();
    // Whether events sent now still reach the application.
    bool isActive() const;

private:
    std::shared_ptr<State> m_state;
};

// Answers "listen" and "cancel" for an event channel. Returning an error refuses
// the request (the caller receives it as an error reply).
class ENGINE_EXPORT StreamHandler
{
public:
    virtual ~StreamHandler() = default;
    virtual std::optional<MethodError> onListen(const Value &arguments, std::unique_ptr<EventSink> events) = 0;
    virtual std::optional<MethodError> onCancel(const Value &arguments) = 0;
};

// A StreamHandler made of two functions.
class ENGINE_EXPORT StreamHandlerFunctions : public StreamHandler
{
public:
    using ListenFn = std::function<std::optional<MethodError>(const Value &, std::unique_ptr<EventSink>)>;
    using CancelFn = std::function<std::optional<MethodError>(const Value &)>;

    StreamHandlerFunctions(ListenFn onListen, CancelFn onCancel)
        : m_listen(std::move(onListen)), m_cancel(std::move(onCancel))
    {}
    std::optional<MethodError> onListen(const Value &a, std::unique_ptr<EventSink> s) override
    {
        return m_listen ? m_listen(a, std::move(s)) : std::nullopt;
    }
    std::optional<MethodError> onCancel(const Value &a) override { return m_cancel ? m_cancel(a) : std::nullopt; }

private:
    ListenFn m_listen;
    CancelFn m_cancel;
};

// The serving side of a named event channel. The application subscribes with
// the method call "listen" and ends with "cancel" on the channel's own name; a
// "listen" while already listening first cancels the earlier subscription, and
// a "cancel" with no subscription does nothing. Other methods are not
// implemented. A cheap handle: destroying it leaves the handler in place.
class ENGINE_EXPORT EventChannel
{
public:
    EventChannel(QString name, BinaryMessenger messenger);

    const QString &name() const { return m_name; }
    // nullptr removes the handler.
    void setStreamHandler(std::unique_ptr<StreamHandler> handler) const;

private:
    QString m_name;
    BinaryMessenger m_messenger;
};

class EventStream;

// One subscriber's place in an EventStream; leaving happens when it is
// destroyed or cancel() is called.
class ENGINE_EXPORT EventSubscription
{
public:
    EventSubscription() = default;
    EventSubscription(EventSubscription &&other) noexcept;
    EventSubscription &operator=(EventSubscription &&other) noexcept;
    ~EventSubscription() { cancel(); }
    EventSubscription(const EventSubscription &) = delete;
    EventSubscription &operator=(const EventSubscription &) = delete;

    void cancel();
    bool isActive() const;

private:
    friend class EventStream;
    EventSubscription(EventStream *stream, quint64 id) : m_stream(stream), m_id(id) {}
    QPointer<EventStream> m_stream;
    quint64 m_id = 0;
};

// The application side of an event channel: a broadcast stream. The first
// subscriber makes it send "listen"; when the last one leaves it sends
// "cancel". Each event goes to every subscriber and is also emitted as a
// signal. An end of stream tells the subscribers and ends their subscriptions;
// a later listen() subscribes afresh. The signals fire only while at least one
// subscription is held. One stream per channel name on a messenger end; lives
// on one thread.
class ENGINE_EXPORT EventStream : public QObject
{
    Q_OBJECT
public:
    using EventCallback = std::function<void(const Value &event)>;
    using ErrorCallback = std::function<void(const MethodError &error)>;
    using DoneCallback = std::function<void()>;

    EventStream(QString name, BinaryMessenger messenger, Value listenArguments = {}, QObject *parent = nullptr);
    ~EventStream() override;

    [[nodiscard]] EventSubscription listen(EventCallback onEvent, ErrorCallback onError = {}, DoneCallback onDone = {});

    const QString &name() const { return m_name; }
    bool isListening() const { return m_listening; }
    int subscriberCount() const { return int(m_subscribers.size()); }

Q_SIGNALS:
    void eventReceived(const engine::Value &event);
    void errorReceived(const engine::MethodError &error);
    void streamEnded();

private:
    friend class EventSubscription;
    struct Subscriber
    {
        EventCallback onEvent;
        ErrorCallback onError;
        DoneCallback onDone;
    };

    void unsubscribe(quint64 id);
    void startListening();
    void stopListening();
    void onMessage(const QByteArray &message);
    void deliverError(const MethodError &error);
    void forEachSubscriber(const std::function<void(const Subscriber &)> &fn);

    QString m_name;
    BinaryMessenger m_messenger;
    Value m_arguments;
    std::map<quint64, std::shared_ptr<const Subscriber>> m_subscribers;
    quint64 m_nextId = 1;
    bool m_listening = false;
};

} // namespace engine
