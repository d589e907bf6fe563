/*
 * Runs a smart deletion against a fake download provider on a test clock and checks when the
 * progress dialog appears, what it says and when it goes. The fixture starts the deletion as a
 * coroutine, then moves time by hand, so each check falls on an exact millisecond. Route depth
 * serves as the measure: 1 is the home screen alone, 2 is one dialog over it. Progress published
 * by the fake reaches the dialog through the provider's change notification. The last test checks
 * the progress arithmetic without any scene.
 */
#include "app/widgets/menus/smart_deletion_handler.h"

#include "app/downloads/services/download_provider_actions.h"
#include "app/i18n/translations.h"
#include "app/utils/errors.h"
#include "app/widgets/dialogs/deletion_progress_dialog.h"
#include "app/widgets/dialogs/dialogs.h"
#include "tests/app/widgets/ui_scene.h"
#include "tests/support/event_loop.h"

using namespace Qt::StringLiterals;

namespace zorvan {
namespace {

using test::homeButtonQml;

// A deletion that takes `durationMs` on the test clock and may fail, with the
// progress the test publishes.
class TimedDownloads : public DownloadProviderActions
{
public:
    qint64 durationMs = 0;
    bool fail = false;
    std::optional<DeletionProgress> progress;
    QStringList deleted;

    // The key is taken by value because the coroutine suspends, and a reference could outlive the
    // caller's string.
    QCoro::Task<void> deleteDownload(QString globalKey) override
    {
        // Recorded before the wait, so a deletion that later fails is counted too.
        deleted << globalKey;
        co_await sleepFor(durationMs);
        // Read after the wait: the value that counts is the one set when the time is up.
        if (fail)
            throw StateError(u"disk busy"_s);
    }
    std::optional<DeletionProgress> getDeletionProgress(const QString &globalKey) const override
    {
        return globalKey == u"s1:42"_s ? progress : std::nullopt;
    }
    void publish(std::optional<DeletionProgress> value)
    {
        // Stored before the notification, so a listener that asks for the progress at once gets
        // the new value.
        progress = std::move(value);
        downloadChanges().notify(u"s1:42"_s);
    }
};

class SmartDeletion : public test::UiScene
{
protected:
    void SetUp() override { loadHome(homeButtonQml); }
    const i18n::Translations &texts() const { return locale.currentTranslations(); }

    // Starts the deletion; `outcome` is set when it ends (the error or null).
    QCoro::Task<void> start(std::optional<std::exception_ptr> *outcome)
    {
        // `outcome` has three states: empty while running, a null pointer after success, a
        // non-null one after an error. It must outlive the coroutine, which writes through it at
        // the end.
        try {
            co_await SmartDeletionHandler::deleteWithProgress(home, texts(), u"s1:42"_s, downloads);
            *outcome = nullptr;
        } catch (...) {
            *outcome = std::current_exception();
        }
    }
    void advance(qint64 ms)
    {
        // The order matters: the clock makes timers due, draining the events lets the waiting
        // coroutines go on, and the frame then shows the result.
        clock.advance(ms);
        test::drainEvents();
        frame();
    }
    DeletionProgressDialogState *dialogState() const
    {
        // Looks at the top route only, so the result is null when another dialog covers the
        // progress dialog.
        Route *route = navigator->currentRoute();
        return route && route->item() ? route->item()->findChild<DeletionProgressDialogState *>() : nullptr;
    }

