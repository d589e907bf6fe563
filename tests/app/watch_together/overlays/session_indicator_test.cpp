/*
 * Runs the session pill over a provider and peer service whose channels come from an in-memory
 * relay, so creating and ending a room takes the full path without a network. The fixture's
 * presenter records the requested sheet, lets the pill configure a sheet state and returns a task
 * that lasts until the test completes a promise. Opening and closing the menu are thus separate
 * steps under the test's control. Provider and menu work runs on through the event loop, so the
 * tests drain it or spin until a condition holds.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/async/shared_future.h"
#include "app/video_controls/sheets/session_menu_sheet.h"
#include "app/video_controls/watch_together_session_indicator.h"
#include "app/watch_together/providers/watch_together_provider.h"
#include "app/watch_together/services/watch_together_peer_service.h"
#include "tests/app/watch_together/support/in_memory_relay.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QSignalSpy>
#include <QUrl>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvan;

namespace {

// A host's provider in a room of the in-memory relay, and the pill over it
// with a sheet presenter the test completes.
class SessionIndicatorTest : public ::testing::Test
{
protected:
    SessionIndicatorTest()
    {
        indicator.setTranslations(&locale.currentTranslations());
        sheet.setTranslations(&locale.currentTranslations());
        // Presents no real sheet: it notes the url, has the sheet state filled in and hands back a
        // task that ends when the sheet counts as closed.
        indicator.setSheetPresenter([this](QQuickItem *, QString url, std::function<void(QQuickItem *)> configure) {
            shownUrls << url;
            configure(&sheet);
            // Each opening gets a new promise. With the old, already completed one, a second menu
            // would close as soon as it opened.
            closed = std::make_shared<Promise<void>>();
            return untilClosed(closed);
        });
    }

    // The room's teardown runs on after a leave; it ends before the clock and relay go.
    ~SessionIndicatorTest() override
    {
        // A test may have ended the session already, so leaving is done only if a room is still
        // there.
        if (provider.isInSession())
            test::runTask(provider.leaveSession());
        test::spinUntil([this] { return relay.openSockets() == 0; });
        test::drainEvents();
    }

    // Takes the promise by value, so the coroutine keeps it alive even after `closed` has been
    // replaced. The presenter calls this function rather than being a coroutine itself, since a
    // lambda's captures live in the lambda object and not in the coroutine's frame.
    static QCoro::Task<void> untilClosed(std::shared_ptr<Promise<void>> promise) { co_await promise->future(); }
    static QCoro::Task<bool> yes() { co_return true; }

    void createRoom()
    {
        // The code is kept so that tests can compare it with the sheet's and ask the relay for
        // this room. Draining afterwards lets the provider's remaining notifications reach the
        // pill.
        code = test::runTask(provider.createSession(ControlMode::anyone, QStringLiteral("Ann")));
        test::drainEvents();
    }

    i18n::LocaleSettings locale;
    ManualClock clock;
    test::InMemoryRelay relay;
    // The endpoint only has to resolve, since the result is dereferenced without a check. Nothing
    // connects to it: the factory below gives the peer service the relay's channels.
    WatchTogetherRelayEndpoint endpoint = *WatchTogetherRelayEndpoint::resolve(QStringLiteral("http://127.0.0.1:9"));
    WatchTogetherProvider provider{
            {.texts = {},
             .configuredRelay = [this] { return std::optional<WatchTogetherRelayEndpoint>(endpoint); },
             .peerServiceFactory =
                     [this](const WatchTogetherRelayEndpoint &at) {
                         return std::make_unique<WatchTogetherPeerService>(at, relay.channels(), clock);
                     }},
            clock};
    // Declared after the provider it observes, and therefore destroyed before it.
    WatchTogetherSessionIndicatorState indicator;
    SessionMenuSheetState sheet;
    QStringList shownUrls;
    std::shared_ptr<Promise<void>> closed;
    QString code;
};

TEST_F(SessionIndicatorTest, FollowsTheProvidersRoom)
{
    indicator.setProvider(&provider);
    EXPECT_FALSE(indicator.inSession());
    indicator.showSessionMenu(); // no room: no menu
    EXPECT_TRUE(shownUrls.isEmpty());

    QSignalSpy changes(&indicator, &WatchTogetherSessionIndicatorState::sessionChanged);
    createRoom();
    // Creating a room may pass through several states, so at least one signal is required rather
    // than an exact number.
    EXPECT_GE(changes.count(), 1);
    EXPECT_TRUE(indicator.inSession());
    // The host counts as a participant, so a room nobody else has joined has one.
    EXPECT_EQ(indicator.participantCount(), 1);
    EXPECT_TRUE(indicator.isHost());
    EXPECT_EQ(indicator.semanticValue(), QStringLiteral("Participants: 1, You are the host"));
}

TEST_F(SessionIndicatorTest, TheMenuOpensOnceAtATimeAndTellsItsCloseExactlyOnce)
{
    indicator.setProvider(&provider);
    createRoom();
    QSignalSpy opened(&indicator, &WatchTogetherSessionIndicatorState::menuOpened);
    QSignalSpy closedSpy(&indicator, &WatchTogetherSessionIndicatorState::menuClosed);

    indicator.showSessionMenu();
    test::drainEvents();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(closedSpy.count(), 0);
    EXPECT_TRUE(indicator.menuOpen());
    EXPECT_EQ(shownUrls, QStringList{QString::fromLatin1(WatchTogetherSessionIndicatorState::sheetUrl)});
    // The sheet shows the room as it was when it opened.
    EXPECT_EQ(sheet.sessionCode(), code);
    EXPECT_TRUE(sheet.isHost());
    EXPECT_TRUE(sheet.anyoneControls());
    EXPECT_EQ(sheet.participants()->rowCount(), 1);

    indicator.showSessionMenu(); // open already
    // The presenter was not called a second time; the menu already open stays the only one.
    EXPECT_EQ(shownUrls.size(), 1);

    // Ends the presenter's task, which is how the pill learns that the sheet has closed.
    closed->setValue();
    test::drainEvents();
    EXPECT_EQ(opened.count(), 1);
    EXPECT_EQ(closedSpy.count(), 1);
    EXPECT_FALSE(indicator.menuOpen());

    indicator.showSessionMenu(); // a second opening has its own close
    // No draining comes between opening and closing, so this relies on showSessionMenu() calling
    // the presenter before it returns. Otherwise `closed` would still be the first opening's
    // completed promise.
    closed->setValue();
    test::drainEvents();
    EXPECT_EQ(opened.count(), 2);
    EXPECT_EQ(closedSpy.count(), 2);
}

TEST_F(SessionIndicatorTest, TheHostsEndFromTheSheetEndsTheRoomOnTheRelay)
{
    indicator.setProvider(&provider);
    createRoom();
    ASSERT_TRUE(relay.hasRoom(code));
    indicator.showSessionMenu();
    test::drainEvents();
    bool sheetClosed = false;
    // Answers the confirm question with yes at once, and has the close hook complete the
    // presenter's promise as a real sheet would by closing.
    sheet.setHooks({.confirm = [](ConfirmDialogRequest) -> QCoro::Task<bool> { return yes(); },
                    .closeSheet =
                            [this, &sheetClosed] {
                                sheetClosed = true;
                                closed->setValue();
                            }});
    sheet.confirmLeave();
    ASSERT_TRUE(test::spinUntil([&] { return !provider.isInSession(); }));
    // The host's end reaches the relay: it ends the room for everybody.
    ASSERT_TRUE(test::spinUntil([&] {
        // Either frame will do: what matters is that the relay hears of the end, not which message
        // carries it.
        return !relay.framesFromClients(QStringLiteral("endSession")).isEmpty()
                || !relay.framesFromClients(QStringLiteral("leave")).isEmpty();
    }));
    EXPECT_TRUE(sheetClosed);
    test::drainEvents();
    EXPECT_FALSE(indicator.inSession());
    EXPECT_FALSE(indicator.menuOpen());
}

} // namespace
