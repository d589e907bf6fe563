/*
 * Matches libmpv's asynchronous replies to the calls waiting for them, and its property changes to
 * the ids the application chose. An add function stores the completion and hands back an id; the
 * reply must carry that id in reply_userdata, where dispatchReply looks it up. Both tables guard
 * their maps with their own mutex and count ids upwards from 1 without reusing one.
 */
#include "runner/player/mpv_tables.h"

#include "runner/utf8.h"

namespace zorvan::runner {

quint64 PendingRequestTable::addStatusCallback(StatusCompletion completion)
{
    std::lock_guard lock(m_lock);
    const quint64 id = m_nextId++;
    m_status.emplace(id, std::move(completion));
    return id;
}

quint64 PendingRequestTable::addReadCallback(ReadCompletion completion)
{
    std::lock_guard lock(m_lock);
    const quint64 id = m_nextId++;
    m_reads.emplace(id, std::move(completion));
    return id;
}

StatusCompletion PendingRequestTable::takeStatusCallback(quint64 id)
{
    std::lock_guard lock(m_lock);
    // extract unlinks the entry in the same lookup, so a second take of this id, or one after
    // takeAll, gets an empty function.
    auto node = m_status.extract(id);
    return node ? std::move(node.mapped()) : StatusCompletion();
}

ReadCompletion PendingRequestTable::takeReadCallback(quint64 id)
{
    std::lock_guard lock(m_lock);
    auto node = m_reads.extract(id);
    return node ? std::move(node.mapped()) : ReadCompletion();
}

PendingRequestTable::All PendingRequestTable::takeAll()
{
    std::lock_guard lock(m_lock);
    All all;
    // The maps are ordered by id, so within each kind the completions come out in the order they
    // were added.
    for (auto &[id, c] : m_status)
        all.status.push_back(std::move(c));
    for (auto &[id, c] : m_reads)
        all.reads.push_back(std::move(c));
    m_status.clear();
    m_reads.clear();
    return all;
}

bool PendingRequestTable::dispatchReply(const mpv_event &event)
{
    switch (event.event_id) {
    case MPV_EVENT_GET_PROPERTY_REPLY: {
        if (ReadCompletion c = takeReadCallback(event.reply_userdata)) {
            std::string text;
            const auto *property = static_cast<const mpv_event_property *>(event.data);
            // For a string property data points to a char pointer, hence the double indirection.
            // On an error or another format the completion still runs, with empty text.
            if (event.error >= 0 && property && property->format == MPV_FORMAT_STRING && property->data)
                text = repairUtf8(*static_cast<char **>(property->data));
            c(event.error, std::move(text));
        }
        return true;
    }
    case MPV_EVENT_SET_PROPERTY_REPLY:
    case MPV_EVENT_COMMAND_REPLY:
        if (StatusCompletion c = takeStatusCallback(event.reply_userdata))
            c(event.error);
        return true;
    default:
        return false;
    }
}

std::size_t PendingRequestTable::size() const
{
    std::lock_guard lock(m_lock);
    return m_status.size() + m_reads.size();
}

std::optional<quint64> ObservedPropertyTable::add(const std::string &name, qint32 appId)
{
    std::lock_guard lock(m_lock);
    // A name already present keeps its first application id, and no reply id is used up.
    if (!m_appIds.emplace(name, appId).second)
        return std::nullopt;
    return m_nextId++;
}

std::optional<qint32> ObservedPropertyTable::appIdOf(const char *name) const
{
    if (!name)
        return std::nullopt;
    std::lock_guard lock(m_lock);
    const auto it = m_appIds.find(std::string_view(name));
    if (it == m_appIds.end())
        return std::nullopt;
    return it->second;
}

void ObservedPropertyTable::clear()
{
    std::lock_guard lock(m_lock);
    // The counter is kept: after ids 1 and 2 and a clear, the next new name gets 3.
    m_appIds.clear();
}

} // namespace zorvan::runner
