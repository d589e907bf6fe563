/*
 * Drives the remote screen's state against a scripted session, first on its own and then behind
 * the real QML page. A test sets fields on the environment and calls `update()`, which makes the
 * screen read them again; what the screen does in return is collected in `sent`, `calls` and
 * `discoveryViewsMade`. The environment is handed over by reference, so it is declared before the
 * screen and outlives it. The scene fixture adds a window, finds items by name and gathers QML
 * warnings, which its tests expect to be none.
 */
#include "app/companion_remote/screens/mobile_remote_screen.h"

#include "app/i18n/translation_provider.h"
#include "app/utils/enum_names.h"
#include "app/widgets/text_input/text_editing_controller.h"
#include "tests/app/companion_remote/screens/scripted_companion_screens.h"
#include "tests/app/widgets/ui_scene.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::drainEvents;

// The remote screen's surroundings, scripted: the session as fields
// (update() tells the screen), every command and action recorded, the
// confirmation answered by a promise, discovery views made over a scripted
// discovery environment when asked for.
class ScriptedMobileRemoteEnvironment final : public MobileRemoteScreenEnvironment
{
public:
    // Answers a confirmation that may still be awaited, then lets the waiting coroutine run to its
    // end while the members it uses still exist. Without this a test that ends mid-question would
    // leave it suspended.
    ~ScriptedMobileRemoteEnvironment() override
    {
        confirmResult.setValue(false);
        drainEvents();
    }

    // Changing these fields tells the screen nothing by itself. A test can therefore set several
    // and have them seen together at one `update()`.
    bool reconnecting = false;
    bool connected = false;
    int attempts = 0;
    bool player = false;
    QString device;
    bool desktop = true;
    QStringList calls;
    // Kept in sending order. Tests clear it between steps, so that each expectation covers one
    // step.
    std::vector<RemoteCommand> sent;
    // One promise serves one question, so a test that needs both answers makes a new environment
    // for each.
    Promise<bool> confirmResult;
    // Makes real discovery views (over `discovery`) rather than none.
    bool makeDiscoveryViews = false;
    test::ScriptedDiscoveryViewEnvironment discovery;
    // Counts requests, and so goes up even when the answer is null.
    int discoveryViewsMade = 0;
    i18n::LocaleSettings locale;

    void update() { Q_EMIT changed(); }

    bool isReconnecting() const override { return reconnecting; }
    bool isConnected() const override { return connected; }
    int reconnectAttempts() const override { return attempts; }
    bool playerActive() const override { return player; }
    // A device counts as connected when it has a name. The name, the platform and this answer
    // therefore cannot disagree.
    bool hasConnectedDevice() const override { return !device.isEmpty(); }
    QString connectedDeviceName() const override { return device; }
    QString connectedDevicePlatform() const override { return device.isEmpty() ? QString() : u"linux"_s; }
    bool isDesktop() const override { return desktop; }
    void sendCommand(RemoteCommandType type, std::optional<QVariantMap> data) override
    {
        sent.emplace_back(type, std::move(data));
    }
    QCoro::Task<void> cancelReconnect() override
    {
        calls.append(u"cancel"_s);
        co_return;
    }
    QCoro::Task<void> retryReconnectNow() override
    {
        calls.append(u"retry"_s);
        co_return;
    }
    QCoro::Task<void> leaveSession() override
    {
        calls.append(u"leave"_s);
        co_return;
    }
    QCoro::Task<bool> confirmDisconnect() override
    {
        // Recorded before the wait, so tests can tell a question that was asked from one that was
        // answered.
        calls.append(u"confirm"_s);
        co_return co_await confirmResult.future();
    }
    DiscoveryViewState *createDiscoveryView(QObject *parent) override
    {
        ++discoveryViewsMade;
        // The default null keeps the state tests free of discovery. The scene turns real views on
        // because it draws that body.
        return makeDiscoveryViews ? new DiscoveryViewState(discovery, parent) : nullptr;
    }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
};

// Reduces commands to their names, which makes a failed comparison readable. The data a command
// carries is dropped here and has to be checked separately.
QStringList typesOf(const std::vector<RemoteCommand> &commands)
{
    QStringList types;
    for (const RemoteCommand &command : commands)
        types.append(enumName(command.type()));
    return types;
}

