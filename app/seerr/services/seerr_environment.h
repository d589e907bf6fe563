#pragma once

#include "app/seerr/core/seerr_session.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/clock.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

namespace zorvan {

class HttpStreamClient;

namespace i18n {
class Translations;
}

// The silent sign-ins running now, one per identity (base URL, "#", user id),
// shared by every Seerr client of the application: clients of one identity
// that meet a 401 together wait for one sign-in. One object per application,
// handed out through the environment. UI thread only.
class SeerrReauthCoalescer
{
public:
    // The sign-in running under `key`, or `operation` started under it. The
    // key is released when that run ends, successfully or not.
    SharedFuture<SeerrSession> run(const QString &key, std::function<QCoro::Task<SeerrSession>()> operation)
    {
        return m_running.run(key, std::move(operation));
    }
    bool isRunning(const QString &key) const { return m_running.contains(key); }
    std::size_t runningCount() const { return m_running.size(); }

private:
    KeyedFutureCoalescer<QString, SeerrSession> m_running;
};

// What the Seerr clients and the sign-in service need of the application.
struct SeerrEnvironment
{
    // A fresh transport for one Seerr HTTP client, which closes it when
    // disposed (wrapped in a ManagedHttpClient unless it is one). It must keep
    // no cookies (HttpClientRegistry::platformClients(ssl, HttpCookies::none)):
    // the session cookie travels only in the client's own Cookie header.
    // Without one, each client makes such a platform client of no registry.
    std::function<std::shared_ptr<HttpStreamClient>()> makeTransport;
    // Time of sign-ins and the wait for a Plex token; the process clock when null.
    Clock *clock = nullptr;
    // The texts of the current app language.
    std::function<const i18n::Translations &()> texts;
    // The API's language code of the current app language: "en", ..., "zh-TW".
    std::function<QString()> languageCode;
    // The application's silent sign-ins; one object shared by every client.
    std::shared_ptr<SeerrReauthCoalescer> reauths;

    Clock &clockOrDefault() const { return clock ? *clock : appClock(); }
};

} // namespace zorvan
