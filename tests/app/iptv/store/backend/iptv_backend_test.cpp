#include "app/iptv/store/backend/iptv_backend.h"

#include "app/iptv/core/xtream/xtream.h"
#include "app/iptv/store/database/iptv_db.h"
#include "app/iptv/store/engine/engine_values.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/iptv/store/memory_secret_store.h"
#include "tests/support/coro.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/gzip_bytes.h"

#include <QMap>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zorvan {
namespace {

using test::FakeHttpServer;
using test::RecordedRequest;
using test::runTask;
using test::ScriptedResponse;

using test::MemorySecretStore;
using test::SecretValues;

const QString kM3uBody = QStringLiteral("#EXTM3U\n#EXTINF:-1,A\nhttp://x/a\n");

class IptvBackendTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        open();
    }
    // The playlists' secrets ("u", "p") go to the process-wide log redaction
    // as they are read; the tests after this one must not see them redacted.
    void TearDown() override { LogRedactionManager::clearTrackedValues(); }

    void open()
    {
        backend.reset();
        IptvBackendHooks hooks;
        hooks.onTopics = [this](const QSet<QString> &t) { topics.append(t); };
        hooks.onRefreshState = [this](const QString &id, const RefreshProgress &p) { states.append({id, p}); };
        backend = IptvBackend::open(dir.filePath(QStringLiteral("iptv.db")), hooks,
                                    std::make_unique<MemorySecretStore>(secrets), [this] { return clock.nowMs(); });
    }

    IptvDb &db() { return backend->database(); }

    QVariant call(const QString &method, const QVariantList &args = {})
    {
        return runTask(backend->dispatch(method, args));
    }

    // The text of the IptvFailure a request fails with, or "" when it does not.
    QString failureOf(const QString &method, const QVariantList &args = {})
    {
        try {
            call(method, args);
        } catch (const IptvFailure &failure) {
            return failure.message();
        }
        return {};
    }

    // The IptvFailure a request answers as its value, or "" for none.
    QString answeredFailure(const QString &method, const QVariantList &args)
    {
        const QVariant answer = call(method, args);
        if (!answer.isValid())
            return {};
        const IptvFailure *failure = engineValue<IptvFailure>(answer);
        EXPECT_TRUE(failure);
        return failure ? failure->message() : QStringLiteral("(another value)");
    }

    QString save(const PlaylistInput &input, const std::optional<QString> &id = std::nullopt)
    {
        return call(QStringLiteral("save"), {QVariant::fromValue(input), id ? QVariant(*id) : QVariant()}).toString();
    }

    QString serverUrl(const QString &path) const { return server.url(path).toString(); }

    Playlist playlist(const QString &id) { return call(QStringLiteral("playlist"), {id}).value<Playlist>(); }

    QList<EpgSource> sources(const QString &id)
    {
        return call(QStringLiteral("epgSources"), {id}).value<QList<EpgSource>>();
    }

    QStringList sourceUrls(const QString &id)
    {
        QStringList urls;
        for (const EpgSource &source : sources(id))
            urls.append(source.url);
        return urls;
    }

    std::optional<QString> secretOf(const QString &id) const
    {
        const QString key = QStringLiteral("iptv_secret_") + id;
        return secrets.values.contains(key) ? std::optional<QString>(secrets.values.value(key)) : std::nullopt;
    }

    // Commits one channel generation holding `channels` (id, stream address),
    // with the stream headers of `headers` by id.
    void commitChannels(const QString &playlistId, const QList<std::pair<QString, std::optional<QString>>> &channels,
                        qint64 refreshedAt, const QHash<QString, StreamHeaders> &headers = {})
    {
        const qint64 generation = db().playlist(playlistId)->channelGeneration + 1;
        BulkInserter inserter = db().bulkInserter();
        qint64 index = 0;
        db().transaction([&] {
            for (const auto &[id, address] : channels) {
                ChannelRow row;
                row.playlistId = playlistId;
                row.id = id;
                row.name = id;
                row.number = ++index;
                row.categoryId = QStringLiteral("g:A");
                row.streamUrl = address;
                row.headers = headers.value(id);
                row.sortIndex = index;
                inserter.channel(row, generation);
            }
        });
        inserter.close();
        db().commitChannels(playlistId, 1, channels.size(), generation, refreshedAt);
    }

    void serveAccount(const QByteArray &json, int status = 200)
    {
        server.on("GET", QStringLiteral("/player_api.php"), ScriptedResponse::json(json, status));
    }

    QTemporaryDir dir;
    FakeHttpServer server;
    ManualClock clock{1'700'000'000'000};
    SecretValues secrets;
    QList<QSet<QString>> topics;
    QList<std::pair<QString, RefreshProgress>> states;
    std::unique_ptr<IptvBackend> backend;
};

