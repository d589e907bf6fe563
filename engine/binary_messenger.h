#pragma once

#include "engine/export.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace engine {

// What the sender of a message learns about it.
struct BinaryResponse
{
    enum class Status {
        // The handler answered; `message` holds the reply. An empty reply means
        // the handler gave no answer (for method channels: not implemented).
        replied,
        // No handler was set for the channel on the receiving side.
        noHandler,
    };
    Status status = Status::replied;
    QByteArray message;

    bool hasHandler() const { return status == Status::replied; }
};

using BinaryReplyCallback = std::function<void(const BinaryResponse &response)>;

// The one-shot answer to a received message. Copies share one answer: the first
// send() is delivered, any later one is ignored and logged. When the last copy
// goes away unanswered, an empty reply is sent so the caller never hangs.
// send() may be called from any thread; the reply is posted to the sender's thread.
class ENGINE_EXPORT BinaryReply
{
public:
    BinaryReply() = default;

    void send(const QByteArray &message) const;
    // Whether no answer has been given yet.
    bool isPending() const;

    struct State;

private:
    friend class BinaryMessenger;
    friend struct MessengerCore;
    explicit BinaryReply(std::shared_ptr<State> state) : m_state(std::move(state)) {}
    std::shared_ptr<State> m_state;
};

using BinaryMessageHandler = std::function<void(const QByteArray &message, const BinaryReply &reply)>;

struct MessengerCore;

// One end of an engine's messenger: a message sent on one end reaches the
// handler set for its channel on the other end. The platform end serves the
// runner and the plug-ins; the application end serves the app module.
//
// Delivery is always queued: a handler runs on the event loop of the thread that
// set it, and a reply runs on the event loop of the thread that sent the message,
// never inside send(). Messages to one channel arrive in the order they were
// sent. Any thread that sends with a reply callback, or sets a handler, must run
// a Qt event loop.
//
// A BinaryMessenger is a cheap handle: copies talk to the same messenger, and a
// handle outlives the messenger safely (its sends then find no handler).
class ENGINE_EXPORT BinaryMessenger
{
public:
    enum class Side { platform, app };

    BinaryMessenger() = default; // detached: every send finds no handler

    // Sends `message` to the handler of `channel` on the other end. `onReply`,
    // when given, runs later with the reply or with the missing-handler outcome.
    void send(const QString &channel, const QByteArray &message, BinaryReplyCallback onReply = {}) const;

    // Sets the handler for messages that arrive on `channel` at this end; an
    // empty handler removes it. A message already queued for the channel goes to
    // whatever handler is set when it is delivered.
    void setMessageHandler(const QString &channel, BinaryMessageHandler handler) const;
    bool hasMessageHandler(const QString &channel) const;

    Side side() const { return m_side; }

private:
    friend class MessengerPair;
    BinaryMessenger(std::shared_ptr<MessengerCore> core, Side side) : m_core(std::move(core)), m_side(side) {}
    std::shared_ptr<MessengerCore> m_core;
    Side m_side = Side::platform;
};

// The two ends of one engine's messenger. Destroying it removes every handler,
// so later messages find none.
class ENGINE_EXPORT MessengerPair
{
public:
    MessengerPair();
    ~MessengerPair();
    MessengerPair(const MessengerPair &) = delete;
    MessengerPair &operator=(const MessengerPair &) = delete;

    const BinaryMessenger &platform() const { return m_platform; }
    const BinaryMessenger &app() const { return m_app; }

private:
    std::shared_ptr<MessengerCore> m_core;
    BinaryMessenger m_platform;
    BinaryMessenger m_app;
};

} // namespace engine
