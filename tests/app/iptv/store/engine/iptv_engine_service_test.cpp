/*
 * Drives the engine service from the test thread while a scripted backend serves it on the worker
 * thread, and checks what passes between them: requests, replies, change topics and refresh
 * states. The tests steer the backend with "fake." requests sent over the same transport as the
 * ordinary ones, so a steering step keeps its place in the order of requests. Waiting for its
 * reply therefore also waits for the topics and states the backend sent before that reply. The
 * fixture starts a new service for each test and closes it afterwards; the last test starts
 * services without the fixture, because there the start itself has to fail.
 */
#include "app/iptv/store/engine/engine_values.h"
#include "app/iptv/store/engine/iptv_engine_service.h"
#include "app/iptv/store/engine/iptv_topics.h"
#include "app/utils/async/shared_future.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QSignalSpy>
#include <QThread>
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <stdexcept>
#include <vector>

namespace zorvan {
namespace {

using test::failureOf;
using test::runTask;
using test::spinUntil;

// Turns the pointer into a number so that it fits in a QVariant reply and in an atomic. The number
// is good only for comparing threads and is not turned back into a pointer.
qint64 threadId(QThread *thread)
{
    return qint64(reinterpret_cast<quintptr>(thread));
}

// An exception_ptr can be read only by throwing it again. The error must not be null, since
// std::rethrow_exception requires one that holds an exception. Any type other than IptvFailure
// gives a fixed text, so a comparison with the expected message fails readably instead of the
// exception leaving the test.
QString errorTextOf(const std::exception_ptr &error)
{
    try {
        std::rethrow_exception(error);
    } catch (const IptvFailure &failure) {
        return failure.message();
    } catch (...) {
        return QStringLiteral("not an IptvFailure");
    }
}

// The name serves as id too, so a list made here by the test equals one the backend made from the
// same names.
QList<Playlist> playlistsNamed(const QStringList &names)
{
    QList<Playlist> playlists;
    for (const QString &name : names)
        playlists.append(Playlist{.id = name, .name = name});
    return playlists;
}

// What the test reads of the backend after the worker has stopped.
struct BackendTrace
{
    // Written by the backend's destructor on the worker thread and read on the test thread, hence
    // atomic. It stays 0 until the backend is destroyed.
    std::atomic<qint64> destroyedOn{0};
};

// A backend on the worker thread, steered by requests of its own ("fake.*"):
// the test holds nothing it shares with the worker but this trace.
class ScriptedBackend final : public IptvRequestDispatcher
{
public:
    // The constructor notes its own thread, so that "fake.opened" can later compare it with the
    // thread that serves requests.
    ScriptedBackend(QString dbPath, IptvBackendHooks hooks, std::shared_ptr<BackendTrace> trace)
        : m_dbPath(std::move(dbPath)),
          m_hooks(std::move(hooks)),
          m_trace(std::move(trace)),
          m_openedOn(threadId(QThread::currentThread()))
    {}

    // Fails the promises that requests may still be waiting on (gate, hang and running refreshes),
    // so those coroutines end rather than stay suspended. The loop sets copies of the promises: a
    // copy shares its state with the one in the map, which is how the waiting futures hear of it.
    ~ScriptedBackend() override
    {
        m_trace->destroyedOn = threadId(QThread::currentThread());
        const auto closed = std::make_exception_ptr(std::runtime_error("backend closed"));
        m_gate.setException(closed);
        m_hang.setException(closed);
        for (Promise<RefreshProgress> running : std::as_const(m_refreshes))
            running.setException(closed);
    }

