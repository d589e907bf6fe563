/*
 * Lets playback tests run real Plex, Jellyfin and Emby clients against a loopback server and
 * compare what was sent as short text lines. ReportServer sets up one fixture for the chosen kind,
 * scripts the answers that reports need and hands out the client; log() later turns the recorded
 * requests into lines. Tasks that must keep running are started with background() or
 * backgroundVoid(), and waitUntil() runs the event loop until their outcome is done or some other
 * condition holds.
 */
#pragma once

#include "app/media/media_server_client.h"
#include "app/services/jellyfin/jellyfin_client.h"
#include "app/services/plex/plex_client.h"
#include "app/utils/clock.h"
#include "tests/app/services/jellyfin/jellyfin_client/parts/jellyfin_client_fixture.h"
#include "tests/app/services/plex/plex_client_fixture.h"
#include "tests/support/event_loop.h"

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrlQuery>

#include <exception>
#include <memory>
#include <optional>

namespace zorvan::test {

// Runs an event loop until `done()` holds (the limit only stops a broken
// test). Unlike spinning with processEvents, a running loop also deletes
// what was deleted later, which the network stack needs to reuse a connection.
template <typename Pred>
bool waitUntil(Pred &&done, int limitMs = 10000)
{
    // A condition that already holds returns without an event loop. `done` is called many times,
    // so it should only look at state and not change it.
    if (done())
        return true;
    QEventLoop loop;
    QTimer poll;
    const QDeadlineTimer deadline(limitMs);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        // Local variables are captured by reference, which is sound because the timer and the loop
        // end before this function returns.
        if (done() || deadline.hasExpired())
            loop.quit();
    });
    poll.start(1);
    loop.exec();
    // Asked once more, so the result tells a condition that was met from a limit that ran out.
    return done();
}

// The answer of a task left running in the background.
struct Outcome
{
    // Set when the task returned; `error` is set when it threw. Neither holds anything until
    // `done` is true.
    std::optional<bool> value;
    std::exception_ptr error;
    bool done = false;
};

// Both arguments are taken by value so that the coroutine frame owns them. The outcome then stays
// alive even if the test drops its own pointer before the task ends.
inline QCoro::Task<void> captureInto(QCoro::Task<bool> task, std::shared_ptr<Outcome> out)
{
    try {
        out->value = co_await std::move(task);
    } catch (...) {
        out->error = std::current_exception();
    }
    // Set last on both paths, so code that waits for `done` can read the value or the error right
    // away.
    out->done = true;
}

inline QCoro::Task<void> captureVoidInto(QCoro::Task<void> task, std::shared_ptr<Outcome> out)
{
    try {
        co_await std::move(task);
        // A void task has no answer of its own; true only marks that it ended without an
        // exception.
        out->value = true;
    } catch (...) {
        out->error = std::current_exception();
    }
    out->done = true;
}

// Starts `task` and lets it run on; its answer lands in the outcome.
inline std::shared_ptr<Outcome> background(QCoro::Task<bool> task)
{
    auto out = std::make_shared<Outcome>();
    // A QCoro task starts running when it is called, and dropping its handle does not stop it. The
    // outcome may therefore be filled before this returns, if the task never suspends, or later
    // from the event loop.
    captureInto(std::move(task), out);
    return out;
}

inline std::shared_ptr<Outcome> backgroundVoid(QCoro::Task<void> task)
{
    auto out = std::make_shared<Outcome>();
    captureVoidInto(std::move(task), out);
    return out;
}

// A loopback server of one dialect with its real client, logging the
// playback reports, watched marks and other requests as one line each:
// "started playing 0/60000", "progress paused 5000/60000", "stopped 9000/60000",
// "mark watched 42". Plex's timeline does not tell a start from progress: its
// lines read "timeline <state> <time>/<duration>".
class ReportServer
{
public:
    enum class Kind { plex, jellyfin, emby };

    explicit ReportServer(Kind kind) : m_kind(kind)
    {
        // One of the two fixtures is created and the other pointer stays null. Later methods
        // choose by testing m_plex, not the kind.
        if (kind == Kind::plex) {
            m_plex = std::make_unique<PlexFixture>();
            m_plex->server.json("POST", QStringLiteral("/:/timeline"), Json{{"MediaContainer", Json::object()}});
            m_plex->server.on("GET", QStringLiteral("/:/scrobble"), ScriptedResponse::withStatus(200));
            m_client = m_plex->client();
        } else {
            // Emby shares the Jellyfin fixture and client; only the dialect and the path for
            // watched marks differ.
            m_jellyfin = std::make_unique<JellyfinClientFixture>(
                    kind == Kind::emby ? FakeJellyfinServer::Dialect::emby : FakeJellyfinServer::Dialect::jellyfin);
            for (const char *path : {"/Sessions/Playing", "/Sessions/Playing/Progress", "/Sessions/Playing/Stopped"})
                m_jellyfin->server.onStatus("POST", QString::fromLatin1(path), 204);
            // The item id is part of the path, so only marks for item 42 are scripted here. Emby's
            // path also names the user.
            const QString played = kind == Kind::emby ? QStringLiteral("/Users/user-1/PlayedItems/42")
                                                      : QStringLiteral("/UserPlayedItems/42");
            m_jellyfin->server.onJson("POST", played, R"({"Played":true})");
            m_jellyfin->server.onStatus("DELETE", played, 204);
            m_client = m_jellyfin->client;
        }
    }