// --- saving -----------------------------------------------------------------

TEST_F(IptvBackendTest, SavesNewPlaylistsWithTheirDisplayHostsAndSecrets)
{
    struct Case
    {
        const char *label;
        PlaylistInput input;
        QString name;
        QString host;
        QString secret;
        PlaylistKind kind;
    };
    const Case cases[] = {
            {"m3u with a host", M3uInput{QStringLiteral(" Mine "), QStringLiteral(" http://Example.com/get.php "), {}},
             QStringLiteral("Mine"), QStringLiteral("example.com"), QStringLiteral("http://Example.com/get.php"),
             PlaylistKind::m3u},
            {"m3u without an http host", M3uInput{QStringLiteral("  "), QStringLiteral("rtsp://cam/list"), {}},
             QStringLiteral("Playlist"), QStringLiteral("Playlist"), QStringLiteral("rtsp://cam/list"),
             PlaylistKind::m3u},
            {"xtream without a name",
             XtreamInput{{},
                         QStringLiteral("Panel.example:8080/get.php?x=1"),
                         QStringLiteral(" u "),
                         QStringLiteral(" p w ")},
             QStringLiteral("panel.example"), QStringLiteral("panel.example"), QStringLiteral(" p w "),
             PlaylistKind::xtream},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        topics.clear();
        const QString id = save(c.input);
        ASSERT_EQ(id.size(), 36);
        const Playlist saved = playlist(id);
        EXPECT_EQ(saved.name, c.name);
        EXPECT_EQ(saved.host, c.host);
        EXPECT_EQ(saved.kind, c.kind);
        EXPECT_EQ(saved.autoRefresh, AutoRefresh::h6);
        EXPECT_EQ(secretOf(id), c.secret);
        EXPECT_EQ(topics, (QList<QSet<QString>>{{QStringLiteral("playlists"), QStringLiteral("epg:") + id}}));
    }
    const std::optional<PlaylistRow> xtream = db().playlist(db().playlists().last().id);
    EXPECT_EQ(xtream->xtreamBase, QStringLiteral("http://panel.example:8080"));
    EXPECT_EQ(xtream->xtreamUser, QStringLiteral("u"));
    EXPECT_EQ(db().playlists().last().sortOrder, 2);
}