    // A plain function and not a coroutine: what it throws comes straight out of the call, before
    // a task exists, whereas a throw inside serve() is stored in the task and appears when that is
    // awaited. "fake.throwNow" needs the first kind.
    QCoro::Task<QVariant> dispatch(QString method, QVariantList args) override
    {
        // Counted before anything can throw, so a request that fails counts as well.
        ++m_served[method];
        // "fake.lastRequest" leaves the record alone, or it would only ever report itself. The
        // other steering requests do overwrite it, "fake.count" included.
        if (method != u"fake.lastRequest")
            m_last = QVariantList{method, QVariant(args)};
        if (method == u"fake.throwNow")
            throw std::runtime_error("thrown before any task");
        return serve(std::move(method), std::move(args));
    }

private:
    QCoro::Task<QVariant> serve(QString method, QVariantList args)
    {
        // QSet::remove is true only if the name was in the set, so one "fake.failNext" spoils one
        // request and the next of that name works again.
        if (m_failNext.remove(method))
            throw std::runtime_error("this fetch fails");
        if (method == u"playlists") {
            if (m_gated) {
                // The future is a local of the coroutine, so this fetch keeps waiting on the gate
                // it met even if "fake.gate" puts a new promise in m_gate.
                const SharedFuture<void> gate = m_gate.future();
                co_await gate;
            }
            // Read after the wait: a fetch held at the gate returns the list as it is on release,
            // not as it was when the request came.
            co_return QVariant::fromValue(m_playlists);
        }
        if (method == u"categories")
            co_return QVariant::fromValue(QList<ChannelCategory>());
        if (method == u"channels" || method == u"favorites" || method == u"recents")
            co_return QVariant::fromValue(QList<Channel>());
        if (method == u"favoriteKeys")
            co_return QVariant::fromValue(QSet<ChannelKey>());
        if (method == u"epgSources")
            co_return QVariant::fromValue(QList<EpgSource>());
        if (method == u"playlist") {
            const QString id = args.value(0).toString();
            // Two special ids test how a reply is read: "absent" replies with an invalid QVariant,
            // "wrong" with a string where a Playlist is expected.
            if (id == u"absent")
                co_return QVariant();
            if (id == u"wrong")
                co_return QVariant(id);
            co_return QVariant::fromValue(Playlist{.id = id});
        }
        if (method == u"setFavorite") {
            // The topics go out before the reply is produced, which is the order that
            // ChangeTopicsArriveBeforeTheReply checks.
            m_hooks.onTopics({IptvTopics::favorites()});
            co_return QVariant();
        }
        if (method == u"refresh")
            co_return co_await refresh(args.value(0).toString());
        if (method == u"save")
            co_return QVariant(QStringLiteral("p"));
        if (method == u"programmes")
            co_return QVariant::fromValue(QList<Programme>());
        if (method == u"validate" || method == u"setAutoRefresh" || method == u"setEpgOffset"
            || method == u"setPreference" || method == u"recordRecent" || method == u"close")
            co_return QVariant();
        // Gives 0 for a method that was never requested. The count is of requests taken, whether
        // or not they have been answered.
        if (method == u"fake.count")
            co_return QVariant(m_served.value(args.value(0).toString()));
        if (method == u"fake.opened")
            co_return QVariant(QVariantList{m_dbPath, m_openedOn, threadId(QThread::currentThread())});
        if (method == u"fake.echo")
            co_return QVariant(args);
        if (method == u"fake.lastRequest")
            co_return QVariant(m_last);
        if (method == u"fake.gate") {
            m_gated = true;
            // A new promise for each gate, because "fake.release" sets a value on the one in use
            // and a promise completes once.
            m_gate = Promise<void>();
            co_return QVariant();
        }
        if (method == u"fake.release") {
            // Cleared before the promise is set, so a fetch that starts from here on passes
            // without waiting.
            m_gated = false;
            m_gate.setValue();
            co_return QVariant();
        }
        if (method == u"fake.hang") {
            // Nothing but the destructor completes m_hang, so this request stays open until the
            // backend is destroyed and then fails.
            const SharedFuture<void> never = m_hang.future();
            co_await never;
            co_return QVariant();
        }
        if (method == u"fake.failNext") {
            m_failNext.insert(args.value(0).toString());
            co_return QVariant();
        }
        if (method == u"fake.setPlaylists") {
            // The list changes before its topic is posted; a fetch set off by the topic would
            // otherwise read the old list.
            m_playlists = playlistsNamed(args.value(0).toStringList());
            m_hooks.onTopics({IptvTopics::playlists()});
            co_return QVariant();
        }
        if (method == u"fake.post") {
            const QStringList topics = args.value(0).toStringList();
            // Posts topics without touching any data, so a fetch they cause finds the same result
            // as before.
            m_hooks.onTopics(QSet<QString>(topics.begin(), topics.end()));
            co_return QVariant();
        }
        if (method == u"fake.state") {
            // The dereference requires the second argument to hold a RefreshProgress, which
            // stateArg() sees to.
            m_hooks.onRefreshState(args.value(0).toString(), *engineValue<RefreshProgress>(args.value(1)));
            co_return QVariant();
        }
        if (method == u"fake.finishRefresh") {
            const QString id = args.value(0).toString();
            const RefreshProgress outcome = *engineValue<RefreshProgress>(args.value(1));
            // The outcome is sent as a state, then come the topics, and the refresh calls are
            // answered last. A stream thus hears of the outcome twice, once as a state and once as
            // the reply, and has to report it once.
            m_hooks.onRefreshState(id, outcome);
            m_hooks.onTopics({IptvTopics::playlists(), IptvTopics::channels(id), IptvTopics::guide(id),
                              IptvTopics::epgSources(id), IptvTopics::favorites(), IptvTopics::recents()});
            // take() removes the entry as well, so a later refresh of this playlist starts anew
            // instead of joining one that has ended.
            m_refreshes.take(id).setValue(outcome);
            co_return QVariant();
        }
        if (method == u"fake.fail")
            throw IptvFailure(args.value(0).toString());
        if (method == u"fake.throw")
            throw std::runtime_error("not a failure the user reads");
        throw std::invalid_argument("no such request");
    }

