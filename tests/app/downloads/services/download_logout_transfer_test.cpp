// How downloads' pinned Plex metadata moves into a server's transfer scope
// at sign-out and into the adopting profile's scope at a later sign-in.
#include "download_engine_test_support.h"

#include "app/utils/json.h"

using namespace zorvan;
using zorvan::test::DownloadEngineTest;
using zorvan::test::runTask;

namespace zorvan::test {

// Profiles p1, p2 and p9, downloads written directly and cache rows kept as
// the Plex cache keeps them.
class DownloadLogoutTransferTest : public DownloadEngineTest
{
protected:
    // Scopes begin with the server id, here "srv"; a cache key is the scope followed by
    // ":/library/metadata/" and the rating key.
    static inline const QString transferScope = QStringLiteral("srv/~plex-transfer");
    // "p1" gives "srv/~plex-profile/p1".
    static QString profileScope(const QString &profile) { return QStringLiteral("srv/~plex-profile/") + profile; }

    void SetUp() override
    {
        DownloadEngineTest::SetUp();
        // These are the profiles that the owner rows below refer to. p3 is left out on purpose: it
        // appears only as a scope on a download without owners.
        for (const char *profile : {"p1", "p2", "p9"})
            exec(std::string("INSERT INTO profiles (id, kind, display_name, config_json, created_at) VALUES ('")
                 + profile + "', 'local', 'P', '{}', 0)");
    }

    void sql(const std::string &statement, std::vector<db::SqlValue> params)
    {
        // Capturing by reference is fine here because runTask() finishes the job before the
        // parameters go out of scope.
        auto job = [&](db::Connection &c) { c.execute(statement, params); };
        runTask(database->run(job));
    }
    // A missing value becomes SQL NULL, which the tests use for rows not yet bound to a backend or
    // scope.
    static db::SqlValue text(const std::optional<QString> &value)
    {
        return value ? db::sqlText(*value) : db::sqlNull();
    }
    void download(const QString &key, const QString &type, std::optional<QString> scope,
                  std::optional<QString> parent = std::nullopt, std::optional<QString> grandparent = std::nullopt)
    {
        // The global key is split at its first colon: "srv:e1" gives server "srv" and rating key
        // "e1". Every download gets the same status and file path, since the tests vary only scope
        // and parents.
        sql("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, status, "
            "video_file_path, parent_rating_key, grandparent_rating_key) VALUES (?, ?, ?, ?, ?, 3, 'downloads/v.mkv', "
            "?, ?)",
            {db::sqlText(key.section(QLatin1Char(':'), 0, 0)), text(scope),
             db::sqlText(key.section(QLatin1Char(':'), 1)), db::sqlText(key), db::sqlText(type), text(parent),
             text(grandparent)});
    }
    void owner(const QString &profile, const QString &key, std::optional<QString> backend, std::optional<QString> scope)
    {
        sql("INSERT INTO download_owners (profile_id, global_key, backend, client_scope_id, created_at) "
            "VALUES (?, ?, ?, ?, 0)",
            {db::sqlText(profile), db::sqlText(key), text(backend), text(scope)});
    }
    // A pinned metadata row with personal state at three depths.
    void cached(const QString &scope, const QString &ratingKey, const QString &title, const Json &data = Json())
    {
        // Without data a usual response is built, with viewCount on the container, viewOffset and
        // lastViewedAt on the item, and userRating inside Media. Given data is stored as it is,
        // and the title is then unused.
        const Json response = data.is_null()
                ? Json{{"MediaContainer",
                        {{"viewCount", 2},
                         {"Metadata",
                          Json::array({{{"ratingKey", ratingKey.toStdString()},
                                        {"title", title.toStdString()},
                                        {"viewOffset", 1200},
                                        {"lastViewedAt", 1700000000},
                                        {"Media", Json::array({{{"userRating", 7}, {"id", 1}}})}}})}}}}
                : data;
        sql("INSERT INTO api_cache (cache_key, data, cached_at, pinned) VALUES (?, ?, 0, 1)",
            {db::sqlText(scope + QStringLiteral(":/library/metadata/") + ratingKey), response.dump()});
    }
    // Returns the pinned row's response, or no value if there is none; a row that lost its pin
    // counts as missing.
    std::optional<Json> row(const QString &scope, const QString &ratingKey)
    {
        // The return type is spelled out because the two branches return different types, nullopt
        // and Json.
        auto job = [&](db::Connection &c) -> std::optional<Json> {
            const db::SqlValue value =
                    c.scalar("SELECT data FROM api_cache WHERE cache_key = ? AND pinned = 1",
                             {db::sqlText(scope + QStringLiteral(":/library/metadata/") + ratingKey)});
            // Must come before std::get, which throws if the value holds no string.
            if (db::isSqlNull(value))
                return std::nullopt;
            return parseJson(std::string_view(std::get<std::string>(value)));
        };
        return runTask(database->run(job));
    }
    // A missing row gives an empty title, so comparing with a real title fails the check without
    // dereferencing nothing.
    static std::string titleOf(const std::optional<Json> &response)
    {
        return response ? response->at("MediaContainer").at("Metadata").at(0).value("title", std::string()) : "";
    }
    // Searches objects and arrays at every depth and goes by the name alone, so a viewCount of 0
    // counts too. For {"Media": [{"userRating": 7}]} it passes through the Media array into its
    // object and finds userRating there.
    static bool holdsPersonalState(const Json &value)
    {
        static const std::set<std::string> personal = {"lastRatedAt", "lastViewedAt", "skipCount",      "userRating",
                                                       "viewCount",   "viewOffset",   "viewedLeafCount"};
        if (value.is_object()) {
            for (const auto &[name, member] : value.items()) {
                if (personal.contains(name) || holdsPersonalState(member))
                    return true;
            }
        } else if (value.is_array()) {
            for (const Json &element : value) {
                if (holdsPersonalState(element))
                    return true;
            }
        }
        return false;
    }
    // The key must belong to a download that the test has inserted, because the record is
    // dereferenced directly.
    std::optional<QString> recordScope(const QString &key) { return record(key)->clientScopeId; }
    // Takes the profile first, while getDownloadOwner() takes the key first; both are strings, so
    // a swap would still compile.
    std::optional<db::DownloadOwnerItem> ownerRow(const QString &profile, const QString &key)
    {
        return runTask(engine->records().getDownloadOwner(key, profile));
    }
};

} // namespace zorvan::test

