#pragma once

#include "app/iptv/store/engine/iptv_engine_events.h"
#include "app/iptv/store/engine/iptv_engine_log.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>
#include <utility>

namespace zorvan {

// A value of the engine that stays current: fetched once at once, and again
// whenever a topic set arrives in which a topic passes the filter. Topics
// that arrive while a fetch is under way cause exactly one more fetch once it
// ends. A fetch that fails keeps the previous value and reports nothing; a
// fetched value equal to the one held emits nothing, so `valueChanged` never
// repeats a result. Ends when the engine stops. UI thread only.
class IptvLiveQueryBase : public QObject
{
    Q_OBJECT
    // The value as a QVariant of its own type; invalid until the first fetch.
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)

public:
    using TopicFilter = std::function<bool(const QString &topic)>;

    virtual QVariant value() const = 0;
    virtual bool ready() const = 0;
    // The engine has stopped: no fetch starts any more.
    bool isClosed() const { return m_closed; }

Q_SIGNALS:
    void valueChanged();
    // After the first value's valueChanged().
    void readyChanged();
    // A fetch failed; the value held stays.
    void fetchFailed();

protected:
    explicit IptvLiveQueryBase(QObject *parent) : QObject(parent) {}

    // Follows the topics of `events` through `filter` and runs the query at
    // once. Called last by the derived constructor.
    void subscribe(IptvEngineEvents *events, TopicFilter filter);
    virtual void runQuery() = 0;

private:
    bool m_closed = false;
};

template <typename T>
class IptvLiveQuery : public IptvLiveQueryBase
{
public:
    using Fetch = std::function<QCoro::Task<T>()>;

    // `fetch` sends the operation's request and reads its reply.
    IptvLiveQuery(IptvEngineEvents *events, TopicFilter filter, Fetch fetch, QObject *parent = nullptr)
        : IptvLiveQueryBase(parent), m_fetch(std::move(fetch))
    {
        subscribe(events, std::move(filter));
    }

    // The last value emitted; none before the first fetch succeeded.
    const std::optional<T> &current() const { return m_value; }
    QVariant value() const override { return m_value ? QVariant::fromValue(*m_value) : QVariant(); }
    bool ready() const override { return m_value.has_value(); }

private:
    void runQuery() override
    {
        if (m_running) {
            m_again = true;
            return;
        }
        runDetached(runPasses(), QStringLiteral("IPTV live query failed"));
    }

    QCoro::Task<void> runPasses()
    {
        m_running = true;
        do {
            m_again = false;
            std::optional<T> fetched = co_await m_life.guard(fetchOnce(m_fetch));
            if (isClosed())
                break;
            if (!fetched) {
                const QPointer<IptvLiveQueryBase> self(this);
                Q_EMIT fetchFailed();
                if (!self)
                    co_return;
            }
            if (fetched && !(m_value && *m_value == *fetched)) {
                const bool wasReady = m_value.has_value();
                m_value = std::move(fetched);
                const QPointer<IptvLiveQueryBase> self(this);
                Q_EMIT valueChanged();
                if (!self)
                    co_return; // a listener let the query go
                if (!wasReady) {
                    Q_EMIT readyChanged();
                    if (!self)
                        co_return;
                }
            }
        } while (m_again && !isClosed());
        m_running = false;
    }

    static QCoro::Task<std::optional<T>> fetchOnce(Fetch fetch)
    {
        try {
            co_return co_await fetch();
        } catch (...) {
            appLogger(lcIptvEngine())
                    .debug(QStringLiteral("IPTV live query kept its value after a failed fetch"),
                           errorText(std::current_exception()));
            co_return std::nullopt;
        }
    }

    Fetch m_fetch;
    std::optional<T> m_value;
    bool m_running = false;
    bool m_again = false;
    LifeGuard m_life;
};

} // namespace zorvan