    // Joins the refresh of the playlist under way, or starts one that runs
    // until "fake.finishRefresh".
    QCoro::Task<QVariant> refresh(QString playlistId)
    {
        // Fails before a state is sent, so the caller has the failed call alone to go by.
        if (playlistId == u"broken")
            throw std::runtime_error("refresh broke");
        // Only the call that starts the refresh sends RefreshConnecting; one that joins finds the
        // entry and adds no state.
        if (!m_refreshes.contains(playlistId)) {
            m_refreshes.insert(playlistId, Promise<RefreshProgress>());
            m_hooks.onRefreshState(playlistId, RefreshConnecting{});
        }
        // Each caller waits on its own future from the shared promise, so one setValue() answers
        // them all, even though the map entry is gone by then.
        const SharedFuture<RefreshProgress> done = m_refreshes.value(playlistId).future();
        const RefreshProgress outcome = co_await done;
        co_return QVariant::fromValue(outcome);
    }

    QString m_dbPath;
    IptvBackendHooks m_hooks;
    std::shared_ptr<BackendTrace> m_trace;
    qint64 m_openedOn;
    QHash<QString, qint64> m_served;
    // The method name followed by its argument list, as one nested list: {"refresh", {"p",
    // false}}.
    QVariantList m_last;
    QList<Playlist> m_playlists;
    // Methods whose next request is to fail; a name leaves the set when it is used.
    QSet<QString> m_failNext;
    bool m_gated = false;
    Promise<void> m_gate;
    Promise<void> m_hang;
    // Refreshes under way by playlist id. An entry lives from the first "refresh" to
    // "fake.finishRefresh".
    QHash<QString, Promise<RefreshProgress>> m_refreshes;
};

class IptvEngine : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory captures a copy of the shared pointer and not the fixture, so the backend
        // shares ownership of the trace and can still write to it in its destructor.
        auto trace = m_trace;
        IptvBackendFactory factory = [trace](const QString &dbPath, IptvBackendHooks hooks) {
            return std::make_unique<ScriptedBackend>(dbPath, std::move(hooks), trace);
        };
        service = runTask(IptvEngineService::start(QStringLiteral("/data/iptv/iptv.db"), std::move(factory)));
    }

    // Some tests have closed the service already, so close() must bear a second call. A test that
    // resets the pointer skips this step.
    void TearDown() override
    {
        if (service)
            runTask(service->close());
    }

    QVariant call(const char *method, QVariantList args = {})
    {
        return runTask(service->transport().call(QString::fromLatin1(method), std::move(args)));
    }

    // How many requests of `method` the backend has taken once every reply
    // sent so far has been handled here, with the requests it caused.
    qint64 served(const QString &method)
    {
        // Replies come back in order, so each round trip lets what was sent earlier be handled
        // here first. The first may make a live query send a fetch, the second covers that fetch
        // and its reply, and the third reads the count. With fewer trips a fetch just being sent
        // could be missed.
        call("fake.count", {QString()});
        call("fake.count", {QString()});
        return call("fake.count", {method}).toLongLong();
    }

    std::shared_ptr<BackendTrace> m_trace = std::make_shared<BackendTrace>();
    std::unique_ptr<IptvEngineService> service;
};

