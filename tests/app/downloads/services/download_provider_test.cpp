/*
 * Checks which downloads a provider hands to the active profile and how it finds their video paths
 * and cached episodes. The fixture seeds records and owners by SQL; each test then builds a
 * provider around a callback that returns the fixture's database. An answer needs a completed
 * record and an owner row for the active profile, so the profile has to be set before anything is
 * found. Episode lists also draw on the API cache, which the second test fills itself.
 */
#include "app/downloads/services/download_provider.h"
#include "app/downloads/services/download_storage_service.h"

#include "app/services/plex/plex_api_cache.h"
#include "app/services/servers/api_cache.h"
#include "app/utils/json.h"
#include "tests/app/database/database_test_support.h"

using namespace zorvan;
using zorvan::test::runTask;

namespace {

class DownloadProviderTest : public test::DatabaseTest
{
protected:
    void SetUp() override
    {
        // The base fixture goes first, since its root folder and database are used right after.
        DatabaseTest::SetUp();
        file = root.path() + QStringLiteral("/one.mkv");
        test::touch(file);
        // "srv:1" complete and owned by p1, "srv:2" still downloading, "srv:3" complete for p2 only.
        exec("INSERT INTO downloaded_media (server_id, rating_key, global_key, type, status, video_file_path, "
             "media_index, media_source_id) VALUES ('srv', '1', 'srv:1', 'movie', 3, '"
             + file.toStdString()
             + "', 1, 'b'), ('srv', '2', 'srv:2', 'movie', 1, NULL, 0, NULL), "
               "('srv', '3', 'srv:3', 'movie', 3, NULL, 0, NULL)");
        // p1 also owns "srv:2", so only its status can hide it; "srv:3" is complete, so only its
        // owner can.
        exec("INSERT INTO download_owners (profile_id, global_key, created_at) VALUES ('p1', 'srv:1', 0), "
             "('p1', 'srv:2', 0), ('p2', 'srv:3', 0)");
    }
    QString file;
};

TEST_F(DownloadProviderTest, AnswersTheActiveProfilesCompletedDownloads)
{
    // The provider receives a plain pointer to the storage, so the storage is declared first and
    // outlives it.
    const DownloadStorageService storage(root.paths());
    DownloadProvider provider([this]() -> AppDatabase & { return *database; }, nullptr, &storage);
    EXPECT_FALSE(runTask(provider.getCompletedDownload(QStringLiteral("srv:1")))) << "no active profile";

    provider.setActiveProfileId(QStringLiteral("p1"));
    const auto row = runTask(provider.getCompletedDownload(QStringLiteral("srv:1")));
    ASSERT_TRUE(row);
    EXPECT_EQ(row->mediaIndex, 1);
    EXPECT_EQ(row->mediaSourceId, QStringLiteral("b"));
    EXPECT_FALSE(runTask(provider.getCompletedDownload(QStringLiteral("srv:2")))) << "not complete";
    EXPECT_FALSE(runTask(provider.getCompletedDownload(QStringLiteral("srv:3")))) << "another profile's";

    // The downloaded version plays when another one is asked for.
    EXPECT_EQ(runTask(provider.getVideoFilePath(QStringLiteral("srv:1"), 0, QStringLiteral("a"))), file);
    // A download of another profile yields no path either.
    EXPECT_FALSE(runTask(provider.getVideoFilePath(QStringLiteral("srv:3"), 0, std::nullopt)));

    // A default-built provider has no database callback and answers empty instead of failing.
    EXPECT_FALSE(runTask(DownloadProvider().getCompletedDownload(QStringLiteral("srv:1")))) << "no database";
}

TEST_F(DownloadProviderTest, DownloadedEpisodesOfAShowFromTheirCachedMetadata)
{
    ApiCacheRegistry caches;
    PlexApiCache::initialize(caches, database);
    // Row 11 carries the scope "srv/p1" and row 12 has none, so their metadata sits under
    // different cache scopes below.
    exec("INSERT INTO downloaded_media (server_id, client_scope_id, rating_key, global_key, type, "
         "grandparent_rating_key, status) VALUES ('srv', 'srv/p1', '11', 'srv:11', 'episode', 'show', 3), "
         "('srv', NULL, '12', 'srv:12', 'episode', 'show', 3), ('srv', NULL, '13', 'srv:13', 'episode', 'show', 1), "
         "('srv', NULL, '14', 'srv:14', 'episode', 'other', 3), ('srv', NULL, '15', 'srv:15', 'episode', 'show', 3)");
    exec("INSERT INTO download_owners (profile_id, global_key, backend, created_at) VALUES ('p1', 'srv:11', 'plex', "
         "0), "
         "('p1', 'srv:12', NULL, 0), ('p1', 'srv:13', 'plex', 0), ('p1', 'srv:14', 'plex', 0), "
         "('p2', 'srv:15', 'plex', 0)");
    // The JSON names "show" as the parent for each key, even 14, so leaving 14 out must come from
    // its database row.
    const auto cacheEpisode = [&](const QString &scope, const QString &key) {
        const QString json = QStringLiteral(R"({"MediaContainer": {"Metadata": [{"ratingKey": ")") + key
                + QStringLiteral(R"(", "type": "episode", "title": "E)") + key
                + QStringLiteral(R"(", "grandparentRatingKey": "show"}]}})");
        runTask(caches.forBackend(MediaBackend::plex)
                        ->put(scope, QStringLiteral("/library/metadata/") + key, parseJson(json)));
    };
    // 13, 14 and 15 are cached as well, so a missing cache entry cannot be why they are absent.
    for (const char *key : {"11", "13", "14", "15"})
        cacheEpisode(QStringLiteral("srv/p1"), QString::fromLatin1(key));
    // With a NULL scope in its row, 12 is found under the bare server id.
    cacheEpisode(QStringLiteral("srv"), QStringLiteral("12"));

    DownloadProvider provider([this]() -> AppDatabase & { return *database; }, &caches);
    provider.setActiveProfileId(QStringLiteral("p1"));
    QStringList keys;
    for (const MediaItem &item : runTask(provider.getDownloadedEpisodesForShow(QStringLiteral("show"))))
        keys << item.id();
    // Sorting keeps the check independent of the order in which episodes are returned.
    keys.sort();
    // 13 is not complete, 14 belongs to another show, 15 to another profile.
    EXPECT_EQ(keys, (QStringList{QStringLiteral("11"), QStringLiteral("12")}));
}

} // namespace
