/*
 * Exercises the opening of the preference store, the set-up of services on top of it, and the
 * reading of values stored with the wrong type. Tests that need given contents write the store
 * file before anything opens it, then go through prefs(). Tests about the opening itself build
 * their own PreferenceServices with a loader they control. A service instance belongs to its slot,
 * while services in different slots share one store. The last two tests call functions that need
 * no store.
 */
#include "app/services/settings/base_shared_preferences_service.h"
#include "app/services/settings/preference_keys.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/sensitive_prefs.h"
#include "app/utils/errors.h"
#include "tests/app/services/prefs_fixture.h"

#include <QCoroTask>

using namespace zorvan;
using zorvan::test::runTask;

namespace {

// Global because the instances are created inside maker(), where a test can't reach them. The
// fixture's constructor sets it back to zero for each test.
int g_onInitCalls = 0;

class CountingService : public BaseSharedPreferencesService
{
protected:
    QCoro::Task<void> onInit() override
    {
        ++g_onInitCalls;
        co_return;
    }
};

// A second type with a slot of its own, used to show that separate services work on the same
// store.
class OtherService : public BaseSharedPreferencesService
{};

template <typename T>
std::function<std::shared_ptr<T>()> maker()
{
    return [] {
        // Deriving from T lets Made use a constructor that T keeps protected, which
        // std::make_shared<T>() could not do.
        struct Made : T
        {};
        return std::static_pointer_cast<T>(std::make_shared<Made>());
    };
}

class PrefsServiceTest : public test::PrefsFixture
{
protected:
    PrefsServiceTest() { g_onInitCalls = 0; }

    using StorePtr = PreferenceServices::StorePtr;
    // Services over the test's folder whose opening `loader` does; it may
    // call the default opening of the services it is given.
    using Loader = std::function<QCoro::Task<StorePtr>(PreferenceServices &)>;
    std::unique_ptr<PreferenceServices> servicesOpenedBy(Loader loader)
    {
        // The loader needs the very services it is being handed to, and they don't exist yet. This
        // shared cell is filled in once they do, so the loader must not run during construction,
        // when the cell still holds null. Returning the unique_ptr moves only the pointer, so the
        // stored address stays right.
        auto self = std::make_shared<PreferenceServices *>(nullptr);
        auto services = std::make_unique<PreferenceServices>(m_root.paths(), [loader, self] { return loader(**self); });
        *self = services.get();
        return services;
    }