TEST_F(IptvEngine, ServesRequestsOnItsOwnThreadWithCopiedValues)
{
    const QVariantList opened = call("fake.opened").toList();
    ASSERT_EQ(opened.size(), 3);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("/data/iptv/iptv.db"));
    EXPECT_EQ(opened[1], opened[2]) << "the backend opens on the thread that serves it";
    EXPECT_NE(opened[1].toLongLong(), threadId(QThread::currentThread()));

    // One value for each kind of content that has to survive the trip both ways, a null QVariant
    // among them. The number is 2^40 = 1099511627776, which would come back as 0 if it were cut to
    // 32 bits.
    const QVariantList sent{QVariant::fromValue(playlistsNamed({QStringLiteral("News")})),
                            QVariant::fromValue(RefreshProgress(RefreshGuide{12})),
                            QVariant::fromValue(QSet<ChannelKey>{{QStringLiteral("p"), QStringLiteral("c")}}),
                            QVariant(),
                            QVariant(qint64(1) << 40),
                            QStringList{QStringLiteral("a")}};
    EXPECT_EQ(call("fake.echo", sent).toList(), sent);

    // The service must be closed before the trace is read, since the backend writes it while being
    // destroyed. The pointer is then reset, so TearDown does nothing more.
    runTask(service->close());
    EXPECT_EQ(m_trace->destroyedOn.load(), opened[1].toLongLong()) << "the backend closes on its own thread";
    service.reset();
}

TEST_F(IptvEngine, FailedRequestsReachTheCallerAndTheWorkerGoesOn)
{
    struct Case
    {
        const char *method;
        QVariantList args;
        QString failure;
    };
    const QString generic = QStringLiteral("Something went wrong with Live TV");
    const Case cases[] = {
            {"fake.fail", {QStringLiteral("Enter the password")}, QStringLiteral("Enter the password")},
            {"fake.throw", {}, generic}, // a fault with no text for the user
            {"fake.throwNow", {}, generic}, // thrown before the backend handed out its task
            {"noSuchRequest", {}, generic},
    };
    // All four cases use the same service, so each one also shows that the worker survived the
    // failure before it.
    for (const Case &c : cases) {
        const std::exception_ptr error = failureOf(service->transport().call(QString::fromLatin1(c.method), c.args));
        ASSERT_TRUE(error) << c.method;
        EXPECT_EQ(errorTextOf(error), c.failure) << c.method;
    }
    // Exactly 1 means that the failed request was not sent again, and the answer itself shows that
    // requests are still served.
    EXPECT_EQ(served(QStringLiteral("fake.throw")), 1);
}

TEST_F(IptvEngine, ReadsEachReplyAsItsOperationsType)
{
    EXPECT_EQ(runTask(service->playlist(QStringLiteral("p1"))), Playlist{.id = QStringLiteral("p1")});
    // An invalid QVariant reads as "no such playlist", while a reply of another type, as in the
    // next check, is a failure and not an empty result.
    EXPECT_EQ(runTask(service->playlist(QStringLiteral("absent"))), std::nullopt);
    EXPECT_EQ(errorTextOf(failureOf(service->playlist(QStringLiteral("wrong")))),
              QStringLiteral("Something went wrong with Live TV"));
}

