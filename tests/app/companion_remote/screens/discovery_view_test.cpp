/*
 * Drives DiscoveryViewState through a scripted environment, then checks the pairing error texts,
 * the platform icons, the hosts model and finally the QML view drawn over the same state. The
 * environment's answers are promises: a test mounts the state, settles cryptoResult or
 * connectResult, and drains the event loop before it looks at the section. Requests made by the
 * state are recorded as text in env.calls, so a test can also prove that something was not asked
 * for. Time is scripted as well, and the search timeout passes when a test advances the timeline.
 */
#include "app/companion_remote/screens/discovery_view.h"

#include "app/i18n/translation_provider.h"
#include "app/services/base_peer_service.h"
#include "app/utils/errors.h"
#include "tests/app/companion_remote/screens/scripted_companion_screens.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/memory_log.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace zorvan;
using namespace zorvan::test;

namespace {

using Section = DiscoveryViewState::Section;

// Shared by the state, model and view tests. Tests that send {den, attic} rely on that order, with
// den at row 0 and attic at row 1.
const DiscoveredHost den = discoveredHost(u"host-den"_s, u"Den PC"_s, u"Windows"_s);
const DiscoveredHost attic = discoveredHost(u"host-attic"_s, u"Attic"_s, u"linux"_s);

class DiscoveryViewTest : public ::testing::Test
{
protected:
    // The log is shared between tests, so a warning left by an earlier one could otherwise satisfy
    // a later check.
    DiscoveryViewTest() { MemoryLogOutput::clearLogs(); }
    // Runs after every test of the fixture, including those that never mounted this view or
    // already unmounted it, so unmount has to accept both.
    ~DiscoveryViewTest() override { view.unmount(); }

    // Mounted, crypto answered, the search running.
    void searching()
    {
        view.mount();
        env.cryptoResult.setValue(true);
        drainEvents();
        // A fatal failure here leaves only this helper; the calling test goes on.
        ASSERT_EQ(view.section(), Section::searching);
    }

