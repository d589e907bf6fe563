/*
 * Checks how stored preferences are keyed, scoped to a profile, adopted from older keys and
 * cleared again. Most tests act through StorageService and then look at the raw store, because a
 * getter alone cannot tell which key holds a value. With an active profile, a key k is kept as
 * "user_<scope>_k"; without one it stays k. The migration tests write the store's content first
 * and open the service afterwards, and the last test checks the id parsing on which the scopes
 * rest.
 */
#include "app/profiles/profile_scope.h"
#include "app/services/startup/storage_service.h"
#include "app/utils/logging/log_redaction_manager.h"
#include "tests/app/services/prefs_fixture.h"

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Made of "plex-home-", the account connection id "plex.acc1", a hyphen and the home user's id.
// The second constant differs in the account alone, so both lead to the scope 0123456789abcdef.
const QString kHomeA = QStringLiteral("plex-home-plex.acc1-0123456789abcdef");
const QString kHomeAViaOtherAccount = QStringLiteral("plex-home-plex.acc2-0123456789abcdef");

class StorageServiceTest : public test::PrefsFixture
{
protected:
    void SetUp() override { m_storage = storage(); }
    StorageService &st() { return *m_storage; }
    // Reads the key exactly as given, with no profile prefix added, so a test can tell a scoped
    // value from an unscoped one.
    std::optional<PrefValue> stored(const QString &key) { return st().store().get(key); }
    // Writes under the literal key as well, even while a profile is active; tests use it to plant
    // older or foreign values.
    void put(const QString &key, const QString &value) { runTask(st().writeString(key, value)); }
    std::shared_ptr<StorageService> m_storage;
};

TEST_F(StorageServiceTest, WithoutAProfileKeysAreUnscoped)
{
    runTask(st().saveSelectedLibraryKey(QStringLiteral("s1:1")));
    runTask(st().saveLibraryTab(QStringLiteral("s1:1"), QStringLiteral("browse")));
    EXPECT_EQ(stored(QStringLiteral("selected_library_key")), PrefValue(QStringLiteral("s1:1")));
    EXPECT_EQ(st().getLibraryTab(QStringLiteral("s1:1")), QStringLiteral("browse"));
    EXPECT_EQ(st().activeUserPrefix(), QString());
}

TEST_F(StorageServiceTest, AProfileAdoptsLegacyValuesButNotTabs)
{
    put(QStringLiteral("selected_library_key"), QStringLiteral("s1:1"));
    put(QStringLiteral("library_tab_s1:1"), QStringLiteral("browse"));
    put(QStringLiteral("library_sort_s1:1"), QStringLiteral("titleSort"));
    // The three values above were written without a profile, so they lie under unscoped keys when
    // the profile becomes active.
    runTask(st().setActiveProfileId(QStringLiteral("local-p1")));

    EXPECT_EQ(st().getSelectedLibraryKey(), QStringLiteral("s1:1"));
    EXPECT_EQ(stored(QStringLiteral("user_local-p1_selected_library_key")), PrefValue(QStringLiteral("s1:1")));
    // The value is moved, not copied: left in place, it could be adopted a second time by another
    // profile.
    EXPECT_FALSE(stored(QStringLiteral("selected_library_key")));

    // Tabs are the exception: the profile sees none, and the unscoped value stays where it was.
    EXPECT_EQ(st().getLibraryTab(QStringLiteral("s1:1")), std::nullopt);
    EXPECT_TRUE(stored(QStringLiteral("library_tab_s1:1")));

    // A sort stored as the bare text titleSort reads back as an object with descending false, and
    // the scoped key then holds that JSON form.
    EXPECT_EQ(st().getLibrarySort(QStringLiteral("s1:1")), (Json{{"key", "titleSort"}, {"descending", false}}));
    EXPECT_EQ(stored(QStringLiteral("user_local-p1_library_sort_s1:1")),
              PrefValue(QStringLiteral(R"({"key":"titleSort","descending":false})")));
}

TEST_F(StorageServiceTest, PlexHomeProfilesOfOneUserShareTheirState)
{
    runTask(st().setActiveProfileId(kHomeA));
    runTask(st().saveHiddenLibraries({QStringLiteral("s1:2")}));
    EXPECT_TRUE(stored(QStringLiteral("user_0123456789abcdef_hidden_libraries")));
    // Switching to the other account's id keeps the scope user_0123456789abcdef, so the library
    // hidden under the first id is still hidden.
    runTask(st().setActiveProfileId(kHomeAViaOtherAccount));
    EXPECT_EQ(st().getHiddenLibraries(), QSet<QString>{QStringLiteral("s1:2")});
    EXPECT_EQ(st().getHiddenLibrariesForProfile(kHomeA), QSet<QString>{QStringLiteral("s1:2")});
}