// Reads labels through the model's public role interface, in row order, as a view would.
QStringList labelsOf(const RemoteActionListModel &model)
{
    QStringList labels;
    for (int row = 0; row < model.rowCount(); ++row)
        labels.append(model.data(model.index(row), RemoteActionListModel::LabelRole).toString());
    return labels;
}

using Body = MobileRemoteScreenState::Body;

TEST(MobileRemoteScreenTest, TheBodyFollowsTheSessionAndTheTabResetsOnlyAwayFromTheRemoteControl)
{
    ScriptedMobileRemoteEnvironment env;
    MobileRemoteScreenState screen(env);
    // With neither flag set the screen falls to discovery, and its constructor already asks for
    // the view rather than waiting for a first `update()`.
    EXPECT_EQ(screen.body(), Body::discovery);
    EXPECT_EQ(env.discoveryViewsMade, 1);

    env.connected = true;
    env.update();
    EXPECT_EQ(screen.body(), Body::remote);
    screen.setSelectedTab(MobileRemoteScreenState::moreTab);
    // An index outside the tabs is ignored, not clamped: the More tab chosen just before stays
    // selected.
    screen.setSelectedTab(7); // no such tab
    EXPECT_EQ(screen.selectedTab(), MobileRemoteScreenState::moreTab);

    // The host's player opening keeps the tab.
    env.player = true;
    env.update();
    EXPECT_EQ(screen.selectedTab(), MobileRemoteScreenState::moreTab);

    // Reconnecting (also while still reported connected) shows the panel;
    // the remote control comes back on the Remote tab.
    env.reconnecting = true;
    env.attempts = 1;
    // `connected` is still true here, so this shows that reconnecting wins when both flags are
    // set.
    env.update();
    EXPECT_EQ(screen.body(), Body::reconnecting);
    EXPECT_EQ(screen.attemptText(), u"Attempt 1 of 5"_s);
    // Only the attempt number changes here, so the text has to follow the count while the body
    // stays the same.
    env.attempts = 4;
    env.update();
    EXPECT_EQ(screen.attemptText(), u"Attempt 4 of 5"_s);
    env.reconnecting = false;
    env.update();
    EXPECT_EQ(screen.body(), Body::remote);
    // The More tab was selected before the reconnect. Finding the Remote tab now proves a reset on
    // the way, not just a kept selection.
    EXPECT_EQ(screen.selectedTab(), MobileRemoteScreenState::remoteTab);

    // Dropping to the discovery view makes a new one; the remote control
    // after it starts on the Remote tab again.
    screen.setSelectedTab(MobileRemoteScreenState::playTab);
    env.connected = false;
    env.update();
    EXPECT_EQ(screen.body(), Body::discovery);
    // The first view came from the constructor. A second one shows that the old view is not kept
    // for the next time discovery is shown.
    EXPECT_EQ(env.discoveryViewsMade, 2);
    env.connected = true;
    env.update();
    // The Play tab was chosen before the drop, so the Remote tab here can only come from a reset.
    EXPECT_EQ(screen.selectedTab(), MobileRemoteScreenState::remoteTab);
}