TEST_F(IptvEngine, SendsEachOperationsArgumentsByPosition)
{
    struct Case
    {
        const char *name;
        // A lambda that is a coroutine reads its captures through the closure object, which
        // therefore has to outlive the task. It does: the closures stay in the array while runTask
        // finishes each task.
        std::function<QCoro::Task<void>(IptvService &)> operation;
        QString method;
        QVariantList args;
    };
    const XtreamInput account{QStringLiteral("Panel"), QStringLiteral("http://panel.example"), QStringLiteral("u"),
                              QStringLiteral("pw")};
    const M3uInput playlist{QStringLiteral("Home"), QStringLiteral("http://example.com/list.m3u"), QString()};
    const ChannelKey key{QStringLiteral("p"), QStringLiteral("c")};
    const Case cases[] = {
            {"validate a new playlist",
             [&](IptvService &s) -> QCoro::Task<void> { co_await s.validate(account, std::nullopt); },
             QStringLiteral("validate"),
             {QVariant::fromValue(PlaylistInput(account)), QVariant()}},
            {"save an edit",
             [&](IptvService &s) -> QCoro::Task<void> { co_await s.save(playlist, QStringLiteral("p")); },
             QStringLiteral("save"),
             {QVariant::fromValue(PlaylistInput(playlist)), QStringLiteral("p")}},
            {"auto refresh",
             [](IptvService &s) { return s.setAutoRefresh(QStringLiteral("p"), AutoRefresh::h12); },
             QStringLiteral("setAutoRefresh"),
             {QStringLiteral("p"), QVariant::fromValue(AutoRefresh::h12)}},
            {"guide offset",
             [](IptvService &s) { return s.setEpgOffset(QStringLiteral("p"), -90); },
             QStringLiteral("setEpgOffset"),
             {QStringLiteral("p"), qint64(-90)}},
            {"programmes",
             [](IptvService &s) -> QCoro::Task<void> {
                 const QStringList channelIds{QStringLiteral("a"), QStringLiteral("b")};
                 co_await s.programmes(QStringLiteral("p"), channelIds, 1000, 2000);
             },
             QStringLiteral("programmes"),
             {QStringLiteral("p"), QStringList{QStringLiteral("a"), QStringLiteral("b")}, qint64(1000), qint64(2000)}},
            {"remove a preference",
             [](IptvService &s) { return s.setPreference(QStringLiteral("selected_source"), std::nullopt); },
             QStringLiteral("setPreference"),
             {QStringLiteral("selected_source"), QVariant()}},
            {"record a recent",
             [&](IptvService &s) { return s.recordRecent(key); },
             QStringLiteral("recordRecent"),
             {QVariant::fromValue(key)}},
    };
    for (const Case &c : cases) {
        runTask(c.operation(*service));
        // Must directly follow the operation, as another request in between, even served(), would
        // replace the recorded one. An absent optional is expected as an invalid QVariant in its
        // position, so the arguments after it would not shift.
        EXPECT_EQ(call("fake.lastRequest"), QVariant(QVariantList{c.method, QVariant(c.args)})) << c.name;
    }
}

// Resumes as the reply arrives and tells how many topic sets had arrived by then.
QCoro::Task<qsizetype> topicsSeenAtReply(IptvService &service, const QSignalSpy &topics)
{
    const ChannelKey key{QStringLiteral("p"), QStringLiteral("c")};
    co_await service.setFavorite(key, true);
    co_return topics.count();
}

TEST_F(IptvEngine, ChangeTopicsArriveBeforeTheReply)
{
    // The spy has to exist before the request is sent, since it records only what is emitted after
    // its construction.
    const QSignalSpy topics(&service->transport().events(), &IptvEngineEvents::topicsReceived);
    EXPECT_EQ(runTask(topicsSeenAtReply(*service, topics)), 1);
    EXPECT_EQ(topics.first().first().value<QSet<QString>>(), QSet<QString>{QStringLiteral("favorites")});
}

TEST_F(IptvEngine, TopicsDuringAFetchCauseOneMoreFetchAndAnEqualResultEmitsNothing)
{
    // The gate is shut before the query exists, so the query's first fetch is sure to wait at it.
    call("fake.gate");
    const auto query = service->playlists();
    const QSignalSpy changes(query.get(), &IptvLiveQueryBase::valueChanged);
    // Two matching topic sets while the first fetch waits at the gate.
    call("fake.setPlaylists", {QStringList{QStringLiteral("A")}});
    call("fake.setPlaylists", {QStringList{QStringLiteral("A"), QStringLiteral("B")}});
    call("fake.release");

    ASSERT_TRUE(spinUntil([&] { return query->ready(); }));
    // One fetch for the start and one for both topic sets together; a fetch per set would give 3.
    // served() also lets the second fetch finish, which the count of changes below relies on.
    EXPECT_EQ(served(QStringLiteral("playlists")), 2);
    // The first fetch already returned A and B, because the backend reads the list after the gate
    // opens. The second finds them again, so only the first emits.
    EXPECT_EQ(query->current(), playlistsNamed({QStringLiteral("A"), QStringLiteral("B")}));
    EXPECT_EQ(changes.count(), 1) << "the second fetch found the same list";
}