    TimedDownloads downloads;
};

TEST_F(SmartDeletion, TheDialogShowsOnlyFromHalfASecondUntilTheDeletionEnds)
{
    struct Case
    {
        const char *name;
        qint64 durationMs;
        bool fail;
        bool dialogShown;
    };
    const Case cases[] = {
            {"400 ms", 400, false, false},
            {"900 ms", 900, false, true},
            {"900 ms ending in an error", 900, true, true},
    };
    for (const Case &c : cases) {
        downloads.durationMs = c.durationMs;
        downloads.fail = c.fail;
        std::optional<std::exception_ptr> outcome;
        QCoro::Task<void> run = start(&outcome);
        // Depth at 499 ms, at 500 ms and just before the end.
        QList<int> depths;
        qint64 at = 0;
        for (const qint64 mark : {qint64(499), qint64(500), c.durationMs - 1}) {
            // Skips marks at or past the end and marks that would not move time forward. For 400
            // ms only 399 is left, giving one depth; for 900 ms 499, 500 and 899 remain, giving
            // three.
            if (mark <= at || mark >= c.durationMs)
                continue;
            advance(mark - at);
            at = mark;
            depths << navigator->depth();
        }
        EXPECT_FALSE(outcome.has_value()) << c.name;
        advance(c.durationMs - at);
        ASSERT_TRUE(outcome.has_value()) << c.name;
        const QList<int> expected = c.dialogShown ? QList<int>{1, 2, 2} : QList<int>{1};
        EXPECT_EQ(depths, expected) << c.name;
        EXPECT_EQ(navigator->depth(), 1) << c.name << ": gone when the deletion ended";
        EXPECT_EQ(*outcome != nullptr, c.fail) << c.name;
        // The timer of a finished deletion shows nothing.
        advance(1000);
        EXPECT_EQ(navigator->depth(), 1) << c.name;
    }
    EXPECT_EQ(downloads.deleted.size(), 3);
}

TEST_F(SmartDeletion, TheDialogSaysDeletingUntilProgressArrivesThenRefusesBack)
{
    downloads.durationMs = 5000;
    std::optional<std::exception_ptr> outcome;
    QCoro::Task<void> run = start(&outcome);
    advance(500);
    ASSERT_EQ(navigator->depth(), 2);
    DeletionProgressDialogState *state = dialogState();
    ASSERT_TRUE(state);
    EXPECT_FALSE(state->hasProgress());
    EXPECT_EQ(state->deletingText(), u"Deleting..."_s);
    EXPECT_TRUE(item("deletionWaiting"));

    downloads.publish(DeletionProgress{
            .itemTitle = u"Pilot"_s, .currentItem = 2, .totalItems = 5, .currentOperation = u"Removing artwork"_s});
    // No time passes; this only delivers the notification and draws a frame.
    advance(0);
    EXPECT_TRUE(state->hasProgress());
    EXPECT_EQ(state->title(), u"Deleting Pilot... (2 of 5)"_s);
    EXPECT_DOUBLE_EQ(state->fraction(), 0.4);
    EXPECT_EQ(state->percentText(), u"40%"_s);
    EXPECT_EQ(state->currentOperation(), u"Removing artwork"_s);
    EXPECT_TRUE(item("deletionProgress"));
    press(Qt::Key_Escape);
    frame();
    EXPECT_EQ(navigator->depth(), 2) << "progress cannot be closed";

    // A dialog opened above it stays when the deletion ends.
    QCoro::Task<bool> confirm = showConfirmDialog(home, texts(), {.title = u"Other"_s, .confirmText = u"OK"_s});
    frame();
    ASSERT_EQ(navigator->depth(), 3);
    // 500 + 4500 reaches the 5000 ms duration exactly. The progress route is then removed from
    // beneath the confirm dialog, taking the depth from 3 to 2.
    advance(4500);
    ASSERT_TRUE(outcome.has_value());
    EXPECT_EQ(navigator->depth(), 2);
    EXPECT_FALSE(navigator->currentRoute()->item()->findChild<DeletionProgressDialogState *>());
    navigator->pop();
}

TEST(DeletionProgressView, ZeroItemsGiveAnEmptyBar)
{
    i18n::LocaleSettings locale;
    const DeletionProgressView view = deletionProgressView(
            locale.currentTranslations(), DeletionProgress{.itemTitle = u"Show"_s, .currentItem = 0, .totalItems = 0});
    // With no items there is nothing to divide by, so the fraction must come out as 0.
    EXPECT_EQ(view.fraction, 0);
    EXPECT_EQ(view.percentText, u"0%"_s);
    EXPECT_FALSE(view.currentOperation);
    // Percentages round to the nearest whole: 33.3 gives 33, and 66.7 gives 67 where truncation
    // would give 66.
    EXPECT_EQ(DeletionProgress({.currentItem = 1, .totalItems = 3}).progressPercentInt(), 33);
    EXPECT_EQ(DeletionProgress({.currentItem = 2, .totalItems = 3}).progressPercentInt(), 67);
}

} // namespace
} // namespace zorvan