    // Declared before the view, which is built on it, so that it is still alive when the view is
    // destroyed.
    ScriptedDiscoveryViewEnvironment env;
    DiscoveryViewState view{env};
};

TEST_F(DiscoveryViewTest, TheCryptoCheckComesFirstThenTheSearchEndsAfterTenSeconds)
{
    view.mount();
    drainEvents();
    // The crypto promise is still open, so the state has to wait here however often events are
    // drained.
    EXPECT_EQ(view.section(), Section::initializing);
    EXPECT_TRUE(view.initializingCrypto());
    EXPECT_EQ(env.calls, QStringList{u"crypto"_s}) << "nothing searched before the contexts exist";

    env.cryptoResult.setValue(true);
    drainEvents();
    EXPECT_TRUE(view.cryptoReady());
    EXPECT_FALSE(view.initializingCrypto());
    EXPECT_EQ(view.section(), Section::searching);
    EXPECT_EQ(env.subscriptions, 1);

    // Pins the exact limit: one millisecond short of the timeout the search still runs, and the
    // next millisecond ends it.
    env.timeline.advance(DiscoveryViewState::searchTimeoutMs - 1);
    EXPECT_EQ(view.section(), Section::searching);
    env.timeline.advance(1);
    EXPECT_EQ(view.section(), Section::noDevices);
    EXPECT_FALSE(view.isSearching());

    // A beacon that arrives later still fills the list.
    env.sendHosts({den, attic});
    // The timeout ends the search but not the subscription, so the listener can still move the
    // section from noDevices to hosts.
    EXPECT_EQ(view.section(), Section::hosts);
    ASSERT_EQ(view.hostsModel()->count(), 2);
    EXPECT_EQ(view.hostsModel()->data(view.hostsModel()->index(1), DiscoveredHostsModel::NameRole), u"Attic"_s);
}

TEST_F(DiscoveryViewTest, WithoutContextsTheSectionAsksForTheCodeOrWarnsAndSearchesNothing)
{
    // The section depends on whether any code is stored, not only on the failed check: no code
    // leads to the prompt, while a stored code that yields no contexts leads to the warning. A
    // check that throws ends in the same section as one that answers false, but is also logged.
    struct Case
    {
        const char *name;
        bool codes;
        bool cryptoThrows;
        Section section;
    };
    const Case cases[] = {
            {"no code typed yet", false, false, Section::needsPairingCode},
            {"codes but no identity", true, false, Section::cryptoUnavailable},
            {"the check failed", true, true, Section::cryptoUnavailable},
    };
    for (const Case &c : cases) {
        MemoryLogOutput::clearLogs();
        // Each case gets its own environment and state, because a settled promise and the recorded
        // calls would carry over into the next.
        ScriptedDiscoveryViewEnvironment scripted;
        scripted.contexts = false;
        scripted.codes = c.codes;
        DiscoveryViewState state(scripted);
        state.mount();
        if (c.cryptoThrows)
            scripted.cryptoResult.setException(std::make_exception_ptr(StateError(u"no identity"_s)));
        else
            scripted.cryptoResult.setValue(false);
        drainEvents();
        EXPECT_EQ(state.section(), c.section) << c.name;
        EXPECT_FALSE(state.isSearching()) << c.name;
        EXPECT_FALSE(state.cryptoReady()) << c.name;
        EXPECT_EQ(scripted.subscriptions, 0) << c.name;
        // Compared with the flag and not just expected true, so the two cases that merely answer
        // false must stay silent. That relies on the log being cleared at the top of each round.
        EXPECT_EQ(logged(LogLevel::warning, u"CompanionRemote: crypto init failed"_s), c.cryptoThrows) << c.name;
        // The manual section opens all the same.
        state.toggleManualEntry();
        EXPECT_TRUE(state.showManualEntry()) << c.name;
        state.unmount();
    }
}

TEST_F(DiscoveryViewTest, ATypedCodeIsKeptThenTheViewSearchesWithIt)
{
    env.contexts = false;
    env.codes = false;
    // Stands in for the provider's check: a returned text refuses the code and nullopt accepts it.
    // It counts raw characters, dashes included, so "abcde" has 5 and is refused, while the
    // grouped code below has 29 and passes.
    env.codeCheck = [](const QString &text) -> std::optional<QString> {
        if (text.size() < 25)
            return u"Enter the 25-character code shown on the host"_s;
        return std::nullopt;
    };
    view.mount();
    env.cryptoResult.setValue(false);
    drainEvents();
    ASSERT_EQ(view.section(), Section::needsPairingCode);

    view.pairingCodeController()->setText(u"abcde"_s);
    runTask(view.addPairingCode());
    EXPECT_EQ(view.pairingCodeErrorText(), u"Enter the 25-character code shown on the host"_s);
    EXPECT_EQ(view.pairingCodeController()->text(), u"abcde"_s) << "a refused code stays to be corrected";
    EXPECT_EQ(view.section(), Section::needsPairingCode);

    view.pairingCodeController()->setText(u"abcde-fghjk-mnpqr-stvwx-yz012"_s);
    // The first promise was already settled with false. A new one is needed for the second check,
    // and it is answered in advance so that addPairingCode can run to its end.
    env.cryptoResult = Promise<bool>();
    env.cryptoResult.setValue(true);
    runTask(view.addPairingCode());
    drainEvents();
    EXPECT_EQ(view.pairingCodeErrorText(), QString());
    EXPECT_EQ(view.pairingCodeController()->text(), QString());
    EXPECT_TRUE(env.calls.contains(u"code abcde-fghjk-mnpqr-stvwx-yz012"_s)) << "the provider reads the text itself";
    // One check came from mounting and one from the accepted code. The refused code must not have
    // started another.
    EXPECT_EQ(env.calls.count(u"crypto"_s), 2);
    EXPECT_EQ(view.section(), Section::searching);
    EXPECT_EQ(env.subscriptions, 1);
}

TEST_F(DiscoveryViewTest, PickingAHostEmptiesTheListAndAFailureShowsAboveTheNoDevicesNotice)
{
    searching();
    env.sendHosts({den, attic});
    ASSERT_EQ(view.section(), Section::hosts);

    // Row 1 is attic, so the recorded call must carry host-attic.
    view.connectToHost(1);
    drainEvents();
    EXPECT_TRUE(view.isConnecting());
    EXPECT_EQ(view.hostsModel()->count(), 0) << "the stopping listener's empty list arrives at once";
    EXPECT_TRUE(env.calls.contains(u"stop discovery"_s));
    EXPECT_TRUE(env.calls.contains(u"connect host host-attic"_s));
    // The list is already empty, so this also asks for a row that no longer exists; the call must
    // simply do nothing.
    view.connectToHost(0);
    drainEvents();
    EXPECT_EQ(env.calls.count(u"connect host host-den"_s), 0) << "cards do nothing while connecting";

    // The shown message is chosen by the error's type, so the peer's own text "refused" does not
    // appear in it.
    env.connectResult.setException(std::make_exception_ptr(PeerError(PeerErrorType::connectionFailed, u"refused"_s)));
    drainEvents();
    EXPECT_FALSE(view.isConnecting());
    EXPECT_EQ(view.errorMessageText(), u"Device not found. Make sure Zorvan is running on the host."_s);
    EXPECT_TRUE(logged(LogLevel::warning, u"Failed to connect"_s));
    // The hosts had ended the search: the error card stands above the notice.
    EXPECT_EQ(view.section(), Section::noDevices);
    // Moves past a full search period to show that the failed connect neither restarted the search
    // nor left a timer that changes the section.
    env.timeline.advance(DiscoveryViewState::searchTimeoutMs);
    EXPECT_EQ(view.section(), Section::noDevices);
    EXPECT_EQ(env.subscriptions, 1) << "discovery stays stopped";
}

TEST_F(DiscoveryViewTest, TheManualAddressIsCheckedOnSubmitAndSavedOnlyAfterAJoin)
{
    struct Case
    {
        QString typed;
        QString error;
    };
    // Blank input counts as missing, even when it is only spaces. An address without a colon and
    // one with two colons both fail the format, and surrounding spaces are accepted.
    const Case cases[] = {
            {u""_s, u"Please enter host address"_s},
            {u"   "_s, u"Please enter host address"_s},
            {u"192.168.1.100"_s, u"Format must be IP:port (e.g., 192.168.1.100:48632)"_s},
            {u"a:b:c"_s, u"Format must be IP:port (e.g., 192.168.1.100:48632)"_s},
            {u" 192.168.1.100:48632 "_s, QString()},
    };
    searching();
    for (const Case &c : cases) {
        // The validator returns nullopt for a good address; value_or turns that into the empty
        // string the table uses for "no error".
        EXPECT_EQ(validateCompanionHostAddress(env.texts(), c.typed).value_or(QString()), c.error)
                << c.typed.toStdString();
        // The good address would really start a connect, whose promise is still open, so it is
        // left for the steps below.
        if (c.error.isEmpty())
            continue;
        view.hostAddressController()->setText(c.typed);
        runTask(view.connectToManualAddress());
        EXPECT_EQ(view.hostAddressErrorText(), c.error) << c.typed.toStdString();
    }
    EXPECT_FALSE(env.calls.contains(u"stop discovery"_s)) << "nothing dialled for a refused address";

    // A join that fails stores nothing.
    view.hostAddressController()->setText(u" 192.168.1.100:48632 "_s);
    // Unlike connectToManualAddress, this is not awaited here. The connect stays pending until the
    // test settles connectResult, so both outcomes can be observed from the outside.
    view.submitManualAddress();
    drainEvents();
    EXPECT_EQ(view.hostAddressErrorText(), QString());
    EXPECT_TRUE(env.calls.contains(u"connect manual 192.168.1.100:48632"_s));
    env.connectResult.setException(std::make_exception_ptr(
            PeerError(PeerErrorType::authFailed, u"Couldn't start secure connection. Sign in to Plex first."_s)));
    drainEvents();
    // The error carries a different sentence about signing in, yet the text for authFailed is
    // shown: for this type the message comes from the translations.
    EXPECT_EQ(view.errorMessageText(), u"Authentication failed. Both devices need the same Plex account."_s);
    EXPECT_EQ(env.basics.store->read(SettingsCatalogue::companionRemoteLastHostAddress), std::nullopt);

    // One that joins stores the trimmed address.
    env.connectResult = Promise<void>();
    // The text field still holds the untrimmed address from the failed try, so the same input is
    // submitted again with a fresh promise.
    view.submitManualAddress();
    drainEvents();
    EXPECT_TRUE(view.isConnecting());
    // A new attempt clears the previous error at once, before its own outcome is known.
    EXPECT_TRUE(view.errorMessage() == std::nullopt);
    env.connectResult.setValue();
    // Saving takes further turns of the event loop after the join succeeds. Waiting for
    // isConnecting to drop makes the read below safe from running before the write.
    EXPECT_TRUE(spinUntil([&] { return !view.isConnecting(); })) << "the address is written, then the connect ends";
    EXPECT_EQ(env.basics.store->read(SettingsCatalogue::companionRemoteLastHostAddress),
              std::optional(u"192.168.1.100:48632"_s));
}

TEST_F(DiscoveryViewTest, ASavedAddressOpensTheManualSectionUnlessTheUserTypedFirst)
{
    runTask(env.basics.store->write(SettingsCatalogue::companionRemoteLastHostAddress,
                                    std::optional(u"10.0.0.5:48632"_s)));
    // The second round shows that reading the address does not use it up and that unmounting does
    // not erase it.
    for (int visit = 0; visit < 2; ++visit) {
        DiscoveryViewState fresh(env);
        fresh.mount();
        drainEvents();
        EXPECT_EQ(fresh.hostAddressController()->text(), u"10.0.0.5:48632"_s);
        EXPECT_TRUE(fresh.showManualEntry());
        fresh.unmount();
    }
    // Typed before the saved address was read.
    DiscoveryViewState typing(env);
    // Mounting is what starts the read of the saved address, so this text is in place before the
    // answer arrives. Existing text wins, and the section then stays closed too.
    typing.hostAddressController()->setText(u"10.0.0.9:1"_s);
    typing.mount();
    drainEvents();
    EXPECT_EQ(typing.hostAddressController()->text(), u"10.0.0.9:1"_s);
    EXPECT_FALSE(typing.showManualEntry());
    typing.unmount();
}

TEST_F(DiscoveryViewTest, LeavingEndsTheSubscriptionTheTimerAndDiscovery)
{
    searching();
    ASSERT_TRUE(env.listener);
    view.unmount();
    EXPECT_FALSE(env.listener) << "the subscription is cancelled";
    // A timer left behind would fire into a state that has been unmounted.
    EXPECT_EQ(env.timeline.pendingTimers(), 0);
    EXPECT_TRUE(env.calls.contains(u"stop discovery"_s));
    env.timeline.advance(DiscoveryViewState::searchTimeoutMs);
    // Unmounting does not reset the section, so the last one remains. A timeout still in effect
    // would have turned it into noDevices.
    EXPECT_EQ(view.section(), Section::searching) << "a late timer changes nothing";
}

TEST(CompanionRemotePairingErrorTest, EachErrorGetsItsPairingMessageInTheTablesOrder)
{
    i18n::LocaleSettings locale;
    const i18n::Translations &texts = locale.currentTranslations();
    const QString timedOut = u"Connection timed out. Use the same network on both devices."_s;
    const QString notFound = u"Device not found. Make sure Zorvan is running on the host."_s;
    const QString auth = u"Authentication failed. Both devices need the same Plex account."_s;
    struct Case
    {
        std::exception_ptr error;
        QString text;
    };
    // Peer errors are sorted by type first. A type without a pairing message shows the peer's text
    // as it is, so a serverError reading "timeout" stays "timeout" and does not become the
    // timed-out message.
    auto peer = [](PeerErrorType type, const QString &message) {
        return std::make_exception_ptr(PeerError(type, message));
    };
    // Errors of other kinds have only their text to go by. "timeout", "Timed out", "Failed to
    // connect" and "Authentication failed" are matched with their exact case, and whatever matches
    // none gets the "Failed to connect: " prefix. "Failed to connect: refused" is matched before
    // that step, so the prefix is not doubled.
    auto plain = [](const char *what) { return std::make_exception_ptr(std::runtime_error(what)); };
    const Case cases[] = {
            {peer(PeerErrorType::timeout, u"Timed out joining session"_s), timedOut},
            {peer(PeerErrorType::connectionFailed, u"Failed to connect to any address"_s), notFound},
            {peer(PeerErrorType::invalidSession, u"x"_s), notFound},
            {peer(PeerErrorType::authFailed, u"Authentication failed"_s), auth},
            {peer(PeerErrorType::networkError, u"No network interface found"_s), u"No network interface found"_s},
            {peer(PeerErrorType::serverError, u"timeout"_s), u"timeout"_s},
            {plain("socket timeout"), timedOut},
            {plain("Timed out waiting"), timedOut},
            {plain("Failed to connect: refused"), notFound},
            {plain("Authentication failed here"), auth},
            // Case-sensitive, and only the first "Exception: " goes, also inside a word.
            {plain("TIMEOUT"), u"Failed to connect: TIMEOUT"_s},
            {plain("HandshakeException: bad Exception: frame"), u"Failed to connect: Handshakebad Exception: frame"_s},
            {plain("timed out"), u"Failed to connect: timed out"_s},
    };
    for (const Case &c : cases)
        EXPECT_EQ(companionRemotePairingErrorMessage(texts, c.error), c.text)
                << describeError(c.error).text.toStdString();
}

TEST(CompanionRemotePlatformIconTest, DesktopsLaptopAndPhone)
{
    struct Case
    {
        QString platform;
        int icon;
    };
    // Platform names are matched without regard to case, since hosts send them in differing forms.
    // An unknown or empty name gets the same icon as android, so a card always has one.
    const Case cases[] = {{u"macOS"_s, 0xE30B},   {u"windows"_s, 0xE30C}, {u"Windows"_s, 0xE30C}, {u"LINUX"_s, 0xE31E},
                          {u"android"_s, 0xE32C}, {u"unknown"_s, 0xE32C}, {u""_s, 0xE32C}};
    for (const Case &c : cases)
        EXPECT_EQ(companionRemotePlatformIcon(c.platform), c.icon) << c.platform.toStdString();
    EXPECT_NE(companionRemotePlatformIcon(u"macos"_s), companionRemotePlatformIcon(u"windows"_s));
}

TEST(DiscoveredHostsModelTest, ListsFollowTheListener)
{
    DiscoveredHostsModel model;
    // Attached before the first change so that it follows every update. In Fatal mode an
    // inconsistent model signal or index aborts the run at that point.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QSignalSpy counts(&model, &DiscoveredHostsModel::countChanged);
    model.setHosts({den});
    model.setHosts({den});
    // The new host goes in front of den, so row 0 must now give attic's data and not den's.
    model.setHosts({attic, den});
    EXPECT_EQ(model.rowCount(), 2);
    EXPECT_EQ(model.data(model.index(0), DiscoveredHostsModel::PlatformRole), u"linux"_s);
    EXPECT_EQ(model.data(model.index(0), DiscoveredHostsModel::PlatformIconRole), 0xE31E);
    model.setHosts({});
    EXPECT_EQ(model.rowCount(), 0);
    // The signal follows the number of rows, not each call: 0 to 1, then 1 to 1 without a signal,
    // 1 to 2, and 2 to 0 make three.
    EXPECT_EQ(counts.count(), 3);
}

// The view drawn over the scripted provider.
class DiscoveryViewScene : public UiScene
{
protected:
    void SetUp() override
    {
        // The QML looks these singletons up by name, so the engine must have them before the
        // component is created.
        QmlSingletons::provide(engine, translations);
        loadHome(homeButtonQml);
        QQmlComponent component(&engine, QUrl(u"qrc:/Zorvan/companion_remote/screens/DiscoveryView.qml"_s));
        // The state is handed over as an initial property, so it is set before the component
        // completes and the view can mount it then.
        page = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{u"view"_s, QVariant::fromValue(&state)}}));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        // This sets only the visual parent. The page remains the fixture's to delete.
        page->setParentItem(home);
        page->setSize(QSizeF(800, 600));
        frame(2);
    }
    void TearDown() override
    {
        // The page goes first, while the state it shows and the scene it sits in still exist. The
        // pointer is null if a test has already deleted the page, and deleting null does nothing.
        delete page;
        drainEvents();
        UiScene::TearDown();
    }
    bool shown(const char *name) const
    {
        // A missing item counts as not shown, so callers need not know whether a hidden section is
        // unloaded or merely invisible. An item inside a hidden parent also reports false.
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    // The page uses the engine from the base class together with these members, which is why
    // TearDown deletes it before any of them are destroyed.
    i18n::TranslationProvider translations{locale};
    ScriptedDiscoveryViewEnvironment env;
    DiscoveryViewState state{env};
    QQuickItem *page = nullptr;
};