TEST_F(IptvEngine, LiveQueriesFetchAgainOnTheirTopicsOnly)
{
    using Make = std::function<std::unique_ptr<IptvLiveQueryBase>(IptvService &)>;
    struct Case
    {
        const char *method;
        Make make;
        // Posted together as one set, so two matching topics in a row still call for a single new
        // fetch.
        QStringList topics;
        bool fetchesAgain;
    };
    const QString p = QStringLiteral("p");
    const Make playlists = [](IptvService &s) { return s.playlists(); };
    const Make channels = [&](IptvService &s) { return s.channels(p, QStringLiteral("c")); };
    const Make categories = [&](IptvService &s) { return s.categories(p); };
    const Make epg = [&](IptvService &s) { return s.epgSources(p); };
    const Make favorites = [](IptvService &s) { return s.favorites(); };
    const Make favoriteKeys = [](IptvService &s) { return s.favoriteKeys(); };
    const Make recents = [](IptvService &s) { return s.recents(); };
    // The cases pin down the scope of each query: "channels" answers to the topics of its own
    // playlist "p" and not to "channels:q", whereas "favorites" answers to the channels of any
    // playlist, as "channels:q" shows. "favoriteKeys" ignores channel topics.
    const Case cases[] = {
            {"playlists", playlists, {QStringLiteral("playlists")}, true},
            {"playlists", playlists, {QStringLiteral("favorites"), QStringLiteral("guide:p")}, false},
            {"channels", channels, {QStringLiteral("guide:p"), QStringLiteral("channels:p")}, true},
            {"channels", channels, {QStringLiteral("channels:q"), QStringLiteral("epg:p")}, false},
            {"categories", categories, {QStringLiteral("channels:p")}, true},
            {"epgSources", epg, {QStringLiteral("epg:p")}, true},
            {"epgSources", epg, {QStringLiteral("epg:q"), QStringLiteral("playlists")}, false},
            {"favorites", favorites, {QStringLiteral("favorites")}, true},
            {"favorites", favorites, {QStringLiteral("channels:q")}, true},
            {"favorites", favorites, {QStringLiteral("recents")}, false},
            {"favoriteKeys", favoriteKeys, {QStringLiteral("favorites")}, true},
            {"favoriteKeys", favoriteKeys, {QStringLiteral("channels:p")}, false},
            {"recents", recents, {QStringLiteral("channels:p")}, true},
            {"recents", recents, {QStringLiteral("favorites")}, false},
    };
    for (const Case &c : cases) {
        const QString method = QString::fromLatin1(c.method);
        // The backend counts over the whole test and several cases share a method, so only the
        // difference means anything: 1 for the first fetch, 2 if the topics caused another.
        const qint64 before = served(method);
        const std::unique_ptr<IptvLiveQueryBase> query = c.make(*service);
        const QSignalSpy changes(query.get(), &IptvLiveQueryBase::valueChanged);
        ASSERT_TRUE(spinUntil([&] { return query->ready(); })) << c.method;
        call("fake.post", {c.topics});
        EXPECT_EQ(served(method) - before, c.fetchesAgain ? 2 : 1)
                << c.method << " " << c.topics.join(u' ').toStdString();
        EXPECT_EQ(changes.count(), 1) << c.method << ": the same result again emits nothing";
    }
}

TEST_F(IptvEngine, LiveQueryKeepsItsValueWhenAFetchFails)
{
    call("fake.setPlaylists", {QStringList{QStringLiteral("A")}});
    const auto query = service->playlists();
    ASSERT_TRUE(spinUntil([&] { return query->ready(); }));
    // Created after the first value has arrived, so the spy starts from zero and any signal it
    // sees comes from a later fetch.
    const QSignalSpy changes(query.get(), &IptvLiveQueryBase::valueChanged);

    call("fake.failNext", {QStringLiteral("playlists")});
    call("fake.post", {QStringList{QStringLiteral("playlists")}});
    // The second request shows that the fetch was really tried and failed; without it, the
    // unchanged value below would prove nothing.
    EXPECT_EQ(served(QStringLiteral("playlists")), 2);
    EXPECT_EQ(changes.count(), 0);
    EXPECT_EQ(query->current(), playlistsNamed({QStringLiteral("A")}));

    // A failed fetch must not end the subscription: the next matching topic fetches again and
    // delivers the new list.
    call("fake.setPlaylists", {QStringList{QStringLiteral("B")}});
    ASSERT_TRUE(spinUntil([&] { return changes.count() == 1; }));
    EXPECT_EQ(query->current(), playlistsNamed({QStringLiteral("B")}));
}

class RefreshStates
{
public:
    explicit RefreshStates(IptvRefreshStream &stream)
    {
        // m_context is the receiver, which ties the connection to the life of this object. The
        // stream may outlive the recorder without calling into it.
        QObject::connect(&stream, &IptvRefreshStream::progressed, &m_context,
                         [this](const RefreshProgress &progress) { states.push_back(progress); });
    }
    std::vector<RefreshProgress> states;

private:
    // Declared after states and so destroyed first: the connection is cut before the vector it
    // writes to goes away.
    QObject m_context;
};

