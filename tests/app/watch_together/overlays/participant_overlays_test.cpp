/*
 * Checks the texts the player overlays show, the list of short-lived participant notices, and the
 * pill that says who playback waits for. Events go from a notifier into the overlay, which turns
 * them into rows and takes each row away again by a timer on a manual clock. Notifying does not
 * deliver at once, so the tests drain the event loop before they look at the rows. The pill has no
 * such steps: its setters act immediately, and a signal spy counts which of them changed anything
 * visible.
 */
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/screens/video_player/watch_together/video_player_watch_together_overlays.h"
#include "tests/support/event_loop.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>

using namespace zorvan;

namespace {

struct WaitingLabelCase
{
    QStringList names;
    QString label;
};

class WaitingLabelTest : public ::testing::TestWithParam<WaitingLabelCase>
{
protected:
    // currentTranslations() hands out a reference, so the locale object is kept for the whole test
    // instead of being a temporary inside the call.
    i18n::LocaleSettings locale;
};

TEST_P(WaitingLabelTest, NamesTheFirstTwoAndCountsTheRest)
{
    EXPECT_EQ(waitingForParticipantsLabel(GetParam().names, locale.currentTranslations()), GetParam().label);
}

// Up to two names are written out, and from the third on only the surplus is counted: four names
// give "Ann, Bo +2", not "+4". An empty list gets a text of its own that names nobody.
INSTANTIATE_TEST_SUITE_P(
        Names, WaitingLabelTest,
        ::testing::Values(WaitingLabelCase{{}, QStringLiteral("Waiting for others to load...")},
                          WaitingLabelCase{{QStringLiteral("Ann")}, QStringLiteral("Waiting for Ann...")},
                          WaitingLabelCase{{QStringLiteral("Ann"), QStringLiteral("Bo")},
                                           QStringLiteral("Waiting for Ann, Bo...")},
                          WaitingLabelCase{{QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Cy")},
                                           QStringLiteral("Waiting for Ann, Bo +1...")},
                          WaitingLabelCase{{QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Cy"),
                                            QStringLiteral("Di")},
                                           QStringLiteral("Waiting for Ann, Bo +2...")}));

TEST(ParticipantNoticeTextTest, EveryEventTypeHasItsText)
{
    i18n::LocaleSettings locale;
    // Each row pairs an event type with its full English text. A new event type needs a row here,
    // because the loop covers just what the table lists.
    const struct
    {
        ParticipantEventType type;
        QString text;
    } cases[] = {
            {ParticipantEventType::joined, QStringLiteral("Ann joined")},
            {ParticipantEventType::left, QStringLiteral("Ann left")},
            {ParticipantEventType::paused, QStringLiteral("Ann paused")},
            {ParticipantEventType::resumed, QStringLiteral("Ann resumed")},
            {ParticipantEventType::seeked, QStringLiteral("Ann changed the playback position")},
            {ParticipantEventType::buffering, QStringLiteral("Ann is buffering")},
            {ParticipantEventType::needsUpdate,
             QStringLiteral("Ann is on an older app version \u2014 sync unavailable")},
            {ParticipantEventType::resumedWithout, QStringLiteral("Resuming without Ann")},
            {ParticipantEventType::throttled, QStringLiteral("Ann is sending too many requests; some were skipped")},
    };
    // All rows share one assertion, so the numeric event type is printed to tell which row failed.
    for (const auto &c : cases)
        EXPECT_EQ(participantNoticeText({.displayName = QStringLiteral("Ann"), .type = c.type},
                                        locale.currentTranslations()),
                  c.text)
                << int(c.type);
}

// The notice overlay over a notifier of the test's own and a manual clock.
class NoticeOverlayTest : public ::testing::Test
{
protected:
    NoticeOverlayTest()
    {
        // The clock and the texts are set before the event source, so no notice can arrive while
        // the overlay would still time or word it differently.
        overlay->setClock(clock);
        overlay->setTranslations(&locale.currentTranslations());
        overlay->setEvents(&events);
    }

    // Reads the rows through rowCount(), index() and data(), as a view would, so a wrong row order
    // or a wrong role shows up in the compared list.
    QStringList shown() const
    {
        QStringList texts;
        for (int row = 0; row < overlay->rowCount(); ++row)
            texts << overlay->data(overlay->index(row), ParticipantNotificationOverlayState::TextRole).toString();
        return texts;
    }

    // Notifies and then drains the event loop, because the notice becomes a row only when the
    // queued delivery runs. A test that wants an undelivered event calls events.notify() itself.
    void send(const QString &name, ParticipantEventType type)
    {
        events.notify({.displayName = name, .type = type});
        test::drainEvents();
    }

    // The overlay is given pointers or references to the locale, the clock and the notifier. They
    // are declared before it and so are destroyed after it, which lets the overlay still cancel
    // its subscription while it goes away.
    i18n::LocaleSettings locale;
    ManualClock clock;
    BaseNotifier<ParticipantEvent> events;
    std::unique_ptr<ParticipantNotificationOverlayState> overlay =
            std::make_unique<ParticipantNotificationOverlayState>();
    // Watches the model through every insertion and removal; in Fatal mode an inconsistent row
    // change aborts the run at the place where it happens.
    QAbstractItemModelTester tester{overlay.get(), QAbstractItemModelTester::FailureReportingMode::Fatal};
};

TEST_F(NoticeOverlayTest, EachNoticeLeavesThreeSecondsAfterItsOwnArrival)
{
    // Ann arrives at 0 ms, Bo at 400 and Cy at 800, so they are due to leave at 3000, 3400 and
    // 3800 ms.
    send(QStringLiteral("Ann"), ParticipantEventType::joined);
    clock.advance(400);
    send(QStringLiteral("Bo"), ParticipantEventType::paused);
    clock.advance(400);
    send(QStringLiteral("Cy"), ParticipantEventType::buffering);
    EXPECT_EQ(shown(),
              QStringList(
                      {QStringLiteral("Ann joined"), QStringLiteral("Bo paused"), QStringLiteral("Cy is buffering")}));
    // Entry ids count arrivals from 0, so the third notice has id 2.
    EXPECT_EQ(overlay->data(overlay->index(2), ParticipantNotificationOverlayState::EntryIdRole).toInt(), 2);

    clock.advance(2199); // 2999 ms after Ann
    EXPECT_EQ(overlay->count(), 3);
    clock.advance(1);
    EXPECT_EQ(shown(), QStringList({QStringLiteral("Bo paused"), QStringLiteral("Cy is buffering")}));
    // At 3400 ms Bo goes. Di arrives at that same moment and is due at 6400, so Cy's removal at
    // 3800 must leave Di's row alone.
    clock.advance(400);
    EXPECT_EQ(shown(), QStringList({QStringLiteral("Cy is buffering")}));
    // A notice arriving now keeps its own three seconds.
    send(QStringLiteral("Di"), ParticipantEventType::left);
    clock.advance(400);
    EXPECT_EQ(shown(), QStringList({QStringLiteral("Di left")}));
    clock.advance(2600);
    EXPECT_EQ(overlay->count(), 0);
    // The last removal leaves nothing scheduled on the clock.
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST_F(NoticeOverlayTest, ANewSourceReplacesTheOldSubscriptionAndNoneShowsNothing)
{
    BaseNotifier<ParticipantEvent> other;
    overlay->setEvents(&other);
    // send() still uses the first notifier, which the overlay no longer listens to, so nothing may
    // appear.
    send(QStringLiteral("Ann"), ParticipantEventType::joined);
    EXPECT_EQ(overlay->count(), 0);
    EXPECT_EQ(events.listenerCount(), 0u);
    other.notify({.displayName = QStringLiteral("Bo"), .type = ParticipantEventType::joined});
    test::drainEvents();
    EXPECT_EQ(shown(), QStringList({QStringLiteral("Bo joined")}));

    overlay->setEvents(nullptr);
    EXPECT_EQ(other.listenerCount(), 0u);
    // The provider property without a provider also leaves no subscription.
    overlay->setProvider(nullptr);
    // Called by hand because no QML engine creates this overlay.
    overlay->componentComplete();
    EXPECT_EQ(other.listenerCount(), 0u);
}

TEST_F(NoticeOverlayTest, AnOverlayRemovedWithNoticesPendingCancelsItsSubscriptionAndIgnoresItsTimers)
{
    send(QStringLiteral("Ann"), ParticipantEventType::joined);
    events.notify({.displayName = QStringLiteral("Bo"), .type = ParticipantEventType::left}); // not yet delivered
    // At this point Ann's row has a removal timer and Bo's event is still queued. Both outlive the
    // overlay, and neither may reach the destroyed object.
    overlay.reset();
    EXPECT_EQ(events.listenerCount(), 0u);
    test::drainEvents();
    clock.advance(3000); // the pending removal finds nothing to touch
    EXPECT_EQ(clock.pendingTimers(), 0);
}

TEST(WaitingIndicatorTest, ThePillChangesOnlyWhenWhatItShowsChanges)
{
    i18n::LocaleSettings locale;
    WaitingForParticipantsIndicatorState pill;
    pill.setTranslations(&locale.currentTranslations());
    // The spy's count runs over the whole test: one change for showing, one for the longer name
    // list and one for hiding make three.
    QSignalSpy changes(&pill, &WaitingForParticipantsIndicatorState::pillChanged);

    pill.setNames({QStringLiteral("Ann")}); // not waiting: nothing shows either way
    EXPECT_EQ(changes.count(), 0);
    EXPECT_FALSE(pill.shown());
    EXPECT_TRUE(pill.label().isEmpty());

    // The name set while the pill was hidden was kept, so the label is complete as soon as waiting
    // begins.
    pill.setWaiting(true);
    EXPECT_EQ(changes.count(), 1);
    EXPECT_TRUE(pill.shown());
    EXPECT_EQ(pill.label(), QStringLiteral("Waiting for Ann..."));

    // An equal list gives the same label, so no signal is sent.
    pill.setNames({QStringLiteral("Ann")});
    EXPECT_EQ(changes.count(), 1);
    pill.setNames({QStringLiteral("Ann"), QStringLiteral("Bo"), QStringLiteral("Cy")});
    EXPECT_EQ(changes.count(), 2);
    EXPECT_EQ(pill.label(), QStringLiteral("Waiting for Ann, Bo +1..."));

    // Ending the wait empties the label even though three names are still set.
    pill.setWaiting(false);
    EXPECT_EQ(changes.count(), 3);
    EXPECT_FALSE(pill.shown());
    EXPECT_TRUE(pill.label().isEmpty());
}

} // namespace
