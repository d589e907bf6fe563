#pragma once

#include "app/services/settings/preference_services.h"
#include "app/services/settings/preference_store.h"
#include "app/trackers/services/mapping/pallix_mapping_store.h"
#include "app/utils/clock.h"
#include "app/utils/http/managed_http_client.h"
#include "tests/support/coro.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/temp_data_root.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace zorvan::test {

// The anime id mapping file the anime catalogue sources read:
//   MAL 5      AniList 105, Simkl 5005, TVDB 500 (its season 1, TMDB season 1), two IMDb ids, TMDB 605;
//   MAL 6      no AniList id (IMDb tt0000006);
//   TVDB 700   three rows by TVDB season 2, 1, 3 (MAL 72, 71, 73; AniList 172, 171, 173);
//   TVDB 800   two rows, seasons 2 and 3 (MAL 82, 83; AniList 182, 183);
//   TMDB 900   a series row (MAL 90) and then a movie row (MAL 91; AniList 191).
inline constexpr const char *kAnimeMappingFile = R"([
  {"mal_id": 5, "anilist_id": 105, "simkl_id": 5005, "tvdb_id": 500, "season": {"tvdb": 1, "tmdb": 1},
   "imdb_id": ["tt0000005", "tt0000055"], "themoviedb_id": 605, "type": "TV"},
  {"mal_id": 6, "imdb_id": "tt0000006", "type": "TV"},
  {"mal_id": 72, "anilist_id": 172, "tvdb_id": 700, "season": {"tvdb": 2}, "type": "TV"},
  {"mal_id": 71, "anilist_id": 171, "tvdb_id": 700, "season": {"tvdb": 1}, "type": "TV"},
  {"mal_id": 73, "anilist_id": 173, "tvdb_id": 700, "season": {"tvdb": 3}, "type": "TV"},
  {"mal_id": 82, "anilist_id": 182, "tvdb_id": 800, "season": {"tvdb": 2}, "type": "TV"},
  {"mal_id": 83, "anilist_id": 183, "tvdb_id": 800, "season": {"tvdb": 3}, "type": "TV"},
  {"mal_id": 90, "themoviedb_id": 900, "type": "TV"},
  {"mal_id": 91, "anilist_id": 191, "themoviedb_id": {"movie": 900}, "type": "MOVIE"}
])";

// A mapping store over kAnimeMappingFile, on disk and checked a moment ago,
// so it never goes to the network (its CDN is a loopback server all the same).
class AnimeMappingFixture
{
public:
    explicit AnimeMappingFixture(const Clock &clock)
    {
        const QString support = m_root.paths().supportDir();
        QDir().mkpath(support);
        QFile file(QDir(support).filePath(QStringLiteral("anime-list-mini.json")));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kAnimeMappingFile);
        file.close();
        PreferenceStore &prefs = *runTask(m_preferences.sharedCache());
        runTask(prefs.setInt(QStringLiteral("pallix_anime_list_last_check"), clock.nowMs()));
        m_store = std::make_unique<PallixMappingStore>(
                RemoteStoreEnvironment{.httpClients = [] { return createPlatformClient(nullptr); },
                                       .supportDir = support,
                                       .preferences = &m_preferences,
                                       .cdnBase = m_cdn.baseUrl().toString()});
    }

    PallixMappingStore &store() { return *m_store; }

private:
    TempDataRoot m_root;
    PreferenceServices m_preferences{m_root.paths()};
    FakeHttpServer m_cdn;
    std::unique_ptr<PallixMappingStore> m_store;
};

} // namespace zorvan::test
