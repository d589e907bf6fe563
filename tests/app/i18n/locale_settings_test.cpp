/*
 * Follows a language switch from the settings, which load text tables on demand, through the
 * provider, which signals the change, to QML, which reads the texts. The switching tests run on a
 * manual clock, so a load ends only when the test advances time and overlaps come out the same on
 * each run. The chosen locale and the table in use are separate states: the locale can change
 * while its table is still loading.
 */
#include "app/composition/context/app_context.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translation_provider.h"
#include "app/utils/clock.h"

#include "tests/support/coro.h"
#include "tests/support/temp_data_root.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

using namespace zorvan;
using namespace zorvan::i18n;
using namespace Qt::StringLiterals;

namespace {

// Loading a locale's unit takes 100 ms (French 50 ms) of a manual clock, so
// switches can overlap on purpose.
class LocaleSwitching : public ::testing::Test
{
protected:
    // Members are built in this order and destroyed in reverse. The clock is therefore in place
    // before the settings can sleep on it, and the spy and provider go before the settings they
    // depend on.
    ManualClock clock;
    ScopedClock scopedClock{clock};
    // The settings await this as their loader; French is quicker so that it can overtake a switch
    // begun earlier.
    LocaleSettings settings{
            [](AppLocale locale) -> QCoro::Task<void> { co_await sleepFor(locale == AppLocale::fr ? 50 : 100); }};
    TranslationProvider provider{settings};
    QSignalSpy changed{&provider, &TranslationProvider::currentChanged};
    // English is there without a load. Its address is kept so that the tests can tell whether the
    // same table is in use again.
    Translations *base = settings.translations(AppLocale::en);
};

} // namespace

TEST_F(LocaleSwitching, StartsInEnglishWithOnlyTheBaseTable)
{
    ASSERT_NE(base, nullptr);
    EXPECT_EQ(settings.currentLocale(), AppLocale::en);
    EXPECT_EQ(&settings.currentTranslations(), base);
    EXPECT_EQ(provider.current(), base);
    for (const AppLocale locale : allAppLocales()) {
        if (locale != AppLocale::en) {
            // Asking for a table does not load it; the answer is null until a switch has.
            EXPECT_EQ(settings.translations(locale), nullptr);
        }
    }
}

