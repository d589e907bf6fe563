#pragma once

#include <mpv/client.h>

#include <QtGlobal>

#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace zorvan::runner {

// Completion of a command or property write: libmpv's result (0 or negative).
using StatusCompletion = std::function<void(int error)>;
// Completion of a property read: libmpv's result and the value's text.
using ReadCompletion = std::function<void(int error, std::string text)>;

// The libmpv requests still waiting for an answer, by request id (one counter
// for both kinds, so ids are unique per player). Completions are taken out
// under the lock and run after it is released, so each runs at most once.
class PendingRequestTable
{
public:
    quint64 addStatusCallback(StatusCompletion completion);
    quint64 addReadCallback(ReadCompletion completion);
    StatusCompletion takeStatusCallback(quint64 id);
    ReadCompletion takeReadCallback(quint64 id);

    struct All
    {
        std::vector<StatusCompletion> status;
        std::vector<ReadCompletion> reads;
    };
    All takeAll();

    // Routes a libmpv reply event to its completion; true when the event was a
    // reply (also one whose id is unknown), false for every other event.
    bool dispatchReply(const mpv_event &event);

    std::size_t size() const;

private:
    mutable std::mutex m_lock;
    quint64 m_nextId = 1;
    std::map<quint64, StatusCompletion> m_status;
    std::map<quint64, ReadCompletion> m_reads;
};

// The application's observations: the application's id for each observed name,
// and a fresh libmpv reply id for each new name. The first observation of a
// name wins.
class ObservedPropertyTable
{
public:
    // The reply id for libmpv when the name is new; nothing when already observed.
    std::optional<quint64> add(const std::string &name, qint32 appId);
    std::optional<qint32> appIdOf(const char *name) const;
    void clear();

private:
    mutable std::mutex m_lock;
    quint64 m_nextId = 1;
    std::map<std::string, qint32, std::less<>> m_appIds;
};

} // namespace zorvan::runner
