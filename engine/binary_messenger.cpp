/*
 * Carries a message from one end of a messenger to the handler on the other end, and the answer
 * back, by posting work to the event loop of the thread concerned. Both ends share one
 * MessengerCore, whose mutex guards a handler table for each side; a sender looks in the opposite
 * side's table. The reply state travels with the queued message by shared pointer, and its atomic
 * flag lets a single answer through. If the last reference goes while unanswered, the state's
 * destructor sends an empty reply.
 */
#include "engine/binary_messenger.h"

#include "engine/engine_log.h"
#include "engine/error.h"

#include <QCoreApplication>
#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <exception>

namespace engine {

Q_LOGGING_CATEGORY(lcMessenger, "zorvan.engine.messenger")

namespace {

// A plain object living in the calling thread, to which work for that thread is
// posted. The application thread's one belongs to the application object; a
// worker thread's one goes when the thread finishes.
QObject *currentThreadMailbox()
{
    thread_local QPointer<QObject> mailbox;
    // The QPointer turns null when the box is deleted, so a later call on the same thread makes a
    // fresh one.
    if (!mailbox) {
        auto *box = new QObject;
        QThread *thread = QThread::currentThread();
        QCoreApplication *app = QCoreApplication::instance();
        // A QObject's parent must live in the same thread, so the application can own the box only
        // when called from its thread.
        if (app && app->thread() == thread)
            box->setParent(app);
        else
            QObject::connect(thread, &QThread::finished, box, &QObject::deleteLater);
        mailbox = box;
    }
    return mailbox.data();
}

// Runs `work` on the event loop of the mailbox's thread. Returns false when that
// thread is gone.
template <typename F>
bool post(const QPointer<QObject> &mailbox, F &&work)
{
    QObject *target = mailbox.data();
    if (!target)
        return false;
    // Queued even when the caller is already on the target thread, so handlers and replies never
    // run inside send().
    return QMetaObject::invokeMethod(target, std::forward<F>(work), Qt::QueuedConnection);
}

} // namespace

// ---------------------------------------------------------------------------

struct BinaryReply::State
{
    QString channel;
    QPointer<QObject> senderMailbox;
    BinaryReplyCallback onReply;
    std::atomic<bool> done{false};

    // Called by exactly one party: whoever set `done` first, or the destructor.
    void deliver(BinaryResponse response)
    {
        if (!onReply)
            return;
        // The callback is moved out, so a second call would have nothing valid left to run.
        if (!post(senderMailbox,
                  [callback = std::move(onReply), response = std::move(response)] { callback(response); }))
            qCWarning(lcMessenger) << "reply on" << channel << "lost: the sending thread is gone";
    }

    ~State()
    {
        // Reached unanswered when a handler lets go of every copy of its reply, for instance by
        // throwing first, or when the queued message is discarded with its mailbox.
        if (!done.load() && onReply) {
            qCWarning(lcMessenger) << "message on" << channel << "was dropped without a reply";
            deliver({BinaryResponse::Status::replied, {}});
        }
    }
};

void BinaryReply::send(const QByteArray &message) const
{
    if (!m_state)
        return;
    // exchange() sets and tests in one step, so of two threads answering at once exactly one goes
    // on.
    if (m_state->done.exchange(true)) {
        qCWarning(lcMessenger) << "second reply on" << m_state->channel << "ignored";
        return;
    }
    m_state->deliver({BinaryResponse::Status::replied, message});
}

bool BinaryReply::isPending() const
{
    return m_state && !m_state->done.load();
}

// ---------------------------------------------------------------------------

struct MessengerCore
{
    struct Registration
    {
        // Shared so that a copy from find() keeps the handler alive while it runs, even if it is
        // removed or replaced meanwhile.
        std::shared_ptr<const BinaryMessageHandler> handler;
        QPointer<QObject> mailbox;
    };

    QMutex mutex;
    QHash<QString, Registration> handlers[2];
    bool closed = false;

    static int index(BinaryMessenger::Side side) { return side == BinaryMessenger::Side::platform ? 0 : 1; }