TEST_F(LocaleSwitching, SwitchLoadsOnceAndNotifiesOnce)
{
    auto task = settings.setLocale(AppLocale::de);
    // The task has started and is waiting in the loader. Until that ends, the first switch leaves
    // the locale at English.
    EXPECT_FALSE(task.isReady());
    EXPECT_TRUE(settings.isLoading(AppLocale::de));
    EXPECT_EQ(settings.currentLocale(), AppLocale::en);

    clock.advance(100);
    ASSERT_TRUE(task.isReady());
    EXPECT_EQ(test::runTask(std::move(task)), AppLocale::de);
    Translations *de = settings.translations(AppLocale::de);
    ASSERT_NE(de, nullptr);
    EXPECT_FALSE(settings.isLoading(AppLocale::de));
    EXPECT_EQ(settings.currentLocale(), AppLocale::de);
    EXPECT_EQ(&settings.currentTranslations(), de);
    EXPECT_EQ(provider.current(), de);
    EXPECT_EQ(changed.count(), 1);

    // Back to a loaded locale: at once, one notification; the same locale again: none.
    auto back = settings.setLocale(AppLocale::en);
    EXPECT_TRUE(back.isReady());
    EXPECT_EQ(provider.current(), base);
    auto same = settings.setLocale(AppLocale::en);
    EXPECT_TRUE(same.isReady());
    // The return to English added one signal, and asking for English again added none.
    EXPECT_EQ(changed.count(), 2);
    auto again = settings.setLocale(AppLocale::de);
    EXPECT_TRUE(again.isReady());
    EXPECT_EQ(settings.translations(AppLocale::de), de); // never built twice
    EXPECT_EQ(changed.count(), 3);
    // Later switches to loaded locales start no timer, so nothing was loaded again.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(LocaleSwitching, SecondSwitchToALoadingLocaleCompletesAtOnce)
{
    auto first = settings.setLocale(AppLocale::de);
    auto second = settings.setLocale(AppLocale::de);
    // The second request does not wait for the load already running. It sets the locale and
    // returns, while the table and the signal follow when the first request finishes.
    ASSERT_TRUE(second.isReady());
    EXPECT_EQ(test::runTask(std::move(second)), AppLocale::de);
    EXPECT_EQ(settings.currentLocale(), AppLocale::de);
    EXPECT_EQ(&settings.currentTranslations(), base); // still loading
    EXPECT_EQ(provider.current(), base);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(clock.pendingTimers(), 1); // one load only

    clock.advance(100);
    EXPECT_TRUE(first.isReady());
    EXPECT_EQ(provider.current(), settings.translations(AppLocale::de));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(LocaleSwitching, AnEarlierSlowerSwitchDoesNotUndoALaterOne)
{
    auto german = settings.setLocale(AppLocale::de); // 100 ms
    auto french = settings.setLocale(AppLocale::fr); // 50 ms
    // At 50 ms French is done and becomes current, with German still loading.
    clock.advance(50);
    EXPECT_TRUE(french.isReady());
    EXPECT_EQ(settings.currentLocale(), AppLocale::fr);
    EXPECT_EQ(provider.current(), settings.translations(AppLocale::fr));

    clock.advance(50);
    EXPECT_TRUE(german.isReady());
    // At 100 ms German arrives and its table is stored, but the later request for French stays in
    // force and no second signal is sent.
    EXPECT_NE(settings.translations(AppLocale::de), nullptr); // loaded and kept
    EXPECT_EQ(settings.currentLocale(), AppLocale::fr);
    EXPECT_EQ(provider.current(), settings.translations(AppLocale::fr));
    EXPECT_EQ(changed.count(), 1);
}

TEST_F(LocaleSwitching, OnlyTheLastProviderIsTold)
{
    // The newest provider takes over the notifications from the fixture's one, which stays alive
    // but hears nothing more.
    auto later = std::make_unique<TranslationProvider>(settings);
    QSignalSpy laterChanged(later.get(), &TranslationProvider::currentChanged);
    auto task = settings.setLocale(AppLocale::it);
    clock.advance(100);
    EXPECT_EQ(laterChanged.count(), 1);
    EXPECT_EQ(changed.count(), 0);

    // Destroying the newer provider does not hand the notifications back to the fixture's. A
    // switch must still work with no provider attached.
    later.reset(); // unmounted: switches reach no provider
    auto back = settings.setLocale(AppLocale::en);
    EXPECT_TRUE(back.isReady());
    EXPECT_EQ(changed.count(), 0);
}

TEST(TextsSingleton, QmlReadsTextsThroughTheProvider)
{
    test::TempDataRoot root;
    AppContext context(root.paths());
    QQmlEngine engine;
    // The component looks up Texts in this engine, so the singletons have to be provided before it
    // is created.
    context.provideQmlSingletons(engine);
    engine.addImportPath(u"qrc:/"_s);
    QQmlComponent component(&engine);
    // The keys "delete" and "or" are reserved words in C++ but must be readable from QML under
    // their plain names. The last two properties catch the exception inside the binding, which
    // turns a failed call into text that can be checked.
    component.setData(R"(import QtQml
import Zorvan
QtObject {
    property string plain: Texts.current.common.cancel
    property string reserved: Texts.current.common.delete + "/" + Texts.current.auth.or
    property string sub: Texts.current.common.ratingSource.imdb
    property string counted: Texts.current.music.trackCount({n: 1}) + "/" + Texts.current.music.trackCount({n: 2})
    property string named: Texts.current.addServer.connectToMediaBrowserCardSubtitleScoped({name: "Kids", product: "Emby"})
    property string anyValue: Texts.current.common.seasonNumber({number: 4})
    property string missing: { try { return Texts.current.music.trackCount({}) } catch (e) { return "error: " + e.message } }
    property string notWhole: { try { return Texts.current.music.trackCount({n: 1.5}) } catch (e) { return "error" } }
}
)",
                      QUrl(u"qrc:/test/texts.qml"_s));
    std::unique_ptr<QObject> object(component.create());
    // create() returns null when the QML does not load, so stop here with the component's own
    // error text.
    ASSERT_TRUE(object) << component.errorString().toStdString();
    EXPECT_EQ(object->property("plain").toString(), u"Cancel"_s);
    EXPECT_EQ(object->property("reserved").toString(), u"Delete/or"_s);
    EXPECT_EQ(object->property("sub").toString(), u"IMDb"_s);
    EXPECT_EQ(object->property("counted").toString(), u"1 track/2 tracks"_s);
    EXPECT_EQ(object->property("named").toString(), u"Sign in to your Emby server. Binds to Kids."_s);
    EXPECT_EQ(object->property("anyValue").toString(), u"Season 4"_s);
    // A missing parameter throws, and the message names the text's key, so a wrong call can be
    // found from the error alone.
    EXPECT_TRUE(object->property("missing").toString().startsWith(u"error: music.trackCount"_s))
            << object->property("missing").toString().toStdString();
    // A count must be a whole number; 1.5 throws and is not rounded.
    EXPECT_EQ(object->property("notWhole").toString(), u"error"_s);
}