using zorvan::test::DownloadLogoutTransferTest;

TEST_F(DownloadLogoutTransferTest, SignOutMovesPlexMetadataIntoTheTransferScopeWithoutPersonalState)
{
    // An episode owned by two profiles; p1's scope has the episode and the
    // show, p2's the episode and the season.
    download(QStringLiteral("srv:e1"), QStringLiteral("episode"), profileScope(QStringLiteral("p1")),
             QStringLiteral("s1"), QStringLiteral("show"));
    owner(QStringLiteral("p1"), QStringLiteral("srv:e1"), QStringLiteral("plex"), profileScope(QStringLiteral("p1")));
    owner(QStringLiteral("p2"), QStringLiteral("srv:e1"), QStringLiteral("plex"), profileScope(QStringLiteral("p2")));
    // The episode is in both scopes, to show which copy wins, while the show is only in p1's and
    // the season only in p2's. All three arrive only if each key is looked up across the owners'
    // scopes.
    cached(profileScope(QStringLiteral("p1")), QStringLiteral("e1"), QStringLiteral("episode of p1"));
    cached(profileScope(QStringLiteral("p1")), QStringLiteral("show"), QStringLiteral("show of p1"));
    cached(profileScope(QStringLiteral("p2")), QStringLiteral("e1"), QStringLiteral("episode of p2"));
    cached(profileScope(QStringLiteral("p2")), QStringLiteral("s1"), QStringLiteral("season of p2"));
    // A movie in a profile scope without owners, and a Jellyfin download.
    download(QStringLiteral("srv:m2"), QStringLiteral("movie"), profileScope(QStringLiteral("p3")));
    // With no owner row, the record's own scope is the only pointer to this metadata.
    cached(profileScope(QStringLiteral("p3")), QStringLiteral("m2"), QStringLiteral("movie of p3"));
    auto jellyfin = std::make_shared<test::DownloadEngineTestClient>(QStringLiteral("jf"));
    // Marks the "jf" server as Jellyfin, whose download, owner row and cache row must all stay as
    // they are.
    jellyfin->backendValue = MediaBackend::jellyfin;
    clients.insert(QStringLiteral("jf"), jellyfin);
    download(QStringLiteral("jf:50"), QStringLiteral("movie"), QStringLiteral("jf/u1"));
    owner(QStringLiteral("p1"), QStringLiteral("jf:50"), QStringLiteral("jellyfin"), QStringLiteral("jf/u1"));
    cached(QStringLiteral("jf/u1"), QStringLiteral("50"), QStringLiteral("jellyfin movie"));

    runTask(engine->preparePlexMetadataForLogoutTransfer());

    EXPECT_EQ(recordScope(QStringLiteral("srv:e1")), transferScope);
    EXPECT_EQ(titleOf(row(transferScope, QStringLiteral("e1"))), "episode of p1") << "the first owner's copy";
    EXPECT_EQ(titleOf(row(transferScope, QStringLiteral("s1"))), "season of p2");
    EXPECT_EQ(titleOf(row(transferScope, QStringLiteral("show"))), "show of p1");
    // For each key the transfer scope holds a copy without personal state, and neither profile
    // scope keeps a row.
    for (const QString &key : {QStringLiteral("e1"), QStringLiteral("s1"), QStringLiteral("show")}) {
        const std::optional<Json> copied = row(transferScope, key);
        ASSERT_TRUE(copied) << key.toStdString();
        EXPECT_FALSE(holdsPersonalState(*copied)) << copied->dump();
        for (const char *profile : {"p1", "p2"})
            EXPECT_FALSE(row(profileScope(QString::fromLatin1(profile)), key)) << profile << " " << key.toStdString();
    }
    EXPECT_EQ(recordScope(QStringLiteral("srv:m2")), transferScope);
    EXPECT_EQ(titleOf(row(transferScope, QStringLiteral("m2"))), "movie of p3");
    EXPECT_FALSE(row(profileScope(QStringLiteral("p3")), QStringLiteral("m2")));
    EXPECT_EQ(recordScope(QStringLiteral("jf:50")), QStringLiteral("jf/u1"));
    EXPECT_TRUE(row(QStringLiteral("jf/u1"), QStringLiteral("50")));
    EXPECT_EQ(ownerRow(QStringLiteral("p1"), QStringLiteral("jf:50"))->clientScopeId, QStringLiteral("jf/u1"));
    // Only metadata changes scope; the path of the downloaded file stays as it was.
    EXPECT_EQ(record(QStringLiteral("srv:e1"))->videoFilePath, QStringLiteral("downloads/v.mkv"));

    // The next sign-in: p9's ownership load adopts both, the movie through its owner row's scope.
    runTask(engine->records().clearAllDownloadOwners());
    // Owner row without backend or scope: here the transfer scope can be found only on the
    // download record.
    owner(QStringLiteral("p9"), QStringLiteral("srv:e1"), std::nullopt, std::nullopt);
    // The reverse case: the owner row names the transfer scope, and the update below clears it
    // from the record.
    owner(QStringLiteral("p9"), QStringLiteral("srv:m2"), QStringLiteral("plex"), transferScope);
    exec("UPDATE downloaded_media SET client_scope_id = NULL WHERE global_key = 'srv:m2'");
    runTask(engine->adoptTransferredPlexMetadataForProfile(QStringLiteral("p9"), [] { return true; }));

    const QString adopted = profileScope(QStringLiteral("p9"));
    // Whichever side named the transfer scope, both the record and the owner row end up with p9's
    // scope, and the missing backend is filled in.
    for (const QString &key : {QStringLiteral("srv:e1"), QStringLiteral("srv:m2")}) {
        EXPECT_EQ(recordScope(key), adopted) << key.toStdString();
        const std::optional<db::DownloadOwnerItem> mine = ownerRow(QStringLiteral("p9"), key);
        ASSERT_TRUE(mine);
        EXPECT_EQ(mine->backend, QStringLiteral("plex"));
        EXPECT_EQ(mine->clientScopeId, adopted);
    }
    // The rows are moved, not copied, and the episode's season and show go along with it.
    for (const QString &key :
         {QStringLiteral("e1"), QStringLiteral("s1"), QStringLiteral("show"), QStringLiteral("m2")}) {
        EXPECT_TRUE(row(adopted, key)) << key.toStdString();
        EXPECT_FALSE(row(transferScope, key)) << key.toStdString();
    }
    EXPECT_EQ(titleOf(row(adopted, QStringLiteral("e1"))), "episode of p1");
    EXPECT_FALSE(holdsPersonalState(*row(adopted, QStringLiteral("e1")))) << "personal state does not come back";
}