TEST_F(StorageServiceTest, ClearingOneServerFiltersListsAndRemovesItsKeys)
{
    // The data mixes servers s1 and s2, a second profile and an unscoped key, so that each
    // clearing call has something to remove and something to leave.
    runTask(st().setActiveProfileId(QStringLiteral("local-p1")));
    runTask(st().saveLibraryOrder({QStringLiteral("s1:1"), QStringLiteral("s2:1")}));
    runTask(st().saveHiddenLibraries({QStringLiteral("s1:3")}));
    runTask(st().saveSelectedLibraryKey(QStringLiteral("s1:1")));
    runTask(st().saveLibraryGrouping(QStringLiteral("s1:1"), QStringLiteral("folders")));
    runTask(st().saveLibraryFilters({{QStringLiteral("genre"), QStringLiteral("x")}}, QStringLiteral("s2:1")));
    put(QStringLiteral("user_other_library_order"), QStringLiteral(R"(["s2:9"])"));
    put(QStringLiteral("library_tab_s1:7"), QStringLiteral("browse"));

    // Covers one server and one profile; the false leaves unscoped keys out. The order list
    // shrinks from s1:1, s2:1 to s2:1, while the filters of s2:1 are untouched.
    runTask(st().clearLibraryPreferencesForServer(QStringLiteral("s1"), false, QStringLiteral("local-p1")));
    EXPECT_EQ(st().getLibraryOrder(), QStringList{QStringLiteral("s2:1")});
    EXPECT_FALSE(stored(QStringLiteral("user_local-p1_hidden_libraries"))); // nothing left: removed, not "[]"
    EXPECT_FALSE(stored(QStringLiteral("user_local-p1_selected_library_key")));
    EXPECT_FALSE(stored(QStringLiteral("user_local-p1_library_grouping_s1:1")));
    EXPECT_TRUE(stored(QStringLiteral("user_local-p1_library_filters_s2:1")));
    EXPECT_TRUE(stored(QStringLiteral("library_tab_s1:7"))); // unscoped keys were not asked for

    // Planted after the first call, so its absence below can be credited to the second one.
    put(QStringLiteral("user_local-p1_library_tab_s1:4"), QStringLiteral("browse"));
    // Reaches the unscoped keys and the scoped ones together. The other profile's list names just
    // s2:9 and must keep its exact text.
    runTask(st().clearLibraryPreferencesForServerEverywhere(QStringLiteral("s1")));
    EXPECT_FALSE(stored(QStringLiteral("library_tab_s1:7")));
    EXPECT_FALSE(stored(QStringLiteral("user_local-p1_library_tab_s1:4")));
    EXPECT_EQ(stored(QStringLiteral("user_other_library_order")), PrefValue(QStringLiteral(R"(["s2:9"])")));
    EXPECT_EQ(st().getLibraryFilters(QStringLiteral("s2:1")),
              (QMap<QString, QString>{{QStringLiteral("genre"), QStringLiteral("x")}}));
}

TEST_F(StorageServiceTest, DeeplyNestedStoredTextsReadAsBadInputAndStayStored)
{
    // As a settings import may have stored them: texts of 100,000 nested brackets.
    const QString deepList = QString(100000, QLatin1Char('[')) + QString(100000, QLatin1Char(']'));
    // The object itself is shallow and its one value is the deep list, so the filters are tested
    // with nesting below a valid outer level.
    const QString deepFilters = QStringLiteral(R"({"genre":%1})").arg(deepList);
    put(QStringLiteral("hidden_libraries"), deepList);
    put(QStringLiteral("library_order"), deepList);
    put(QStringLiteral("library_filters_s1:1"), deepFilters);
    put(QStringLiteral("library_filters_s1:2"), QStringLiteral(R"({"genre":"Drama"})"));

    // Unreadable text gives each getter's own empty answer: an empty set, no value for the order,
    // an empty map. The well-formed filters of s1:2 show that one bad key does not affect its
    // neighbour.
    EXPECT_TRUE(st().getHiddenLibraries().isEmpty());
    EXPECT_EQ(st().getLibraryOrder(), std::nullopt);
    EXPECT_TRUE(st().getLibraryFilters(QStringLiteral("s1:1")).isEmpty());
    EXPECT_EQ(st().getLibraryFilters(QStringLiteral("s1:2")),
              (QMap<QString, QString>{{QStringLiteral("genre"), QStringLiteral("Drama")}}));
    EXPECT_EQ(stored(QStringLiteral("hidden_libraries")), PrefValue(deepList)); // nothing stored is lost
    EXPECT_EQ(stored(QStringLiteral("library_filters_s1:1")), PrefValue(deepFilters));
}