// The parameter type turns an alternative such as RefreshChannels into the whole RefreshProgress,
// so the QVariant holds the type that engineValue<RefreshProgress> looks for.
QVariant stateArg(RefreshProgress progress)
{
    return QVariant::fromValue(progress);
}

TEST_F(IptvEngine, RefreshStreamJoinsTheRefreshUnderWay)
{
    const QString p = QStringLiteral("p");
    const auto first = service->refresh(p);
    // Connected before the test waits for anything, so the first state, RefreshConnecting, is
    // recorded too.
    const RefreshStates firstStates(*first);
    call("fake.state", {p, stateArg(RefreshChannels{10})});
    const auto joined = service->refresh(p, false);
    // Besides checking the arguments, this waits until the backend has taken the joining request.
    // The states sent below then surely come after the join.
    EXPECT_EQ(call("fake.lastRequest"), QVariant(QVariantList{QStringLiteral("refresh"), QVariantList{p, false}}));
    const RefreshStates joinedStates(*joined);
    const QSignalSpy joinedEnd(joined.get(), &IptvRefreshStream::finished);
    call("fake.state", {p, stateArg(RefreshChannels{20})});
    // A state of another playlist, which neither stream may pass on.
    call("fake.state", {QStringLiteral("other"), stateArg(RefreshGuide{1})});
    call("fake.finishRefresh", {p, stateArg(RefreshDone{20, 7})});

    ASSERT_TRUE(spinUntil([&] { return first->isFinished() && joined->isFinished(); }));
    const std::vector<RefreshProgress> all{RefreshConnecting{}, RefreshChannels{10}, RefreshChannels{20},
                                           RefreshDone{20, 7}};
    EXPECT_EQ(firstStates.states, all);
    // The joining stream starts with the next state: Connecting and Channels{10} had passed before
    // it existed, and the join does not replay them.
    const std::vector<RefreshProgress> fromJoining{RefreshChannels{20}, RefreshDone{20, 7}};
    EXPECT_EQ(joinedStates.states, fromJoining) << "the final state comes once, with the reply";
    EXPECT_EQ(joinedEnd.count(), 1);
}

TEST_F(IptvEngine, RefreshStreamWhoseCallFailsEndsFailed)
{
    const auto stream = service->refresh(QStringLiteral("broken"));
    const RefreshStates states(*stream);
    ASSERT_TRUE(spinUntil([&] { return stream->isFinished(); }));
    // The backend sent no state at all, so this one is made on the service side from the failed
    // call. Its text is that of a playlist load, not the general Live TV one.
    const std::vector<RefreshProgress> failed{
            RefreshFailed{QStringLiteral("Something went wrong loading this playlist")}};
    EXPECT_EQ(states.states, failed);
}

TEST_F(IptvEngine, RefreshProgressStartsFromTheCurrentStateAndEmitsChangesOnly)
{
    struct Case
    {
        const char *name;
        std::optional<RefreshProgress> last;
        // What a new watcher shows at once. Only a refresh that is still running counts; one that
        // is done or failed reads as none, like a playlist never refreshed.
        std::optional<RefreshProgress> first;
    };
    const Case cases[] = {
            {"never refreshed", std::nullopt, std::nullopt},
            {"running", RefreshChannels{5}, RefreshChannels{5}},
            {"done", RefreshDone{5, 9}, std::nullopt},
            {"failed", RefreshFailed{QStringLiteral("Server returned HTTP 500")}, std::nullopt},
    };
    int n = 0;
    for (const Case &c : cases) {
        // A playlist id of its own for each case, "p1" to "p4", so no case sees the state left by
        // another.
        const QString id = QStringLiteral("p%1").arg(++n);
        if (c.last)
            call("fake.state", {id, stateArg(*c.last)});
        const auto watch = service->refreshProgress(id);
        EXPECT_EQ(watch->progress(), c.first) << c.name;
    }

    const QString id = QStringLiteral("watched");
    const auto watch = service->refreshProgress(id);
    std::vector<std::optional<RefreshProgress>> seen;
    QObject::connect(watch.get(), &IptvRefreshProgressStream::progressChanged, watch.get(),
                     [&] { seen.push_back(watch->progress()); });
    for (const RefreshProgress &state :
         std::vector<RefreshProgress>{RefreshConnecting{}, RefreshConnecting{}, RefreshGuide{3}, RefreshDone{1, 3}})
        call("fake.state", {id, stateArg(state)});
    // Four states give three changes: the repeated Connecting is dropped, and Done turns the
    // progress back to none.
    const std::vector<std::optional<RefreshProgress>> changes{RefreshConnecting{}, RefreshGuide{3}, std::nullopt};
    EXPECT_EQ(seen, changes);

    const QSignalSpy ended(watch.get(), &IptvRefreshProgressStream::finished);
    runTask(service->close());
    EXPECT_EQ(ended.count(), 1);
}