TEST_F(IptvBackendTest, EditsKeepOrRefuseABlankSecretByKind)
{
    const QString m3u = save(M3uInput{QStringLiteral("M"), QStringLiteral("http://m.example/list.m3u"), {}});
    const QString xtream = save(XtreamInput{QStringLiteral("X"), QStringLiteral("http://x.example"),
                                            QStringLiteral("u"), QStringLiteral("secret")});
    struct Case
    {
        const char *label;
        QString id;
        PlaylistInput input;
        QString failure;
        QString secret;
        QString host;
    };
    const Case cases[] = {
            {"same kind, blank password keeps it",
             xtream,
             XtreamInput{QStringLiteral("X2"), QStringLiteral("http://x.example"), QStringLiteral("u"), {}},
             {},
             QStringLiteral("secret"),
             QStringLiteral("x.example")},
            {"same kind, blank address keeps it and the host",
             m3u,
             M3uInput{QStringLiteral("M2"), QStringLiteral(" "), {}},
             {},
             QStringLiteral("http://m.example/list.m3u"),
             QStringLiteral("m.example")},
            {"m3u to xtream without a password", m3u,
             XtreamInput{QStringLiteral("M"), QStringLiteral("http://x.example"), QStringLiteral("u"), {}},
             QStringLiteral("Enter the password"), QStringLiteral("http://m.example/list.m3u"),
             QStringLiteral("m.example")},
            {"xtream to m3u without an address", xtream, M3uInput{QStringLiteral("X"), {}, {}},
             QStringLiteral("Enter the playlist address"), QStringLiteral("secret"), QStringLiteral("x.example")},
            {"a deleted playlist",
             QStringLiteral("00000000-0000-4000-8000-000000000000"),
             M3uInput{QStringLiteral("M"), QStringLiteral("http://m.example"), {}},
             QStringLiteral("This playlist was deleted"),
             {},
             {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(failureOf(QStringLiteral("save"), {QVariant::fromValue(c.input), c.id}), c.failure);
        EXPECT_EQ(secretOf(c.id).value_or(QString()), c.secret);
        if (!c.host.isEmpty()) {
            EXPECT_EQ(playlist(c.id).host, c.host);
        }
    }
    EXPECT_EQ(playlist(xtream).name, QStringLiteral("X2"));
    EXPECT_EQ(playlist(m3u).name, QStringLiteral("M2"));
    EXPECT_EQ(db().playlists().size(), 2);
}

TEST_F(IptvBackendTest, ChangingTheKindDropsOnlyTheProviderGuides)
{
    const QString id = save(M3uInput{QStringLiteral("M"), QStringLiteral("http://m.example/list.m3u"),
                                     QStringLiteral("http://guide.example/a.xml")});
    db().insertEpgSource(QStringLiteral("p0"), true, id, 0, QStringLiteral("m3u:epg:0"));
    save(XtreamInput{QStringLiteral("M"), QStringLiteral("http://x.example"), QStringLiteral("u"),
                     QStringLiteral("pw")},
         id);
    EXPECT_EQ(sourceUrls(id), QStringList{QStringLiteral("http://guide.example/a.xml")});
    EXPECT_EQ(playlist(id).kind, PlaylistKind::xtream);
    EXPECT_EQ(secretOf(id), QStringLiteral("pw"));
}

TEST_F(IptvBackendTest, TheGuideAddressOfTheFormReplacesTheFirstUserGuide)
{
    const QString id = save(M3uInput{QStringLiteral("M"), QStringLiteral("http://m.example"),
                                     QStringLiteral("http://g.example/1.xml")});
    ASSERT_FALSE(call(QStringLiteral("addEpgSource"), {id, QStringLiteral("http://g.example/2.xml")}).isValid());
    db().insertEpgSource(QStringLiteral("p0"), true, id, 0, QStringLiteral("http://g.example/3.xml"));
    struct Case
    {
        const char *label;
        QString epgUrl;
        QStringList urls;
    };
    const Case cases[] = {
            {"replaces the first in place",
             QStringLiteral(" http://g.example/new.xml "),
             {QStringLiteral("http://g.example/3.xml"), QStringLiteral("http://g.example/new.xml"),
              QStringLiteral("http://g.example/2.xml")}},
            {"the same again changes nothing",
             QStringLiteral("http://g.example/new.xml"),
             {QStringLiteral("http://g.example/3.xml"), QStringLiteral("http://g.example/new.xml"),
              QStringLiteral("http://g.example/2.xml")}},
            {"an invalid one is ignored",
             QStringLiteral("ftp://g.example/x.xml"),
             {QStringLiteral("http://g.example/3.xml"), QStringLiteral("http://g.example/new.xml"),
              QStringLiteral("http://g.example/2.xml")}},
            {"empty keeps them",
             QString(),
             {QStringLiteral("http://g.example/3.xml"), QStringLiteral("http://g.example/new.xml"),
              QStringLiteral("http://g.example/2.xml")}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        save(M3uInput{QStringLiteral("M"), {}, c.epgUrl}, id);
        EXPECT_EQ(sourceUrls(id), c.urls);
    }
    EXPECT_EQ(secretOf(id), QStringLiteral("http://m.example"));
}

TEST_F(IptvBackendTest, ANewPlaylistWhoseSecretCannotBeKeptIsGoneAgain)
{
    const QString kept = save(M3uInput{QStringLiteral("M"), QStringLiteral("http://m.example"), {}});
    secrets.failWrites = true;
    const std::exception_ptr failure =
            test::failureOf(backend->dispatch(QStringLiteral("save"),
                                              {QVariant::fromValue(PlaylistInput(M3uInput{
                                                      QStringLiteral("N"), QStringLiteral("http://n.example"), {}}))}));
    ASSERT_TRUE(failure);
    EXPECT_THROW(std::rethrow_exception(failure), StateError);
    EXPECT_EQ(db().playlists().size(), 1);
    // An edit keeps its row: only the new secret was not taken.
    const PlaylistInput edit = M3uInput{QStringLiteral("M2"), QStringLiteral("http://o.example"), {}};
    EXPECT_TRUE(test::failureOf(backend->dispatch(QStringLiteral("save"), {QVariant::fromValue(edit), kept})));
    EXPECT_EQ(playlist(kept).name, QStringLiteral("M2"));
    EXPECT_EQ(secretOf(kept), QStringLiteral("http://m.example"));
}

// --- small requests -----------------------------------------------------------

TEST_F(IptvBackendTest, GuideOffsetsAreClamped)
{
    const QString id = save(M3uInput{QStringLiteral("M"), QStringLiteral("http://m.example"), {}});
    const std::pair<qint64, int> cases[] = {{900, 720}, {-1000, -720}, {90, 90}, {720, 720}};
    for (const auto &[minutes, stored] : cases) {
        call(QStringLiteral("setEpgOffset"), {id, minutes});
        EXPECT_EQ(playlist(id).epgOffsetMinutes, stored) << minutes;
    }
}

TEST_F(IptvBackendTest, GuideSourceRequestsPostOnlyWhatTheyChanged)
{
    const QString id = save(M3uInput{QStringLiteral("M"), QStringLiteral("http://m.example"), {}});
    db().insertEpgSource(QStringLiteral("p0"), true, id, 0, QStringLiteral("http://g.example/p.xml"));
    struct Case
    {
        const char *label;
        QString method;
        QVariantList args;
        QString answer; // an answered failure
        bool posted;
    };
    const Case cases[] = {
            {"blank address",
             QStringLiteral("addEpgSource"),
             {id, QStringLiteral("   ")},
             QStringLiteral("Enter a guide address"),
             false},
            {"other scheme",
             QStringLiteral("addEpgSource"),
             {id, QStringLiteral("file:///g.xml")},
             QStringLiteral("Guide addresses must start with http:// or https://"),
             false},
            {"no host",
             QStringLiteral("addEpgSource"),
             {id, QStringLiteral("http:///g.xml")},
             QStringLiteral("That guide address isn't valid"),
             false},
            {"a provider's address is added",
             QStringLiteral("addEpgSource"),
             {id, QStringLiteral("http://g.example/p.xml")},
             {},
             true},
            {"twice as a user guide",
             QStringLiteral("addEpgSource"),
             {id, QStringLiteral(" http://g.example/p.xml")},
             QStringLiteral("This guide is already added"),
             false},
            {"removing a provider source", QStringLiteral("removeEpgSource"), {QStringLiteral("p0")}, {}, false},
            {"removing a missing source", QStringLiteral("removeEpgSource"), {QStringLiteral("nope")}, {}, false},
            {"disabling a provider source",
             QStringLiteral("setEpgSourceEnabled"),
             {QStringLiteral("p0"), false},
             {},
             true},
            {"disabling a missing source",
             QStringLiteral("setEpgSourceEnabled"),
             {QStringLiteral("nope"), false},
             {},
             false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        topics.clear();
        EXPECT_EQ(answeredFailure(c.method, c.args), c.answer);
        EXPECT_EQ(topics, c.posted ? QList<QSet<QString>>{{QStringLiteral("epg:") + id}} : QList<QSet<QString>>{});
    }
    const QList<EpgSource> all = sources(id);
    ASSERT_EQ(all.size(), 2);
    EXPECT_TRUE(all[0].isProvider);
    EXPECT_FALSE(all[0].enabled);
    EXPECT_FALSE(all[1].isProvider);

    const QString userSource = all[1].id;
    topics.clear();
    call(QStringLiteral("removeEpgSource"), {userSource});
    EXPECT_EQ(sources(id).size(), 1);
    EXPECT_EQ(topics, (QList<QSet<QString>>{{QStringLiteral("epg:") + id}}));
}

TEST_F(IptvBackendTest, RequestsOfUnknownNamesOrWrongArgumentsFailWithoutAText)
{
    const std::pair<const char *, QVariantList> cases[] = {
            {"nope", {}},
            {"playlist", {}},
            {"playlist", {42}},
            {"setEpgOffset", {QStringLiteral("id"), QStringLiteral("90")}},
            {"refresh", {QStringLiteral("id")}},
            {"setFavorite", {QStringLiteral("id"), true}},
            {"save", {QStringLiteral("not an input")}},
    };
    for (const auto &[method, args] : cases) {
        const std::exception_ptr failure = test::failureOf(backend->dispatch(QString::fromLatin1(method), args));
        ASSERT_TRUE(failure) << method;
        EXPECT_THROW(std::rethrow_exception(failure), ArgumentError) << method;
    }
}

TEST_F(IptvBackendTest, ProgrammesComeOncePerChannelAskedFor)
{
    const QString id = save(M3uInput{QStringLiteral("M"), QStringLiteral("http://m.example"), {}});
    const QList<Programme> stored = {
            {id, QStringLiteral("a"), 100, 200, QStringLiteral("A1")},
            {id, QStringLiteral("b"), 150, 250, QStringLiteral("B1")},
            {id, QStringLiteral("c"), 100, 200, QStringLiteral("C1")},
            {id, QStringLiteral("a"), 900, 990, QStringLiteral("late")},
    };
    {
        BulkInserter inserter = db().bulkInserter();
        db().transaction([&] {
            for (const Programme &programme : stored)
                inserter.programme(programme, 1);
        });
    }
    db().commitEpg(id, 1, clock.nowMs());
    const QVariant answer = call(
            QStringLiteral("programmes"),
            {id, QStringList{QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("b")}, qint64(0), qint64(500)});
    EXPECT_EQ(answer.value<QList<Programme>>(), (QList<Programme>{stored[0], stored[1]}));
}

// --- validating ---------------------------------------------------------------

TEST_F(IptvBackendTest, ValidatesM3uAddressesByTheirFirstBytes)
{
    QByteArray playlist("#eXtM3u\n");
    for (int i = 0; i < 20000; ++i)
        playlist += "#EXTINF:-1,A\nhttp://x/a\n";
    const QByteArray gzipped = test::gzipBytes(playlist);
    server.on("GET", QStringLiteral("/broken.gz"), ScriptedResponse::text(QByteArray("\x1f\x8b#EXTM3U-not-gzip")));
    server.on("GET", QStringLiteral("/gz.m3u"),
              ScriptedResponse::text(gzipped).header("Content-Type", "application/octet-stream"));
    server.on("GET", QStringLiteral("/lower.m3u"), ScriptedResponse::text("#extinf:-1,A\nhttp://x/a\n"));
    server.on("GET", QStringLiteral("/page.html"), ScriptedResponse::text("<html>#EXT</html>"));
    server.on("GET", QStringLiteral("/late.m3u"), ScriptedResponse::text(QByteArray(5000, ' ') + "#EXTM3U\n"));
    server.on("GET", QStringLiteral("/gone.m3u"), ScriptedResponse::withStatus(404));
    struct Case
    {
        const char *label;
        QString url;
        QString epgUrl;
        QString failure;
    };
    const Case cases[] = {
            {"gzip", serverUrl(QStringLiteral("/gz.m3u")), {}, {}},
            {"gzip signature, then plain text", serverUrl(QStringLiteral("/broken.gz")), {}, {}},
            {"lower case marker", QStringLiteral(" ") + serverUrl(QStringLiteral("/lower.m3u")), {}, {}},
            {"no marker",
             serverUrl(QStringLiteral("/page.html")),
             {},
             QStringLiteral("That address doesn't return an M3U playlist")},
            {"marker past the first 4096 bytes",
             serverUrl(QStringLiteral("/late.m3u")),
             {},
             QStringLiteral("That address doesn't return an M3U playlist")},
            {"404", serverUrl(QStringLiteral("/gone.m3u")), {}, QStringLiteral("Not found on the server (HTTP 404)")},
            {"not http", QStringLiteral("file:///etc/passwd"), {}, QStringLiteral("That address isn't valid")},
            {"bad guide address", serverUrl(QStringLiteral("/gz.m3u")), QStringLiteral("g.example/x.xml"),
             QStringLiteral("Guide addresses must start with http:// or https://")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const PlaylistInput input = M3uInput{QStringLiteral("M"), c.url, c.epgUrl};
        EXPECT_EQ(answeredFailure(QStringLiteral("validate"), {QVariant::fromValue(input)}), c.failure);
    }
    EXPECT_TRUE(db().playlists().isEmpty());
}

TEST_F(IptvBackendTest, ValidatesXtreamAccountsAndAnswersTheirStatus)
{
    struct Case
    {
        const char *label;
        QByteArray answer;
        int status;
        QString failure;
    };
    const Case cases[] = {
            {"active", R"({"user_info":{"auth":1,"status":"Active"}})", 200, {}},
            {"expired", R"({"user_info":{"auth":1,"status":"Expired","exp_date":"1700000000"}})", 200,
             QStringLiteral("This account is expired")},
            {"not json", "<html>nope</html>", 200, QStringLiteral("Unexpected response from the server")},
            {"no user info", R"({"server_info":{}})", 200, QStringLiteral("Wrong username or password")},
            {"refused", "{}", 401, QStringLiteral("The server refused the login (HTTP 401)")},
    };
    const PlaylistInput input = XtreamInput{QStringLiteral("X"), serverUrl(QStringLiteral("/get.php")),
                                            QStringLiteral(" u s "), QStringLiteral("p&w")};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        serveAccount(c.answer, c.status);
        server.clearRequests();
        EXPECT_EQ(answeredFailure(QStringLiteral("validate"), {QVariant::fromValue(input)}), c.failure);
        ASSERT_EQ(server.requests().size(), 1);
        EXPECT_EQ(server.requests().first().target, QByteArray("/player_api.php?username=u%20s&password=p%26w"));
    }
    EXPECT_EQ(answeredFailure(QStringLiteral("validate"),
                              {QVariant::fromValue(PlaylistInput(XtreamInput{{}, QStringLiteral("  "), {}, {}}))}),
              QStringLiteral("Enter a server address"));
}

TEST_F(IptvBackendTest, ValidatingAnEditUsesTheStoredSecret)
{
    serveAccount(R"({"user_info":{"auth":"1","status":"active"}})");
    const QString id = save(XtreamInput{QStringLiteral("X"), server.baseUrl().toString(), QStringLiteral("u"),
                                        QStringLiteral("stored")});
    const PlaylistInput blank = XtreamInput{QStringLiteral("X"), server.baseUrl().toString(), QStringLiteral("u"), {}};
    EXPECT_EQ(answeredFailure(QStringLiteral("validate"), {QVariant::fromValue(blank), id}), QString());
    EXPECT_EQ(server.requests().last().query.queryItemValue(QStringLiteral("password")), QStringLiteral("stored"));
    const PlaylistInput otherKind = M3uInput{QStringLiteral("X"), {}, {}};
    EXPECT_EQ(answeredFailure(QStringLiteral("validate"), {QVariant::fromValue(otherKind), id}),
              QStringLiteral("Enter the playlist address"));
}

TEST_F(IptvBackendTest, TheAccountIsAnsweredWhateverItsStatus)
{
    serveAccount(R"({"user_info":{"auth":1,"status":"Expired","exp_date":"1700000000","max_connections":"2"}})");
    const QString id = save(
            XtreamInput{QStringLiteral("X"), server.baseUrl().toString(), QStringLiteral("u"), QStringLiteral("p")});
    const XtreamAccount account = call(QStringLiteral("xtreamAccount"), {id}).value<XtreamAccount>();
    EXPECT_EQ(account.status, QStringLiteral("Expired"));
    EXPECT_EQ(account.expiresAtMs, 1'700'000'000'000);
    EXPECT_EQ(account.maxConnections, 2);

    serveAccount(R"({"user_info":{"auth":0}})");
    EXPECT_EQ(failureOf(QStringLiteral("xtreamAccount"), {id}), QStringLiteral("Wrong username or password"));
    serveAccount("{}", 500);
    EXPECT_EQ(failureOf(QStringLiteral("xtreamAccount"), {id}), QStringLiteral("Server returned HTTP 500"));
    EXPECT_EQ(failureOf(QStringLiteral("xtreamAccount"), {QStringLiteral("missing")}),
              QStringLiteral("Playlist not found"));
    const QString m3u = save(M3uInput{QStringLiteral("M"), QStringLiteral("http://m.example"), {}});
    EXPECT_EQ(failureOf(QStringLiteral("xtreamAccount"), {m3u}),
              QStringLiteral("Server address is missing \u2014 edit the playlist"));
    secrets.values.remove(QStringLiteral("iptv_secret_") + id);
    EXPECT_EQ(failureOf(QStringLiteral("xtreamAccount"), {id}),
              QStringLiteral("Password is missing \u2014 edit the playlist"));
}

// --- playback addresses ---------------------------------------------------------

TEST_F(IptvBackendTest, StreamAddressesAreCheckedBeforeTheyLeave)
{
    const QString m3u = save(M3uInput{QStringLiteral("M"), QStringLiteral("http://m.example"), {}});
    const StreamHeaders sent{.userAgent = QStringLiteral("Mozilla/5.0"),
                             .referrer = QStringLiteral("https://site.example/"),
                             .origin = std::nullopt};
    commitChannels(m3u,
                   {{QStringLiteral("cam"), QStringLiteral("rtsp://cam.example/1")},
                    {QStringLiteral("file"), QStringLiteral("file:///etc/passwd")},
                    {QStringLiteral("none"), std::nullopt},
                    {QStringLiteral("site"), QStringLiteral("https://cdn.example/a.m3u8")}},
                   clock.nowMs(), {{QStringLiteral("site"), sent}});
    const QString xtream = save(XtreamInput{QStringLiteral("X"), QStringLiteral("http://x.example:8080/"),
                                            QStringLiteral("u"), QStringLiteral("p")});
    commitChannels(xtream, {{QStringLiteral("123"), std::nullopt}}, clock.nowMs());
    struct Case
    {
        const char *label;
        QString playlistId;
        QString channelId;
        QString address;
        QString failure;
        StreamHeaders headers;
    };
    const Case cases[] = {
            {"rtsp", m3u, QStringLiteral("cam"), QStringLiteral("rtsp://cam.example/1"), {}},
            {"headers from the playlist",
             m3u,
             QStringLiteral("site"),
             QStringLiteral("https://cdn.example/a.m3u8"),
             {},
             sent},
            {"file", m3u, QStringLiteral("file"), {}, QStringLiteral("This channel's address isn't supported")},
            {"m3u channel without an address",
             m3u,
             QStringLiteral("none"),
             {},
             QStringLiteral("Server address is missing \u2014 edit the playlist")},
            {"xtream", xtream, QStringLiteral("123"), QStringLiteral("http://x.example:8080/live/u/p/123.ts"), {}},
            {"no channel",
             xtream,
             QStringLiteral("9"),
             {},
             QStringLiteral("This channel is no longer in the playlist")},
            {"no playlist",
             QStringLiteral("gone"),
             QStringLiteral("123"),
             {},
             QStringLiteral("This playlist was deleted")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        if (c.failure.isEmpty()) {
            const QVariant answer = call(QStringLiteral("streamUrl"), {c.playlistId, c.channelId});
            ASSERT_EQ(answer.metaType(), QMetaType::fromType<ChannelStream>());
            EXPECT_EQ(answer.value<ChannelStream>(), (ChannelStream{c.address, c.headers}));
        } else {
            EXPECT_EQ(failureOf(QStringLiteral("streamUrl"), {c.playlistId, c.channelId}), c.failure);
        }
    }
    secrets.values.remove(QStringLiteral("iptv_secret_") + xtream);
    EXPECT_EQ(failureOf(QStringLiteral("streamUrl"), {xtream, QStringLiteral("123")}),
              QStringLiteral("Password is missing \u2014 edit the playlist"));
}

// --- deleting and opening -------------------------------------------------------

TEST_F(IptvBackendTest, DeletingRemovesTheRowsTheSecretsAndTheSelection)
{
    const QString chosen = save(M3uInput{QStringLiteral("A"), QStringLiteral("http://a.example"), {}});
    const QString other = save(M3uInput{QStringLiteral("B"), QStringLiteral("http://b.example"), {}});
    secrets.values.insert(QStringLiteral("iptv_epg_") + chosen, QStringLiteral("http://g.example/x.xml"));
    struct Case
    {
        const char *label;
        QString selected;
        QString deleted;
        std::optional<QString> after;
    };
    const Case cases[] = {
            {"another playlist selected", other, chosen, other},
            {"the deleted one selected", other, other, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        call(QStringLiteral("setPreference"), {QStringLiteral("selected_source"), c.selected});
        topics.clear();
        call(QStringLiteral("delete"), {c.deleted});
        EXPECT_FALSE(call(QStringLiteral("playlist"), {c.deleted}).isValid());
        EXPECT_FALSE(secretOf(c.deleted));
        EXPECT_FALSE(secrets.values.contains(QStringLiteral("iptv_epg_") + c.deleted));
        const QVariant selected = call(QStringLiteral("preference"), {QStringLiteral("selected_source")});
        EXPECT_EQ(selected.isValid() ? std::optional<QString>(selected.toString()) : std::nullopt, c.after);
        const QSet<QString> expected{QStringLiteral("playlists"),          QStringLiteral("channels:") + c.deleted,
                                     QStringLiteral("guide:") + c.deleted, QStringLiteral("epg:") + c.deleted,
                                     QStringLiteral("favorites"),          QStringLiteral("recents")};
        EXPECT_EQ(topics, QList<QSet<QString>>{expected});
    }
    for (const QString &key : secrets.values.keys())
        EXPECT_FALSE(key.startsWith(QLatin1String("iptv_secret_")) || key.startsWith(QLatin1String("iptv_epg_")))
                << key.toStdString();
}

TEST_F(IptvBackendTest, OpeningDropsTheSecretsOfMissingPlaylists)
{
    const QString id = save(M3uInput{QStringLiteral("A"), QStringLiteral("http://a.example"), {}});
    secrets.values.insert(QStringLiteral("iptv_epg_") + id, QStringLiteral("http://g.example/x.xml"));
    secrets.values.insert(QStringLiteral("iptv_secret_gone"), QStringLiteral("http://old.example"));
    secrets.values.insert(QStringLiteral("iptv_epg_gone"), QStringLiteral("http://old.example/g.xml"));
    const QString otherKey = QStringLiteral("iptv_stream_address_key");
    secrets.values.insert(otherKey, QStringLiteral("kept"));
    open();
    EXPECT_EQ(secrets.values.keys(),
              (QStringList{QStringLiteral("iptv_epg_") + id, QStringLiteral("iptv_secret_") + id, otherKey}));
}

TEST_F(IptvBackendTest, StoredSecretsAreKeptOutOfTheLogFromTheStart)
{
    save(XtreamInput{QStringLiteral("X"), QStringLiteral("http://x.example"), QStringLiteral("u"),
                     QStringLiteral("s3cr3tPW")});
    const QString m3u = save(M3uInput{QStringLiteral("M"), QStringLiteral("http://x.example/get.php"), {}});
    secrets.values.insert(QStringLiteral("iptv_secret_") + m3u,
                          QStringLiteral("http://a:pAss1word@x.example/get.php?username=a&password=qu3ryPW"));
    secrets.values.insert(QStringLiteral("iptv_epg_") + m3u, QStringLiteral("http://g.example/epg?token=t0kenGuide"));
    LogRedactionManager::clearTrackedValues();
    open();
    const QString logged = LogRedactionManager::redact(
            QStringLiteral("s3cr3tPW pAss1word qu3ryPW http://g.example/epg?token=t0kenGuide"));
    for (const char *secret : {"s3cr3tPW", "pAss1word", "qu3ryPW", "t0kenGuide"})
        EXPECT_FALSE(logged.contains(QLatin1String(secret))) << secret;
    LogRedactionManager::clearTrackedValues();
}

TEST_F(IptvBackendTest, PlaylistsComeInTheirOrder)
{
    const QString first = save(M3uInput{QStringLiteral("A"), QStringLiteral("http://a.example"), {}});
    const QString second = save(M3uInput{QStringLiteral("B"), QStringLiteral("http://b.example"), {}});
    const QList<Playlist> all = call(QStringLiteral("playlists")).value<QList<Playlist>>();
    ASSERT_EQ(all.size(), 2);
    EXPECT_EQ(all[0].id, first);
    EXPECT_EQ(all[1].id, second);
    const PlaylistInput input = call(QStringLiteral("input"), {first}).value<PlaylistInput>();
    EXPECT_EQ(input, PlaylistInput(M3uInput{QStringLiteral("A"), {}, {}}));
}

TEST_F(IptvBackendTest, ARefreshReportsItsStatesAndThenWhatItChanged)
{
    server.on("GET", QStringLiteral("/list.m3u"), ScriptedResponse::text(kM3uBody.toUtf8()));
    const QString id = save(M3uInput{QStringLiteral("M"), serverUrl(QStringLiteral("/list.m3u")), {}});
    topics.clear();
    const QVariant answer = call(QStringLiteral("refresh"), {id, true});
    EXPECT_EQ(answer.value<RefreshProgress>(), RefreshProgress(RefreshDone{1, 0}));
    ASSERT_FALSE(states.isEmpty());
    EXPECT_EQ(states.first(), std::make_pair(id, RefreshProgress(RefreshConnecting{})));
    EXPECT_EQ(states.last(), std::make_pair(id, RefreshProgress(RefreshDone{1, 0})));
    const QSet<QString> changed{QStringLiteral("playlists"),   QStringLiteral("channels:") + id,
                                QStringLiteral("guide:") + id, QStringLiteral("epg:") + id,
                                QStringLiteral("favorites"),   QStringLiteral("recents")};
    EXPECT_EQ(topics, QList<QSet<QString>>{changed});
    EXPECT_EQ(playlist(id).channelCount, 1);
}

// --- stale refreshes --------------------------------------------------------------

TEST_F(IptvBackendTest, RefreshStaleRunsOnlyTheDuePlaylists)
{
    const qint64 hour = 3'600'000;
    struct Case
    {
        const char *name;
        AutoRefresh autoRefresh;
        std::optional<qint64> refreshedHoursAgo;
        bool refreshed;
    };
    const Case cases[] = {
            {"off and never refreshed", AutoRefresh::off, std::nullopt, false},
            {"never refreshed", AutoRefresh::h6, std::nullopt, true},
            {"5 hours ago under h6", AutoRefresh::h6, 5, false},
            {"6 hours ago under h6", AutoRefresh::h6, 6, true},
            {"13 hours ago under h24", AutoRefresh::h24, 13, false},
    };
    server.on("GET", QStringLiteral("/list.m3u"), ScriptedResponse::text(kM3uBody.toUtf8()));
    QMap<QString, QString> names;
    for (const Case &c : cases) {
        const QString id = save(M3uInput{QString::fromLatin1(c.name), serverUrl(QStringLiteral("/list.m3u")), {}});
        names.insert(id, QString::fromLatin1(c.name));
        call(QStringLiteral("setAutoRefresh"), {id, QVariant::fromValue(c.autoRefresh)});
        if (c.refreshedHoursAgo)
            commitChannels(id, {{QStringLiteral("a"), QStringLiteral("http://x/a")}},
                           clock.nowMs() - *c.refreshedHoursAgo * hour);
    }
    call(QStringLiteral("refreshStale"));
    QStringList finished;
    for (const auto &[id, progress] : states) {
        if (isFinal(progress)) {
            finished.append(names.value(id));
            EXPECT_TRUE(std::holds_alternative<RefreshDone>(progress)) << names.value(id).toStdString();
        }
    }
    EXPECT_EQ(finished, (QStringList{QStringLiteral("never refreshed"), QStringLiteral("6 hours ago under h6")}));
}

} // namespace
} // namespace zorvan
