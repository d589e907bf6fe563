#include "engine/event_channel.h"

#include "engine/engine_log.h"
#include "engine/method_channel.h"
#include "engine/standard_codec.h"

#include <atomic>
#include <vector>

namespace engine {

namespace {
const QString kListen = QStringLiteral("listen");
const QString kCancel = QStringLiteral("cancel");
} // namespace

struct EventSink::State
{
    BinaryMessenger messenger;
    QString channel;
    std::atomic<bool> active{true};

    State(BinaryMessenger m, QString c) : messenger(std::move(m)), channel(std::move(c)) {}
};

void EventSink::success(const Value &event)
{
    if (m_state->active.load())
        m_state->messenger.send(m_state->channel, StandardMethodCodec::envelopeOrCodecError([&] {
                                    return StandardMethodCodec::encodeSuccessEnvelope(event);
                                }));
}

void EventSink::error(const QString &code, const QString &message, const Value &details)
{
    if (m_state->active.load())
        m_state->messenger.send(m_state->channel, StandardMethodCodec::envelopeOrCodecError([&] {
                                    return StandardMethodCodec::encodeErrorEnvelope(code, message, details);
                                }));
}

void EventSink::endOfStream()
{
    if (m_state->active.exchange(false))
        m_state->messenger.send(m_state->channel, QByteArray());
}

bool EventSink::isActive() const
{
    return m_state->active.load();
}

// ---------------------------------------------------------------------------

EventChannel::EventChannel(QString name, BinaryMessenger messenger)
    : m_name(std::move(name)), m_messenger(std::move(messenger))
{}

namespace {
// The serving side's state, touched only on the thread that set the handler.
struct ServingState
{
    std::unique_ptr<StreamHandler> handler;
    std::shared_ptr<EventSink::State> sink;

