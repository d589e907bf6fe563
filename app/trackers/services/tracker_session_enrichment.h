#pragma once

#include "app/trackers/core/tracker_session.h"
#include "app/trackers/services/trackers_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

#include <QCoroTask>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// The session with the account's name filled in when the service reports one.
// `makeClient` makes a throw-away API client bound to `session` (with a no-op
// invalidation callback; shared, as the clients whose calls keep them alive
// are made); `fetchName` asks it for the name. A failure of
// either is logged at debug level with `failureText` and leaves the session
// as it is; no name leaves it too. The client is disposed in every case. A
// user name is never required.
template <typename Client>
QCoro::Task<TrackerSession> enrichTrackerSessionUsername(
        std::function<std::shared_ptr<Client>(const TrackerSession &session)> makeClient, QString failureText,
        std::function<QCoro::Task<std::optional<QString>>(Client &client)> fetchName, TrackerSession session)
{
    std::shared_ptr<Client> client;
    std::optional<QString> name;
    std::exception_ptr failure;
    try {
        client = makeClient(session);
        if (!client)
            throw StateError(QStringLiteral("No client to ask for the user name"));
        QCoro::Task<std::optional<QString>> fetch = fetchName(*client);
        name = co_await std::move(fetch);
    } catch (...) {
        failure = std::current_exception();
    }
    if (client)
        client->dispose();
    if (failure) {
        appLogger(lcTrackers()).debug(failureText, errorText(failure));
        co_return session;
    }
    if (name)
        co_return session.copyWith(name);
    co_return session;
}

} // namespace zorvan