    Registration find(int side, const QString &channel)
    {
        // The lock ends with this lookup, so a running handler may itself set or remove handlers
        // without deadlock.
        QMutexLocker lock(&mutex);
        return handlers[side].value(channel);
    }

    static void answerNoHandler(const std::shared_ptr<BinaryReply::State> &state)
    {
        // Set first, so the state's destructor does not report a dropped message as well.
        state->done = true;
        state->deliver({BinaryResponse::Status::noHandler, {}});
    }

    // Runs on the handler's thread. The handler is looked up again, so one
    // removed since the message was sent is not called.
    void deliver(int side, const QString &channel, const QByteArray &message,
                 const std::shared_ptr<BinaryReply::State> &state)
    {
        const Registration reg = find(side, channel);
        if (!reg.handler) {
            answerNoHandler(state);
            return;
        }
        // An exception must not escape into the Qt event loop.
        try {
            (*reg.handler)(message, BinaryReply(state));
        } catch (...) {
            const zorvan::ErrorDescription error = zorvan::describeError(std::current_exception());
            qCWarning(lcMessenger).noquote()
                    << QStringLiteral("Handler of %1 threw %2: %3").arg(channel, error.kind, error.text);
        }
    }
};

void BinaryMessenger::send(const QString &channel, const QByteArray &message, BinaryReplyCallback onReply) const
{
    auto state = std::make_shared<BinaryReply::State>();
    state->channel = channel;
    if (onReply) {
        // Taken here because the answer may be given on another thread, where this call would
        // return the wrong mailbox.
        state->senderMailbox = currentThreadMailbox();
        state->onReply = std::move(onReply);
    }
    if (!m_core) {
        MessengerCore::answerNoHandler(state);
        return;
    }
    // The platform end has index 0, so its messages go to table 1, the application's, and the
    // reverse.
    const int target = 1 - MessengerCore::index(m_side);
    const MessengerCore::Registration reg = m_core->find(target, channel);
    // This lookup only picks the thread. The queued work holds the core, so it can still run after
    // the MessengerPair is gone; it then finds empty tables and answers noHandler.
    if (!reg.handler || !post(reg.mailbox, [core = m_core, target, channel, message, state] {
            core->deliver(target, channel, message, state);
        }))
        MessengerCore::answerNoHandler(state);
}

void BinaryMessenger::setMessageHandler(const QString &channel, BinaryMessageHandler handler) const
{
    if (!m_core)
        return;
    QMutexLocker lock(&m_core->mutex);
    auto &table = m_core->handlers[MessengerCore::index(m_side)];
    if (!handler) {
        table.remove(channel);
        return;
    }
    // Handles can outlive the pair, and a handler that captures one would keep alive the very core
    // that stores it, with no destructor left to empty the table.
    if (m_core->closed) {
        qCWarning(lcMessenger) << "handler for" << channel << "set after the messenger closed";
        return;
    }
    table.insert(channel,
                 {std::make_shared<const BinaryMessageHandler>(std::move(handler)),
                  QPointer<QObject>(currentThreadMailbox())});
}

bool BinaryMessenger::hasMessageHandler(const QString &channel) const
{
    if (!m_core)
        return false;
    QMutexLocker lock(&m_core->mutex);
    return m_core->handlers[MessengerCore::index(m_side)].contains(channel);
}

// ---------------------------------------------------------------------------

MessengerPair::MessengerPair()
    : m_core(std::make_shared<MessengerCore>()),
      m_platform(m_core, BinaryMessenger::Side::platform),
      m_app(m_core, BinaryMessenger::Side::app)
{}

MessengerPair::~MessengerPair()
{
    // Handlers may hold plug-in state; release them outside the lock.
    QHash<QString, MessengerCore::Registration> released[2];
    {
        // Swapping empties both tables under the lock, while `released` outlives this block, so a
        // handler's destructor may call the messenger without deadlock.
        QMutexLocker lock(&m_core->mutex);
        m_core->closed = true;
        released[0].swap(m_core->handlers[0]);
        released[1].swap(m_core->handlers[1]);
    }
}

} // namespace engine