    void dropSink()
    {
        if (sink)
            sink->active = false;
        sink.reset();
    }
};

void answer(MethodResult &result, const std::optional<MethodError> &error)
{
    if (error)
        result.error(*error);
    else
        result.success();
}
} // namespace

void EventChannel::setStreamHandler(std::unique_ptr<StreamHandler> handler) const
{
    MethodChannel methods(m_name, m_messenger);
    if (!handler) {
        methods.setMethodCallHandler({});
        return;
    }
    auto state = std::make_shared<ServingState>();
    state->handler = std::move(handler);
    methods.setMethodCallHandler([state, name = m_name, messenger = m_messenger](const MethodCall &call,
                                                                                 std::unique_ptr<MethodResult> result) {
        if (call.method == kListen) {
            if (state->sink) {
                state->dropSink();
                state->handler->onCancel(Value());
            }
            auto sink = std::make_shared<EventSink::State>(messenger, name);
            state->sink = sink;
            const auto error = state->handler->onListen(call.arguments, std::make_unique<EventSink>(sink));
            if (error && state->sink == sink)
                state->dropSink();
            answer(*result, error);
        } else if (call.method == kCancel) {
            if (!state->sink) {
                result->success();
                return;
            }
            state->dropSink();
            answer(*result, state->handler->onCancel(call.arguments));
        } else {
            result->notImplemented();
        }
    });
}

// ---------------------------------------------------------------------------

EventSubscription::EventSubscription(EventSubscription &&other) noexcept
    : m_stream(std::move(other.m_stream)), m_id(std::exchange(other.m_id, 0))
{
    other.m_stream = nullptr;
}

EventSubscription &EventSubscription::operator=(EventSubscription &&other) noexcept
{
    if (this != &other) {
        cancel();
        m_stream = std::move(other.m_stream);
        other.m_stream = nullptr;
        m_id = std::exchange(other.m_id, 0);
    }
    return *this;
}

void EventSubscription::cancel()
{
    if (EventStream *stream = m_stream.data())
        stream->unsubscribe(m_id);
    m_stream = nullptr;
    m_id = 0;
}

bool EventSubscription::isActive() const
{
    return m_stream && m_stream->m_subscribers.count(m_id);
}

// ---------------------------------------------------------------------------

EventStream::EventStream(QString name, BinaryMessenger messenger, Value listenArguments, QObject *parent)
    : QObject(parent),
      m_name(std::move(name)),
      m_messenger(std::move(messenger)),
      m_arguments(std::move(listenArguments))
{}

EventStream::~EventStream()
{
    if (m_listening)
        stopListening();
}

EventSubscription EventStream::listen(EventCallback onEvent, ErrorCallback onError, DoneCallback onDone)
{
    const quint64 id = m_nextId++;
    m_subscribers.emplace(
            id,
            std::make_shared<const Subscriber>(Subscriber{std::move(onEvent), std::move(onError), std::move(onDone)}));
    if (!m_listening)
        startListening();
    return EventSubscription(this, id);
}

void EventStream::unsubscribe(quint64 id)
{
    if (m_subscribers.erase(id) && m_subscribers.empty() && m_listening)
        stopListening();
}

void EventStream::startListening()
{
    m_listening = true;
    QPointer<EventStream> self(this);
    m_messenger.setMessageHandler(m_name, [self](const QByteArray &message, const BinaryReply &) {
        if (self)
            self->onMessage(message);
    });
    MethodChannel(m_name, m_messenger)
            .invoke(kListen, m_arguments, [self, name = m_name](const MethodResponse &response) {
                if (response.isSuccess())
                    return;
                if (const MethodError *error = response.error()) {
                    qCWarning(lcMessenger) << "listen on" << name << "refused:" << error->code << error->message;
                    if (self)
                        self->deliverError(*error);
                } else {
                    qCWarning(lcMessenger) << "listen on" << name << "found no stream handler";
                }
            });
}

void EventStream::stopListening()
{
    m_listening = false;
    m_messenger.setMessageHandler(m_name, {});
    MethodChannel(m_name, m_messenger).invoke(kCancel, m_arguments, [name = m_name](const MethodResponse &response) {
        if (const MethodError *error = response.error())
            qCWarning(lcMessenger) << "cancel on" << name << "failed:" << error->code << error->message;
    });
}

void EventStream::forEachSubscriber(const std::function<void(const Subscriber &)> &fn)
{
    // Callbacks may subscribe, unsubscribe or even destroy the stream.
    std::vector<std::shared_ptr<const Subscriber>> snapshot;
    snapshot.reserve(m_subscribers.size());
    std::vector<quint64> ids;
    for (const auto &[id, subscriber] : m_subscribers) {
        ids.push_back(id);
        snapshot.push_back(subscriber);
    }
    QPointer<EventStream> self(this);
    for (size_t i = 0; i < ids.size(); ++i) {
        if (!self)
            return;
        if (m_subscribers.count(ids[i]))
            fn(*snapshot[i]);
    }
}

void EventStream::deliverError(const MethodError &error)
{
    QPointer<EventStream> self(this);
    forEachSubscriber([&error](const Subscriber &s) {
        if (s.onError)
            s.onError(error);
    });
    if (self)
        Q_EMIT errorReceived(error);
}

void EventStream::onMessage(const QByteArray &message)
{
    if (message.isEmpty()) {
        // End of stream: every subscription ends here.
        auto ended = std::exchange(m_subscribers, {});
        if (m_listening)
            stopListening();
        QPointer<EventStream> self(this);
        for (const auto &[id, subscriber] : ended)
            if (subscriber->onDone)
                subscriber->onDone();
        if (self)
            Q_EMIT streamEnded();
        return;
    }
    const MethodResponse response = MethodChannel::responseFrom({BinaryResponse::Status::replied, message});
    if (const MethodError *error = response.error()) {
        deliverError(*error);
        return;
    }
    const Value &event = response.value();
    QPointer<EventStream> self(this);
    forEachSubscriber([&event](const Subscriber &s) {
        if (s.onEvent)
            s.onEvent(event);
    });
    if (self)
        Q_EMIT eventReceived(event);
}

} // namespace engine