    PreferenceServiceSlot<CountingService> counting;
    PreferenceServiceSlot<OtherService> other;
};

QCoro::Task<void> initBoth(PreferenceServices &services, PreferenceServiceSlot<CountingService> &counting,
                           PreferenceServiceSlot<OtherService> &other, std::shared_ptr<CountingService> *a,
                           std::shared_ptr<CountingService> *b, std::shared_ptr<OtherService> *c)
{
    // All three tasks are started before the first is awaited, as a QCoro task runs at once up to
    // its first suspension. Awaiting each in turn would only test reuse of a finished instance.
    auto ta = services.initializeInstance<CountingService>(counting, maker<CountingService>());
    auto tb = services.initializeInstance<CountingService>(counting, maker<CountingService>());
    auto tc = services.initializeInstance<OtherService>(other, maker<OtherService>());
    *a = co_await std::move(ta);
    *b = co_await std::move(tb);
    *c = co_await std::move(tc);
}

TEST_F(PrefsServiceTest, ConcurrentInitialisationsShareOneOpeningAndOneInstance)
{
    int openings = 0;
    auto services = servicesOpenedBy([&openings](PreferenceServices &self) {
        ++openings;
        return self.loadSharedCache();
    });
    std::shared_ptr<CountingService> a, b;
    std::shared_ptr<OtherService> c;
    runTask(initBoth(*services, counting, other, &a, &b, &c));
    EXPECT_EQ(openings, 1);
    // Both calls brought their own maker, but the slot ends up with one instance and a single
    // onInit.
    EXPECT_EQ(a, b);
    EXPECT_EQ(g_onInitCalls, 1);
    // The other slot holds a different service over the same store object.
    EXPECT_EQ(a->storePtr(), c->storePtr());
    EXPECT_EQ(services->openedStore(), a->storePtr());
}

TEST_F(PrefsServiceTest, AFailedOpeningIsRetriedByTheNextCall)
{
    int openings = 0;
    auto services = servicesOpenedBy([&openings](PreferenceServices &self) -> QCoro::Task<StorePtr> {
        // The co_return below makes this lambda a coroutine, so the exception is kept in the task
        // and comes out where the task is awaited, not where the loader is called.
        if (++openings == 1)
            throw std::runtime_error("disk on fire");
        return self.loadSharedCache();
    });
    EXPECT_THROW(runTask(services->sharedCache()), std::runtime_error);
    // A failure leaves nothing behind that later calls would reuse: the first call throws with
    // openings at 1, the second runs the loader again and brings it to 2.
    EXPECT_EQ(services->openedStore(), nullptr);
    EXPECT_NE(runTask(services->sharedCache()), nullptr);
    EXPECT_EQ(openings, 2);
}

TEST_F(PrefsServiceTest, AResetDiscardsAnInitialisationUnderWay)
{
    // The opening waits until released, so a reset can happen meanwhile.
    Promise<void> gate;
    auto services = servicesOpenedBy([gate](PreferenceServices &self) -> QCoro::Task<StorePtr> {
        // The inner lambda captures nothing and takes the future as a parameter, which is copied
        // into the coroutine's frame. Captures live in the lambda object instead, and that may be
        // gone by the time the gate opens.
        return [](SharedFuture<void> gate, PreferenceServices &self) -> QCoro::Task<StorePtr> {
            co_await gate;
            co_return co_await self.loadSharedCache();
        }(gate.future(), self);
    });
    // Runs as far as the gate and waits there, which puts the reset between the start and the end
    // of the initialisation.
    auto first = services->initializeInstance<CountingService>(counting, maker<CountingService>());
    services->resetSingletons();
    gate.setValue();
    auto service = runTask(std::move(first));
    // The discarded service ran onInit; the published one is a new instance.
    EXPECT_EQ(g_onInitCalls, 2);
    // A later call on the slot gets the same instance, so the caller that began before the reset
    // doesn't end up with a service of its own.
    EXPECT_EQ(service, runTask(services->initializeInstance<CountingService>(counting, maker<CountingService>())));
}

TEST_F(PrefsServiceTest, ZeroFilledFileFailsWithTheDamageReport)
{
    // A zero byte is a valid one-byte UTF-8 character, so the decoding passes and the parser is
    // what fails, at offset 0. The report gives the size and that every byte is zero.
    writeStoreFile(QByteArray(4096, '\0'));
    try {
        runTask(prefs().sharedCache());
        FAIL() << "opened a damaged store";
    } catch (const CorruptPreferenceStoreException &e) {
        EXPECT_TRUE(e.reopenSafe());
        EXPECT_EQ(e.toString(),
                  QStringLiteral("CorruptPreferenceStoreException: the preference store could not be "
                                 "parsed (FormatException at offset 0; 4096 bytes, valid UTF-8, every "
                                 "byte zero; reopenSafe: true)"));
    }
}

TEST_F(PrefsServiceTest, WrongTypeUnderAnOrdinaryKeyIsDroppedAndReadsAsDefault)
{
    writeStoreFile(R"({"speed":2,"volume":2.5})");
    auto service = runTask(prefs().initializeInstance<OtherService>(other, maker<OtherService>()));
    // Numbers are not converted in either direction: the integer 2 is no double and the double 2.5
    // is no integer, so both reads give the default passed in.
    EXPECT_EQ(service->readDouble(QStringLiteral("speed"), 1.0), 1.0);
    EXPECT_EQ(service->readInt(QStringLiteral("volume"), 100), 100);
    EXPECT_FALSE(service->store().containsKey(QStringLiteral("speed")));
    EXPECT_FALSE(service->store().containsKey(QStringLiteral("volume")));
    // Waits for the store to be written out, since the next check reads the file and not the store
    // in memory.
    runTask(service->store().flush());
    EXPECT_FALSE(readStoreFile().contains("speed"));
}

TEST_F(PrefsServiceTest, WrongTypeUnderACredentialKeyRaisesAndStays)
{
    // The first two values are strings and the last is a number. Only the stored type counts: "{}"
    // is returned as plain text.
    writeStoreFile(R"({"plex_token":"tok","user_abc_trakt_session":"{}","user_abc_mal_session":7})");
    auto service = runTask(prefs().initializeInstance<OtherService>(other, maker<OtherService>()));
    EXPECT_EQ(service->readNullableString(QStringLiteral("plex_token")), QStringLiteral("tok"));
    EXPECT_EQ(service->readNullableString(QStringLiteral("user_abc_trakt_session")), QStringLiteral("{}"));
    try {
        service->readNullableString(QStringLiteral("user_abc_mal_session"));
        FAIL();
    } catch (const UnreadableSensitivePreferenceException &e) {
        EXPECT_EQ(e.key(), QStringLiteral("user_abc_mal_session"));
        // The message names the key and the kind of error but leaves out the stored value.
        EXPECT_EQ(e.toString(),
                  QStringLiteral("UnreadableSensitivePreferenceException: credential preference "
                                 "\"user_abc_mal_session\" has an unreadable stored type "
                                 "(PreferenceTypeError)"));
    }
    // Unlike the ordinary keys in the test above, the entry survives the failed read, so reading
    // can't destroy a credential.
    EXPECT_TRUE(service->store().containsKey(QStringLiteral("user_abc_mal_session")));
}

TEST_F(PrefsServiceTest, SettingsServiceRefusesToStartOverAnUnreadableCredential)
{
    writeStoreFile(R"({"plex_token":42})");
    try {
        runTask(prefs().settings());
        FAIL();
    } catch (const UnreadableSensitivePreferenceException &e) {
        EXPECT_EQ(e.key(), QStringLiteral("plex_token"));
    }
    // The failed start publishes no service: one accessor throws and the other gives null.
    EXPECT_THROW(prefs().settingsInstance(), StateError);
    EXPECT_EQ(prefs().settingsOrNull(), nullptr);
}

TEST(SensitivePrefs, RecognisesCredentialKeys)
{
    // The key is either a base name alone or "user_", a profile and a base name. The profile may
    // contain underscores, as "a_b" does, but can't be empty, and nothing may follow the base
    // name. Null stands for no answer.
    const std::pair<const char *, const char *> cases[] = {
            {"user_p1_seerr_session", "seerr_session"},
            {"trakt_session", "trakt_session"},
            {"user_a_b_mdblist_session", "mdblist_session"},
            {"user__trakt_session", nullptr},
            {"seerr_session_old", nullptr},
            {"plex_token", nullptr},
    };
    for (const auto &[key, base] : cases) {
        const auto answer = profileScopedCredentialBaseKey(QString::fromLatin1(key));
        if (base)
            EXPECT_EQ(answer, QString::fromLatin1(base)) << key;
        else
            EXPECT_EQ(answer, std::nullopt) << key;
    }
    // Sensitive is the wider notion: plex_token has no profile-scoped base name above, yet it
    // counts here.
    EXPECT_TRUE(isSensitivePrefKey(QStringLiteral("plex_token")));
    EXPECT_TRUE(isSensitivePrefKey(QStringLiteral("credential_vault_key_v1")));
    EXPECT_FALSE(isSensitivePrefKey(QStringLiteral("plex_token_old")));
    EXPECT_TRUE(isSeerrSessionPrefKey(QStringLiteral("user_x_seerr_session")));
}

TEST(DecodeJsonStringToMap, FallsBackToTheLegacySortKey)
{
    using S = BaseSharedPreferencesService;
    // With the flag set, text that is not a JSON object becomes the sort key itself, in ascending
    // order. That covers "titleSort", which doesn't parse, and "[1]", which parses as a list.
    // Without the flag "[1]" gives an empty object.
    EXPECT_EQ(S::decodeJsonStringToMap(QStringLiteral("titleSort"), true),
              (Json{{"key", "titleSort"}, {"descending", false}}));
    EXPECT_EQ(S::decodeJsonStringToMap(QStringLiteral("[1]"), true), (Json{{"key", "[1]"}, {"descending", false}}));
    EXPECT_EQ(S::decodeJsonStringToMap(QStringLiteral("[1]")), Json::object());
    EXPECT_EQ(S::decodeJsonStringToMap(QStringLiteral(R"({"key":"a","descending":true})")),
              (Json{{"key", "a"}, {"descending", true}}));
}

} // namespace