TEST_F(StorageServiceTest, ClearingCredentialsMakesANewClientIdentifier)
{
    const QString first = runTask(st().getOrCreateClientIdentifier());
    EXPECT_EQ(first.size(), 36);
    // A second call must return the stored identifier; the last line then shows that clearing the
    // credentials forces a new one.
    EXPECT_EQ(runTask(st().getOrCreateClientIdentifier()), first);
    runTask(st().saveServerEndpoint(QStringLiteral("s1"), QStringLiteral("http://10.0.0.5:32400")));
    runTask(st().clearCredentials());
    EXPECT_FALSE(stored(QStringLiteral("server_endpoint_s1")));
    // The tracked URLs are static state, so clearing the stored endpoint has to empty them as
    // well.
    EXPECT_TRUE(LogRedactionManager::trackedUrls().isEmpty());
    EXPECT_NE(runTask(st().getOrCreateClientIdentifier()), first);
}

TEST_F(StorageServiceTest, ProfileTimesAndHomeUserCaches)
{
    // The time ends in 456 milliseconds, so storing whole seconds would lose part of it and fail
    // the round trip.
    const QDateTime when = QDateTime::fromMSecsSinceEpoch(1'700'000'123'456);
    runTask(st().markProfileUsed(QStringLiteral("p1"), when));
    EXPECT_EQ(stored(QStringLiteral("profile_last_used_p1")), PrefValue(qint64(1'700'000'123'456)));
    EXPECT_EQ(st().getProfileLastUsed(QStringLiteral("p1"))->toMSecsSinceEpoch(), when.toMSecsSinceEpoch());
    // The list is stored as compact JSON text under the connection id, and the getter hands back
    // that text unparsed.
    runTask(st().savePlexHomeUsersCache(QStringLiteral("plex.a"), {Json{{"uuid", "u1"}}}));
    EXPECT_EQ(st().getPlexHomeUsersCacheJson(QStringLiteral("plex.a")), QStringLiteral(R"([{"uuid":"u1"}])"));
    runTask(st().clearAllPlexHomeUsersCache());
    runTask(st().clearAllProfileLastUsed());
    EXPECT_FALSE(stored(QStringLiteral("plex_home_users_plex.a")));
    EXPECT_FALSE(stored(QStringLiteral("profile_last_used_p1")));
}

// Has no SetUp that opens the storage, unlike the fixture above, because the store file must exist
// before the service reads it.
class StorageMigrationTest : public test::PrefsFixture
{};

TEST_F(StorageMigrationTest, PlexHomeScopesMoveToTheHomeUser)
{
    writeStoreFile(R"({"user_plex-home-plex.acc1-0123456789abcdef_library_order":"[\"s1:1\"]",
        "user_plex-home-plex.acc1-0123456789abcdef_count":3,
        "user_plex-home-nonsense_library_order":"[]","plex_token":"legacy-token"})");
    // Opening the service does the migration; no further call is needed before the keys are
    // checked.
    auto service = storage();
    EXPECT_EQ(service->store().get(QStringLiteral("user_0123456789abcdef_library_order")),
              PrefValue(QStringLiteral(R"(["s1:1"])")));
    // The number must arrive as an integer, not as text, so the move has to keep each value's
    // type.
    EXPECT_EQ(service->store().get(QStringLiteral("user_0123456789abcdef_count")), PrefValue(qint64(3)));
    EXPECT_FALSE(service->store().containsKey(QStringLiteral("user_plex-home-plex.acc1-0123456789abcdef_count")));
    // The scope "plex-home-nonsense" has no account and user part to split, so its key stays as it
    // was.
    EXPECT_TRUE(service->store().containsKey(QStringLiteral("user_plex-home-nonsense_library_order")));
    // Loading also registers the stored token for redaction, before anything could write it to the
    // log.
    EXPECT_TRUE(LogRedactionManager::trackedTokens().contains(QStringLiteral("legacy-token")));
}

TEST(ProfileScope, ParsesPlexHomeProfileIds)
{
    EXPECT_EQ(profileScopedPrefsKey(QString(), QStringLiteral("k")), QStringLiteral("k"));
    EXPECT_EQ(profileScopedPrefsKey(QStringLiteral("local-1"), QStringLiteral("k")), QStringLiteral("user_local-1_k"));
    // The user id may contain hyphens itself. Splitting at the last hyphen would give 456789abcdef
    // instead of the whole id.
    EXPECT_EQ(profileUserScope(QStringLiteral("plex-home-plex.x-01234567-89ab-cdef-0123-456789abcdef")),
              QStringLiteral("01234567-89ab-cdef-0123-456789abcdef"));
    // Refused because the account part between the prefix and the user id is empty.
    EXPECT_FALSE(parsePlexHomeProfileId(QStringLiteral("plex-home--0123456789abcdef")));
    // Refused for its user part: 0123 is too short, where kHomeA's 16 hex digits are accepted.
    EXPECT_FALSE(parsePlexHomeProfileId(QStringLiteral("plex-home-plex.x-0123")));
    const auto parts = parsePlexHomeProfileId(kHomeA);
    ASSERT_TRUE(parts);
    EXPECT_EQ(parts->accountConnectionId, QStringLiteral("plex.acc1"));
}

} // namespace