TEST_F(DiscoveryViewScene, TheSectionsDrawAndSelectOnTheHeaderOpensTheForm)
{
    EXPECT_TRUE(state.isMounted()) << "the view mounts its state";
    // The crypto check is still unanswered here, so the searching display also covers the
    // initializing section.
    EXPECT_TRUE(shown("DiscoverySearching"));
    env.cryptoResult.setValue(true);
    drainEvents();
    env.sendHosts({den, attic});
    // Bindings and layout need frames to settle after the state changes, before visibility is
    // read.
    frame(2);
    EXPECT_TRUE(shown("DiscoveryHosts"));
    EXPECT_FALSE(shown("DiscoverySearching"));
    ASSERT_TRUE(item("DiscoveryHost0"));
    EXPECT_EQ(item("DiscoveryHost1")->property("title").toString(), u"Attic"_s);

    EXPECT_FALSE(shown("CompanionManualForm"));
    // The key press goes to whichever item has focus, so focus is requested first and given a
    // frame to take effect.
    ASSERT_TRUE(qobject_cast<FocusableWrapperState *>(item("CompanionManualToggle"))->requestFocus());
    frame();
    press(Qt::Key_Return);
    frame(2);
    EXPECT_TRUE(shown("CompanionManualForm"));
    EXPECT_TRUE(shown("CompanionHostAddress"));
    EXPECT_TRUE(shown("CompanionConnect"));

    // A host card takes Select like a tap.
    ASSERT_TRUE(qobject_cast<FocusableWrapperState *>(item("DiscoveryHost0"))->requestFocus());
    frame();
    press(Qt::Key_Return);
    drainEvents();
    EXPECT_TRUE(env.calls.contains(u"connect host host-den"_s));
    // Settling the pending connect with an error ends it and makes the card appear.
    env.connectResult.setException(std::make_exception_ptr(PeerError(PeerErrorType::timeout, u"late"_s)));
    drainEvents();
    frame(2);
    EXPECT_TRUE(shown("DiscoveryErrorCard"));

    delete page;
    // Clearing the pointer keeps TearDown from deleting the page a second time.
    page = nullptr;
    EXPECT_FALSE(state.isMounted()) << "the view's end unmounts its state";
}

} // namespace
