#pragma once

#include "app/media/items/server_id.h"
#include "app/media/playback/live_tv_support.h"

#include <QCoroTask>
#include <QList>
#include <QSet>

#include <exception>
#include <functional>
#include <memory>

namespace zorvan {

// How forEachLiveTvServer walks the entries.
template <typename Client>
struct LiveTvServerVisit
{
    // The work for one entry; awaited before the next one starts.
    std::function<QCoro::Task<void>(std::shared_ptr<Client>, LiveTvServerInfo)> action;
    // The caller's client of a server; null skips the entry.
    std::function<std::shared_ptr<Client>(const ServerId &)> clientFor;
    // Only the first entry of each server runs.
    bool dedupeByServerId = true;
    // Asked before each entry: false ends the walk at once, normally.
    std::function<bool()> isCurrent;
    // Hears an entry's failure; the walk then goes on. Without it the failure
    // ends the walk.
    std::function<void(const std::shared_ptr<Client> &, const LiveTvServerInfo &, std::exception_ptr)> onError;
};

// Runs the visit's action once for each live TV entry, one after the other, in
// the order of `servers`. A blank server id ends the walk with its
// ArgumentError.
template <typename Client>
QCoro::Task<void> forEachLiveTvServer(QList<LiveTvServerInfo> servers, LiveTvServerVisit<Client> visit)
{
    QSet<QString> seen;
    for (const LiveTvServerInfo &info : std::as_const(servers)) {
        if (visit.isCurrent && !visit.isCurrent())
            co_return;
        if (visit.dedupeByServerId) {
            if (seen.contains(info.serverId))
                continue;
            seen.insert(info.serverId);
        }
        const ServerId serverId(info.serverId);
        std::shared_ptr<Client> client = visit.clientFor(serverId);
        if (!client)
            continue;
        std::exception_ptr failure;
        try {
            co_await visit.action(client, info);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (!visit.onError)
                std::rethrow_exception(failure);
            visit.onError(client, info, failure);
        }
    }
}

} // namespace zorvan
