#include "app/database/database_worker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QThread>

namespace zorvan::db {

namespace detail {

namespace {

// A coroutine to resume on the receiver's thread.
class ResumeEvent : public QEvent
{
public:
    explicit ResumeEvent(std::coroutine_handle<> handle) : QEvent(kind()), handle(handle) {}
    static QEvent::Type kind()
    {
        static const auto type = QEvent::Type(QEvent::registerEventType());
        return type;
    }
    const std::coroutine_handle<> handle;
};

// The receiver of the resumptions of one thread: a resumption is one posted
// event carrying the handle, without the slot object and argument block a
// queued invocation builds. Posted events keep their order, and a burst wakes
// the thread once.
class Resumer : public QObject
{
public:
    explicit Resumer(QObject *parent = nullptr) : QObject(parent) {}
    bool event(QEvent *event) override
    {
        if (event->type() != ResumeEvent::kind())
            return QObject::event(event);
        static_cast<ResumeEvent *>(event)->handle.resume();
        return true;
    }
};

} // namespace

QObject *callerContext()
{
    QCoreApplication *app = QCoreApplication::instance();
    if (app && app->thread() == QThread::currentThread()) {
        // The application's thread: the receiver is a child of the
        // application and goes with it, as the posted events to it do.
        for (QObject *child : app->children())
            if (auto *resumer = dynamic_cast<Resumer *>(child))
                return resumer;
        return new Resumer(app);
    }
    thread_local const std::unique_ptr<Resumer> resumer = std::make_unique<Resumer>();
    return resumer.get();
}

void resumeOn(QObject *context, std::coroutine_handle<> h)
{
    QCoreApplication::postEvent(context, new ResumeEvent(h));
}

} // namespace detail

DatabaseWorker::DatabaseWorker(QString path, OpenHook onOpen, ChangeHook onChanges)
    : m_path(std::move(path)),
      m_onOpen(std::move(onOpen)),
      m_onChanges(std::move(onChanges)),
      m_thread([this] { loop(); })
{}

void DatabaseWorker::reportChanges()
{
    if (!m_connection)
        return;
    std::set<std::string> tables = m_connection->takeCommittedChanges();
    if (!tables.empty() && m_onChanges)
        m_onChanges(std::move(tables));
}

DatabaseWorker::~DatabaseWorker()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

void DatabaseWorker::post(std::function<void()> task)
{
    {
        std::lock_guard lock(m_mutex);
        if (m_stopping)
            throw DatabaseClosedError();
        m_queue.push_back(std::move(task));
    }
    m_wake.notify_one();
}

void DatabaseWorker::loop()
{
    for (;;) {
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                break; // stopping, and every queued job has run
            task = std::move(m_queue.front());
            m_queue.pop_front();
        }
        task();
    }
    m_connection.reset();
}

Connection &DatabaseWorker::connection()
{
    if (m_closed)
        throw DatabaseClosedError();
    if (!m_connection) {
        auto connection = std::make_unique<Connection>(m_path);
        if (m_onOpen)
            m_onOpen(*connection); // a failure leaves the file closed; the next job tries again
        m_connection = std::move(connection);
    }
    return *m_connection;
}

QCoro::Task<void> DatabaseWorker::close()
{
    OffThreadAwaitable<void> awaitable(poster(), [this] {
        m_connection.reset();
        m_closed = true;
    });
    co_await std::move(awaitable);
}

} // namespace zorvan::db