TEST(MobileRemoteScreenTest, ThePlayerSwapsTheTabChipsAndTheMoreCardsWithoutLeavingTheTab)
{
    ScriptedMobileRemoteEnvironment env;
    // Set before the screen is built, so the remote control is there from the start and no
    // `update()` is needed.
    env.connected = true;
    MobileRemoteScreenState screen(env);
    // The testers watch both models for the rest of the test and abort on a change that breaks the
    // item model rules, such as rows that alter without the matching signals. They have to be
    // attached before the player flag first changes.
    QAbstractItemModelTester chipsTester(screen.tabChips(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    QAbstractItemModelTester cardsTester(screen.moreCards(), QAbstractItemModelTester::FailureReportingMode::Fatal);
    screen.setSelectedTab(MobileRemoteScreenState::remoteTab);

    EXPECT_EQ(labelsOf(*screen.tabChips()),
              (QStringList{u"Discover"_s, u"Libraries"_s, u"Search"_s, u"Downloads"_s, u"Settings"_s}));
    EXPECT_EQ(labelsOf(*screen.moreCards()), QStringList{u"Search"_s});

    // Starts from no player, so the three rounds cover opening, closing and opening again. The
    // last round leaves the player on for the check after the loop.
    for (const bool player : {true, false, true}) {
        SCOPED_TRACE(player);
        env.player = player;
        env.update();
        EXPECT_EQ(screen.playerActive(), player);
        EXPECT_EQ(screen.selectedTab(), MobileRemoteScreenState::remoteTab);
        // The chips go away altogether while the player is open, whereas the cards are exchanged
        // for others.
        EXPECT_EQ(screen.tabChips()->count(), player ? 0 : 5);
        EXPECT_EQ(labelsOf(*screen.moreCards()),
                  player ? (QStringList{u"Fullscreen"_s, u"Subtitles"_s, u"Audio"_s}) : QStringList{u"Search"_s});
    }

    // A notification that changes nothing resets neither list.
    QSignalSpy resets(screen.moreCards(), &QAbstractItemModel::modelReset);
    env.update();
    EXPECT_EQ(resets.count(), 0);
}

TEST(MobileRemoteScreenTest, ChipsAndCardsSendTheirCommandAndTheSearchOnesOpenTheSheet)
{
    ScriptedMobileRemoteEnvironment env;
    env.connected = true;
    MobileRemoteScreenState screen(env);
    QSignalSpy sheets(&screen, &MobileRemoteScreenState::searchSheetRequested);

    // Covers all five rows, and the call after the loop uses the first row past the end. That one
    // must add neither a command nor a sheet request.
    for (int row = 0; row < 5; ++row)
        screen.activateChip(row);
    screen.activateChip(5); // no such chip
    EXPECT_EQ(typesOf(env.sent),
              (QStringList{u"tabDiscover"_s, u"tabLibraries"_s, u"tabSearch"_s, u"tabDownloads"_s, u"tabSettings"_s}));
    EXPECT_EQ(sheets.count(), 1) << "only the Search chip opens the sheet, after sending tabSearch";

    // The More tab's Search card opens the sheet without sending anything.
    env.sent.clear();
    // Without a player, row 0 is the Search card. The count of 2 below is the Search chip's
    // request plus this one.
    screen.activateCard(0);
    EXPECT_TRUE(env.sent.empty());
    EXPECT_EQ(sheets.count(), 2);

    env.player = true;
    env.update();
    // The same row numbers now mean other cards: row 0 is Fullscreen. The cards must follow the
    // player, or row 0 would open the sheet a third time.
    for (int row = 0; row < 3; ++row)
        screen.activateCard(row);
    EXPECT_EQ(typesOf(env.sent), (QStringList{u"fullscreen"_s, u"subtitles"_s, u"audioTracks"_s}));
    EXPECT_EQ(sheets.count(), 2);

    // The buttons by command name; a name no command has sends nothing.
    env.sent.clear();
    // Names are looked up as text, so an unknown one is possible. It is dropped silently, and the
    // five commands before it are unaffected.
    for (const QString &name : {u"home"_s, u"back"_s, u"contextMenu"_s, u"playPause"_s, u"volumeMute"_s, u"bogus"_s})
        screen.send(name);
    EXPECT_EQ(typesOf(env.sent),
              (QStringList{u"home"_s, u"back"_s, u"contextMenu"_s, u"playPause"_s, u"volumeMute"_s}));
    // `typesOf` leaves the data out, so its absence is checked here. These commands carry none at
    // all, not an empty map.
    for (const RemoteCommand &command : env.sent)
        EXPECT_FALSE(command.data().has_value());
}

TEST(MobileRemoteScreenTest, TheSearchSheetSendsTheTrimmedTextUnlessItIsBlankAndClosesEitherWay)
{
    // `query` is what should be sent, and nullopt stands for sending nothing. Trimming takes
    // whitespace off the ends and leaves the inner space of "the expanse".
    struct Case
    {
        QString typed;
        std::optional<QString> query;
    };
    const Case cases[] = {
            {u"dune"_s, u"dune"_s},    {u"  the expanse \n"_s, u"the expanse"_s},
            {u"   "_s, std::nullopt},  {u""_s, std::nullopt},
            {u"\t\n"_s, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed.toStdString());
        // Made anew for each case, so `sent` and the spy start from nothing and the counts of 1
        // are exact.
        ScriptedMobileRemoteEnvironment env;
        env.connected = true;
        MobileRemoteScreenState screen(env);
        QSignalSpy closed(&screen, &MobileRemoteScreenState::searchSheetClosed);
        screen.submitSearch(c.typed);
        // Checked before the blank cases leave the loop, because the sheet has to close for those
        // as well.
        EXPECT_EQ(closed.count(), 1);
        if (!c.query) {
            EXPECT_TRUE(env.sent.empty());
            continue;
        }
        // Fatal, since the next line reads the first element.
        ASSERT_EQ(env.sent.size(), 1u);
        // Compares the whole command, so the type and the `query` entry both have to match.
        EXPECT_EQ(env.sent[0], RemoteCommand(RemoteCommandType::search, QVariantMap{{u"query"_s, *c.query}}));
    }
}

TEST(MobileRemoteScreenTest, TheDPadSendsWhatLiesUnderThePointer)
{
    ScriptedMobileRemoteEnvironment env;
    env.connected = true;
    MobileRemoteScreenState screen(env);
    // Parts are plain numbers: 0 to 3 are the zones clockwise from up, and the centre and nothing
    // have constants of their own.
    struct Case
    {
        QPointF at;
        int part;
        std::optional<RemoteCommandType> sent;
    };
    // (160, 160) is about 70.7 from the middle, well inside the ring, but exactly on the diagonal
    // gap. (151, 110) is 41 from it, between the disc's edge at 40 and the ring's start at 43.
    const Case cases[] = {
            {{110, 110}, MobileRemoteScreenState::dpadCentre, RemoteCommandType::select},
            {{110, 10}, 0, RemoteCommandType::dpadUp},
            {{210, 110}, 1, RemoteCommandType::dpadRight},
            {{110, 200}, 2, RemoteCommandType::dpadDown},
            {{15, 110}, 3, RemoteCommandType::dpadLeft},
            {{110 + 50, 110 + 50}, MobileRemoteScreenState::dpadNothing, std::nullopt},
            {{110 + 41, 110}, MobileRemoteScreenState::dpadNothing, std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.at.x()).arg(c.at.y()).toStdString());
        env.sent.clear();
        const int part = screen.dpadPartAt(c.at.x(), c.at.y());
        EXPECT_EQ(part, c.part);
        // The part goes straight from one call to the other, `dpadNothing` included. Pressing that
        // must be harmless, because a caller need not filter it out first.
        screen.pressDPadPart(part);
        if (c.sent) {
            ASSERT_EQ(env.sent.size(), 1u);
            EXPECT_EQ(env.sent[0].type(), *c.sent);
        } else {
            EXPECT_TRUE(env.sent.empty());
        }
    }
    EXPECT_TRUE(screen.dpadZoneOutline(0).startsWith(u"M "_s));
    // Index 4 is one past the last zone and gives an empty path.
    EXPECT_TRUE(screen.dpadZoneOutline(4).isEmpty());
}

TEST(MobileRemoteScreenTest, DisconnectLeavesOnlyOnceConfirmedAndTheReconnectButtonsReachTheProvider)
{
    for (const bool confirmed : {false, true}) {
        SCOPED_TRACE(confirmed);
        ScriptedMobileRemoteEnvironment env;
        env.connected = true;
        MobileRemoteScreenState screen(env);
        screen.requestDisconnect();
        drainEvents();
        // Taken before the answer exists: asking alone must not leave the session.
        EXPECT_EQ(env.calls, QStringList{u"confirm"_s});
        env.confirmResult.setValue(confirmed);
        drainEvents();
        EXPECT_EQ(env.calls, confirmed ? (QStringList{u"confirm"_s, u"leave"_s}) : QStringList{u"confirm"_s});
    }

    // The screen gone while asking: the answer leaves nothing.
    ScriptedMobileRemoteEnvironment env;
    env.connected = true;
    // Held by pointer so that it can be destroyed while the question is still open.
    auto screen = std::make_unique<MobileRemoteScreenState>(env);
    screen->requestDisconnect();
    drainEvents();
    // Has to come before the answer. The coroutine then resumes with its screen gone, and even a
    // yes may not lead to `leaveSession()`.
    screen.reset();
    env.confirmResult.setValue(true);
    drainEvents();
    EXPECT_EQ(env.calls, QStringList{u"confirm"_s});

    env.reconnecting = true;
    MobileRemoteScreenState reconnecting(env);
    reconnecting.cancelReconnect();
    reconnecting.retryReconnectNow();
    drainEvents();
    // The list still holds the earlier "confirm", as the same environment is used on. The two
    // buttons add one entry each, in the order pressed.
    EXPECT_EQ(env.calls, (QStringList{u"confirm"_s, u"cancel"_s, u"retry"_s}));
}

// The page drawn offscreen over a scripted session in each of its bodies.
class MobileRemoteScreenScene : public test::UiScene
{
protected:
    // A fatal check that fails here skips the test body but not `TearDown()`, which therefore
    // tests `navigator` before using it.
    void SetUp() override
    {
        // Comes before any QML is loaded, since the pages use these singletons as they are
        // created.
        QmlSingletons::provide(engine, translations);
        engine.setOutputWarningsToStandardError(false);
        // Warnings are collected instead of printed, so that a test can fail on them at its end.
        // Connected before loading, so that those raised while the page is created count too.
        QObject::connect(&engine, &QQmlEngine::warnings, &engine, [this](const QList<QQmlError> &errors) {
            for (const QQmlError &error : errors)
                warnings.append(error.toString());
        });
        loadHome(test::homeButtonQml);
        env.makeDiscoveryViews = true;
        // Made before the page, which gets it as the initial property `screen` and so has it from
        // its first bindings on.
        state = std::make_unique<MobileRemoteScreenState>(env);
        QQmlComponent component(&engine, QUrl(u"qrc:/Zorvan/companion_remote/screens/MobileRemoteScreen.qml"_s));
        ASSERT_TRUE(component.isReady()) << component.errorString().toStdString();
        page = qobject_cast<QQuickItem *>(
                component.createWithInitialProperties({{u"screen"_s, QVariant::fromValue(state.get())}}));
        ASSERT_TRUE(page) << component.errorString().toStdString();
        navigator->pushRoute(page);
        frame(3);
    }
    void TearDown() override
    {
        // Takes the page off the stack while `state` and `env` still exist, because the page's
        // bindings read from them.
        while (navigator && navigator->depth() > 1) {
            navigator->pop();
            frame();
        }
        drainEvents();
        UiScene::TearDown();
    }
    // False both for an item that is hidden and for one that does not exist. A test that needs to
    // know the item is gone asks `item()` itself.
    bool shown(const char *name) const
    {
        QQuickItem *found = item(name);
        return found && found->isVisible();
    }

    i18n::TranslationProvider translations{locale};
    // Stands before `state`, so it is destroyed after it. The state refers to the environment for
    // as long as it lives.
    ScriptedMobileRemoteEnvironment env;
    std::unique_ptr<MobileRemoteScreenState> state;
    QQuickItem *page = nullptr;
    QStringList warnings;
};

TEST_F(MobileRemoteScreenScene, EachBodyDrawsWithoutWarningsAndTheTabsSwitchTheirContent)
{
    EXPECT_TRUE(shown("DiscoveryView"));
    EXPECT_FALSE(shown("RemoteDisconnect"));

    env.reconnecting = true;
    env.attempts = 2;
    env.update();
    frame(2);
    // Stricter than `shown()`: the discovery view must be gone, not merely hidden.
    EXPECT_FALSE(item("DiscoveryView"));
    ASSERT_TRUE(shown("RemoteAttemptText"));
    EXPECT_EQ(item("RemoteAttemptText")->property("text").toString(), u"Attempt 2 of 5"_s);

    env.reconnecting = false;
    env.connected = true;
    env.device = u"Living Room"_s;
    env.update();
    frame(2);
    EXPECT_TRUE(shown("RemoteDisconnect"));
    EXPECT_TRUE(shown("RemoteDeviceHeader"));
    EXPECT_EQ(item("RemoteDeviceName")->property("text").toString(), u"Living Room"_s);
    EXPECT_TRUE(shown("RemoteTab"));
    EXPECT_TRUE(shown("RemoteDPad"));
    // The fifth and last chip, which shows that the whole row was created.
    EXPECT_TRUE(shown("RemoteChip[4]"));
    EXPECT_FALSE(shown("PlayTab"));
    // At most 400 wide and centred on the 800-wide window.
    QQuickItem *control = item("RemoteControl");
    ASSERT_TRUE(control);
    EXPECT_EQ(control->width(), 400);
    // (800 - 400) / 2 = 200, measured in window coordinates so that the offsets of parent items
    // are included.
    EXPECT_EQ(control->mapToItem(window.contentItem(), QPointF(0, 0)).x(), 200);

    state->setSelectedTab(MobileRemoteScreenState::playTab);
    frame();
    EXPECT_TRUE(shown("PlayTab"));
    EXPECT_TRUE(shown("RemotePlayPause"));
    EXPECT_FALSE(shown("RemoteTab"));

    state->setSelectedTab(MobileRemoteScreenState::moreTab);
    env.player = true;
    env.update();
    frame();
    EXPECT_TRUE(shown("MoreTab"));
    // The third card exists only while the player is open, as there is a single Search card
    // otherwise. Its presence shows that the page took over the exchanged list.
    EXPECT_TRUE(shown("RemoteCard[2]"));

    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(MobileRemoteScreenScene, ASearchChipOpensTheSheetAndItsSubmitSendsAndClosesIt)
{
    env.connected = true;
    env.update();
    frame(2);
    QQuickItem *chip = item("RemoteChip[2]");
    ASSERT_TRUE(chip);
    // Raises the chip's signal directly, leaving pointer handling out of this test. Row 2 is
    // Search.
    QMetaObject::invokeMethod(chip, "activated");
    frame(3);
    // The field has the focus as the sheet opens.
    QQuickItem *field = item("RemoteSearchField");
    ASSERT_TRUE(field);
    EXPECT_EQ(focusedName(), u"RemoteSearchField"_s);
    // The text is set through the field's controller. The property yields null if it holds another
    // type, which the next check catches.
    auto *query = field->property("controller").value<TextEditingController *>();
    ASSERT_TRUE(query);
    query->setText(u"  alien "_s);
    QMetaObject::invokeMethod(item("RemoteSearchSheet"), "submit");
    frame(3);
    // The chip's own command comes first and the sheet's query second, so the query is at index 1
    // below.
    EXPECT_EQ(typesOf(env.sent), (QStringList{u"tabSearch"_s, u"search"_s}));
    EXPECT_EQ(env.sent[1].data()->value(u"query"_s).toString(), u"alien"_s);
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

} // namespace
} // namespace zorvan

namespace zorvan {
namespace {

// Uses real mouse events, so it also covers the step from a window position to the pad's own
// coordinates, which the state tests pass over.
TEST_F(MobileRemoteScreenScene, ATapOnTheDrawnPadSendsThePartItBeganAndEndedOn)
{
    env.connected = true;
    env.update();
    frame(2);
    QQuickItem *pad = item("RemoteDPad");
    ASSERT_TRUE(pad);
    // Maps pad coordinates to whole window pixels. The page must have been laid out by then, hence
    // the frames before it.
    const auto at = [pad](qreal x, qreal y) { return pad->mapToScene(QPointF(x, y)).toPoint(); };
    struct Case
    {
        QPoint press;
        QPoint release;
        QStringList sent;
    };
    // (110, 10) and (110, 12) are 100 and 98 above the middle, both in the up zone, so a small
    // slip of the finger still counts as a tap. The drag to (110, 110) ends on the centre, and
    // neither part is sent.
    const Case cases[] = {
            {at(110, 110), at(110, 110), {u"select"_s}},
            {at(110, 10), at(110, 12), {u"dpadUp"_s}},
            {at(200, 110), at(205, 110), {u"dpadRight"_s}},
            // Dragged off the zone it began on, or pressed in a gap: nothing.
            {at(110, 10), at(110, 110), {}},
            {at(110 + 50, 110 + 50), at(110 + 50, 110 + 50), {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("%1,%2").arg(c.press.x()).arg(c.press.y()).toStdString());
        env.sent.clear();
        QTest::mousePress(&window, Qt::LeftButton, Qt::NoModifier, c.press);
        // The move comes before the release, so the pad sees the pointer travel as in a real drag.
        QTest::mouseMove(&window, c.release);
        QTest::mouseRelease(&window, Qt::LeftButton, Qt::NoModifier, c.release);
        frame();
        EXPECT_EQ(typesOf(env.sent), c.sent);
    }
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

} // namespace
} // namespace zorvan