TEST_F(IptvEngine, CloseFailsThePendingCallsWithLiveTvStopped)
{
    // A QCoro task starts running when it is created, so both calls are sent here, in this order,
    // although they are awaited only after the close.
    QCoro::Task<QVariant> pending = service->transport().call(QStringLiteral("fake.hang"));
    QCoro::Task<QVariant> answered = service->transport().call(QStringLiteral("fake.count"), {QString()});
    const auto query = service->playlists();

    runTask(service->close());

    EXPECT_EQ(errorTextOf(failureOf(std::move(pending))), QStringLiteral("Live TV stopped"));
    // The result was stored in the task before the close, so closing does not take it away.
    EXPECT_EQ(runTask(std::move(answered)), QVariant(qint64(0))) << "its reply came before the one to close";
    EXPECT_TRUE(query->isClosed());
    // A call made after the close fails with the same text as one that was cut off by it.
    EXPECT_EQ(errorTextOf(failureOf(service->transport().call(QStringLiteral("playlists")))),
              QStringLiteral("Live TV stopped"));
    test::drainEvents(); // the hung request's own late reply finds no call
}

TEST_F(IptvEngine, ReplyWithoutItsCallIsDropped)
{
    // Ids count from 0: the gate is call 0, the gated fetch call 1.
    call("fake.gate");
    QCoro::Task<QVariant> fetch = service->transport().call(QStringLiteral("playlists"));
    // Call 0 has had its reply, and 99 was never given out. Neither reply may disturb the fetch
    // still waiting as call 1, even though the second carries both a value and a failure.
    service->transport().receive(EngineReply{0, QVariant(QStringLiteral("again")), std::nullopt});
    service->transport().receive(
            EngineReply{99, QVariant(QStringLiteral("unknown")), IptvFailure(QStringLiteral("x"))});
    call("fake.release");
    // The empty list is the backend's own answer, so the fetch was completed by its own reply and
    // not by one of the strays.
    EXPECT_EQ(runTask(std::move(fetch)), QVariant::fromValue(QList<Playlist>()));
}

TEST(IptvEngineStart, FailsWithTheWorkersErrorWhenTheBackendDoesNotOpen)
{
    struct Case
    {
        const char *name;
        // Runs while the service starts, in place of a working backend, and either throws or
        // returns null.
        IptvBackendFactory factory;
        QString failure;
    };
    // Expected where the error has no text meant for the user: an unclassified exception, or no
    // backend at all. An IptvFailure keeps its message, and a storage error gets the text of its
    // problem.
    const QString generic = QStringLiteral("Something went wrong with Live TV");
    const Case cases[] = {
            {"a failure",
             [](const QString &, IptvBackendHooks) -> std::unique_ptr<IptvRequestDispatcher> {
                 throw IptvFailure(QStringLiteral("Couldn't open the Live TV database"));
             },
             QStringLiteral("Couldn't open the Live TV database")},
            {"a classified fault",
             [](const QString &, IptvBackendHooks) -> std::unique_ptr<IptvRequestDispatcher> {
                 throw IptvStorageError(IptvStorageProblem::full);
             },
             QStringLiteral("Not enough storage space on this device")},
            {"any other fault",
             [](const QString &, IptvBackendHooks) -> std::unique_ptr<IptvRequestDispatcher> {
                 throw std::runtime_error("disk on fire");
             },
             generic},
            {"no backend",
             [](const QString &, IptvBackendHooks) -> std::unique_ptr<IptvRequestDispatcher> { return nullptr; },
             generic},
    };
    for (const Case &c : cases)
        EXPECT_EQ(errorTextOf(failureOf(IptvEngineService::start(QStringLiteral("/data/iptv/iptv.db"), c.factory))),
                  c.failure)
                << c.name;
}

} // namespace
} // namespace zorvan
