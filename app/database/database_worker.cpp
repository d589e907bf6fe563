#include "app/database/database_worker.h"

#include <QCoreApplication>
#include <QEvent>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QThread>

#include <sched.h>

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
        // The application's thread: the receiver goes with the application,
        // as the posted events to it do.
        thread_local QPointer<Resumer> appResumer;
        if (!appResumer || appResumer->parent() != app)
            appResumer = new Resumer(app);
        return appResumer;
    }
    thread_local const std::unique_ptr<Resumer> resumer = std::make_unique<Resumer>();
    return resumer.get();
}

void resumeOn(QObject *context, std::coroutine_handle<> h)
{
    QCoreApplication::postEvent(context, new ResumeEvent(h));
}

bool canSpin()
{
    static const bool several = [] {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) != 0)
            return std::thread::hardware_concurrency() > 1;
        return CPU_COUNT(&set) > 1;
    }();
    return several;
}

bool spinFor(std::chrono::nanoseconds budget, const std::function<bool()> &done)
{
    const auto end = std::chrono::steady_clock::now() + budget;
    for (;;) {
        for (int i = 0; i < 64; ++i) {
            if (done())
                return true;
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#elif defined(__aarch64__)
            asm volatile("yield");
#endif
        }
        if (std::chrono::steady_clock::now() >= end)
            return done();
    }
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
        m_hasWork.store(true, std::memory_order_release);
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
        m_hasWork.store(true, std::memory_order_release);
    }
    m_wake.notify_one();
}

void DatabaseWorker::loop()
{
    // After a job the next one often follows within microseconds (a caller
    // going on to its next statement): the worker stays awake that long
    // before it sleeps.
    constexpr std::chrono::microseconds kIdleSpin{100};
    bool justRan = false;
    for (;;) {
        if (justRan && detail::canSpin())
            detail::spinFor(kIdleSpin, [this] { return m_hasWork.load(std::memory_order_acquire); });
        std::function<void()> task;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            if (m_queue.empty())
                break; // stopping, and every queued job has run
            task = std::move(m_queue.front());
            m_queue.pop_front();
            m_hasWork.store(!m_queue.empty(), std::memory_order_release);
        }
        const auto started = std::chrono::steady_clock::now();
        task();
        m_lastJobNs.store(
                std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started)
                        .count(),
                std::memory_order_relaxed);
        justRan = true;
    }
    m_connection.reset();
}

std::chrono::nanoseconds DatabaseWorker::callerSpin() const
{
    // A job that ran longer than this is not worth waiting for awake: the
    // wake-up is small beside it.
    constexpr std::chrono::microseconds kLongest{30};
    const std::chrono::nanoseconds last{m_lastJobNs.load(std::memory_order_relaxed)};
    return last < kLongest ? kLongest : std::chrono::nanoseconds::zero();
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