    Kind kind() const { return m_kind; }
    MediaBackend backend() const
    {
        return m_kind == Kind::plex ? MediaBackend::plex
                                    : (m_kind == Kind::emby ? MediaBackend::emby : MediaBackend::jellyfin);
    }
    const std::shared_ptr<MediaServerClient> &client() const { return m_client; }
    FakeHttpServer &http() { return m_plex ? m_plex->server.http() : m_jellyfin->server.server(); }

    // The path reports of `state` go to ("started" for the first one of a session).
    QString reportPath(const QString &what) const
    {
        // Plex sends all states to one path, so `what` makes no difference here.
        if (m_kind == Kind::plex)
            return QStringLiteral("/:/timeline");
        if (what == u"started")
            return QStringLiteral("/Sessions/Playing");
        if (what == u"stopped")
            return QStringLiteral("/Sessions/Playing/Stopped");
        // Anything other than "started" and "stopped" counts as progress, such as "paused" or
        // "playing".
        return QStringLiteral("/Sessions/Playing/Progress");
    }

    // Every request after the client's set-up, as one line each.
    QStringList log() const
    {
        QStringList lines;
        for (const RecordedRequest &r : requests()) {
            // Requests that describe() has no line for are left out; the others keep the order in
            // which they arrived.
            if (const std::optional<QString> line = describe(r))
                lines << *line;
        }
        return lines;
    }

    // The number of report requests received so far.
    qsizetype reportsReceived() const
    {
        qsizetype n = 0;
        for (const RecordedRequest &r : requests()) {
            // The prefix covers start, progress and stop alike. Watched marks do not count as
            // reports.
            if (r.path == u"/:/timeline" || r.path.startsWith(u"/Sessions/Playing"))
                ++n;
        }
        return n;
    }

private:
    // The client fixture is a gtest class with a pure virtual TestBody. The empty override allows
    // an object of it outside a TEST_F.
    struct PlexFixture : PlexClientFixture
    {
        void TestBody() override {}
    };

    // The reference points into the server's own list, so it grows with new requests and is valid
    // only as long as the fixture.
    const QList<RecordedRequest> &requests() const
    {
        return m_plex ? m_plex->server.http().requests() : m_jellyfin->server.requests();
    }

    std::optional<QString> describe(const RecordedRequest &r) const
    {
        // Ticks are 100 ns long, so 90'000'000 ticks give "9000". A rest below one millisecond is
        // cut off.
        const auto ms = [](qint64 ticks) { return QString::number(ticks / 10'000); };
        if (r.path == u"/:/timeline") {
            const QString duration = r.query.queryItemValue(QStringLiteral("duration"));
            // A request without a duration reads "timeline playing 5000/?". All parts go into one
            // arg() call, so a percent sign in a value is not taken for a placeholder.
            return QStringLiteral("timeline %1 %2/%3")
                    .arg(r.query.queryItemValue(QStringLiteral("state")),
                         r.query.queryItemValue(QStringLiteral("time")),
                         duration.isEmpty() ? QStringLiteral("?") : duration);
        }
        if (r.path == u"/:/scrobble")
            return QStringLiteral("mark watched ") + r.query.queryItemValue(QStringLiteral("key"));
        if (r.path == u"/:/unscrobble")
            return QStringLiteral("mark unwatched ") + r.query.queryItemValue(QStringLiteral("key"));
        if (r.path == u"/actions/removeFromContinueWatching")
            return QStringLiteral("remove from continue watching ")
                    + r.query.queryItemValue(QStringLiteral("ratingKey"));
        if (r.path.startsWith(u"/Sessions/Playing")) {
            const Json body = parseJson(QString::fromUtf8(r.body));
            // A body without a position counts as 0. The typed default also makes the value be
            // read as a 64-bit number, which ticks need.
            const qint64 ticks = body.value("PositionTicks", qint64(0));
            if (r.path == u"/Sessions/Playing")
                return QStringLiteral("started playing ") + ms(ticks);
            if (r.path == u"/Sessions/Playing/Stopped")
                return QStringLiteral("stopped ") + ms(ticks);
            // The exact start and stop paths were handled above, so the rest is progress. The line
            // holds the position only: 50'000'000 ticks while paused give "progress paused 5000".
            return QStringLiteral("progress %1 %2")
                    .arg(body.value("IsPaused", false) ? "paused" : "playing", ms(ticks));
        }
        // Both forms of the path end in the item id, so the last section of
        // "/Users/user-1/PlayedItems/42" gives "42". The method alone tells marking from
        // unmarking.
        if (r.path.contains(u"PlayedItems"))
            return QString::fromLatin1(r.method == "DELETE" ? "mark unwatched " : "mark watched ")
                    + r.path.section(QLatin1Char('/'), -1);
        if (r.path.contains(u"HideFromResume") || r.path.contains(u"Resume"))
            return QStringLiteral("remove from continue watching ") + r.path;
        return std::nullopt;
    }

    Kind m_kind;
    std::unique_ptr<PlexFixture> m_plex;
    std::unique_ptr<JellyfinClientFixture> m_jellyfin;
    // Declared after the fixtures, so this reference to the client is released before the server
    // it talks to.
    std::shared_ptr<MediaServerClient> m_client;
};

inline const char *kindName(ReportServer::Kind kind)
{
    switch (kind) {
    case ReportServer::Kind::plex:
        return "plex";
    case ReportServer::Kind::jellyfin:
        return "jellyfin";
    case ReportServer::Kind::emby:
        return "emby";
    }
    // Reached only by a value outside the enum, as each kind returns above.
    return "";
}

} // namespace zorvan::test