TEST_F(DownloadLogoutTransferTest, AdoptionSkipsOtherServersAndStopsWhenTheProfileIsNoLongerActive)
{
    download(QStringLiteral("srv:1"), QStringLiteral("movie"), transferScope);
    // The scope belongs to "srv" but the download to "other", so adoption must leave it alone.
    download(QStringLiteral("other:5"), QStringLiteral("movie"), transferScope);
    download(QStringLiteral("srv:2"), QStringLiteral("movie"), transferScope);
    for (const QString &key : {QStringLiteral("srv:1"), QStringLiteral("other:5"), QStringLiteral("srv:2")})
        owner(QStringLiteral("p9"), key, QStringLiteral("plex"), std::nullopt);
    cached(transferScope, QStringLiteral("1"), QStringLiteral("one"));

    // Asked at the start and before each record: the third answer is "no".
    int asked = 0;
    // The counter answers yes to calls 1 to 3 and no from the fourth: the start, "srv:1" and
    // "other:5" get a yes, and "srv:2" gets the first no.
    runTask(engine->adoptTransferredPlexMetadataForProfile(QStringLiteral("p9"), [&asked] { return ++asked <= 3; }));
    EXPECT_EQ(recordScope(QStringLiteral("srv:1")), profileScope(QStringLiteral("p9")));
    // The cached metadata has moved together with the record's scope.
    EXPECT_TRUE(row(profileScope(QStringLiteral("p9")), QStringLiteral("1")));
    EXPECT_EQ(recordScope(QStringLiteral("other:5")), transferScope) << "a transfer scope of another server";
    EXPECT_EQ(recordScope(QStringLiteral("srv:2")), transferScope) << "stopped before it";

    // Nothing at all for an empty profile id or a profile already gone.
    runTask(engine->adoptTransferredPlexMetadataForProfile(QString(), [] { return true; }));
    runTask(engine->adoptTransferredPlexMetadataForProfile(QStringLiteral("p9"), [] { return false; }));
    // This record could still be adopted, so its unchanged scope shows that neither call did any
    // work.
    EXPECT_EQ(recordScope(QStringLiteral("srv:2")), transferScope);
}

TEST_F(DownloadLogoutTransferTest, AFailingRecordIsUndoneWholeAndEndsTheStep)
{
    // Three records in the order they are handled: one that works, one that fails and one that is
    // never reached.
    download(QStringLiteral("srv:1"), QStringLiteral("movie"), profileScope(QStringLiteral("p1")));
    cached(profileScope(QStringLiteral("p1")), QStringLiteral("1"), QStringLiteral("one"));
    // The second record's season row is no object: its copy fails after the episode's.
    download(QStringLiteral("srv:2"), QStringLiteral("episode"), profileScope(QStringLiteral("p1")),
             QStringLiteral("bad"));
    cached(profileScope(QStringLiteral("p1")), QStringLiteral("2"), QStringLiteral("two"));
    // A bare array is not null, so cached() stores it as given instead of building the usual
    // response.
    cached(profileScope(QStringLiteral("p1")), QStringLiteral("bad"), QString(), Json::array({1, 2}));
    download(QStringLiteral("srv:3"), QStringLiteral("movie"), profileScope(QStringLiteral("p1")));

    // The failure is passed on to the caller, not swallowed after the undo.
    EXPECT_ANY_THROW(runTask(engine->preparePlexMetadataForLogoutTransfer()));
    // Each record is committed on its own: the first keeps its new scope although the second
    // fails.
    EXPECT_EQ(recordScope(QStringLiteral("srv:1")), transferScope) << "handled before the failure";
    // Still the profile scope, so the record goes on pointing at the metadata rows that the undo
    // brought back.
    EXPECT_EQ(recordScope(QStringLiteral("srv:2")), profileScope(QStringLiteral("p1")));
    EXPECT_FALSE(row(transferScope, QStringLiteral("2"))) << "its copies are undone";
    EXPECT_TRUE(row(profileScope(QStringLiteral("p1")), QStringLiteral("2"))) << "and its deletions";
    EXPECT_EQ(recordScope(QStringLiteral("srv:3")), profileScope(QStringLiteral("p1"))) << "not reached";
}
