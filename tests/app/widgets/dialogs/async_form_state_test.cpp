/*
 * Steps a minimal form through runAsync, setBusy and setErrorText and checks what is left in busy,
 * errorText and the rebuild count. Where timing matters, an operation waits on a Promise: the test
 * starts the run, changes the form meanwhile, then opens the gate with a value or an exception and
 * spins the event loop until the run is done. The form has to be mounted first, since an unmounted
 * one runs nothing and takes no error text. An overlapping call also leaves a warning, so tests
 * that count warnings clear the shared log first.
 */
#include "app/widgets/dialogs/async_form_state.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/mixins/screen_state.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zorvan {
namespace {

// Smallest screen the mixin can live on. The rebuild request is counted and nothing is drawn, so a
// test can tell a state change that asked for a rebuild from one that did not.
struct Form : AsyncFormStateMixin<MountedSetStateMixin<ScreenState>>
{
    int builds = 0;
    void markNeedsBuild() override { ++builds; }
};

using ErrorMapper = Form::ErrorMapper;

// The future is taken by value because a coroutine keeps its by-value parameters in its own frame;
// a reference to the temporary from gate.future() would dangle once the caller's expression ended.
// An exception set on the gate comes out of the co_await.
QCoro::Task<void> waitFor(SharedFuture<void> gate)
{
    co_await gate;
}

QCoro::Task<int> valueOnceOpen(SharedFuture<void> gate, int value)
{
    co_await gate;
    co_return value;
}

int warningsAbout(const QString &message)
{
    int count = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        count += entry.level == LogLevel::warning && entry.message == message;
    return count;
}

const ErrorMapper noErrorText = [](const std::exception_ptr &) { return QString(); };

TEST(AsyncFormState, OneStepAtATimeWithBusyAndTheMappedError)
{
    MemoryLogOutput::clearLogs();
    Form form;
    form.mount();
    Promise<void> gate;
    bool ran = false;
    // This lambda is no coroutine itself: it only hands the future to waitFor, so nothing reads
    // the captured gate after the call returns.
    std::function<QCoro::Task<void>()> waiting = [&gate]() { return waitFor(gate.future()); };
    // start returns while the run still waits at the gate, which is what lets the next line see
    // busy and the test make an overlapping call.
    auto first = test::start(form.runAsync(waiting, noErrorText));
    EXPECT_TRUE(form.busy());

    // A second step while the first may still apply its state: ignored.
    std::function<QCoro::Task<void>()> second = [&ran]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    };
    EXPECT_FALSE(test::runTask(form.runAsync(second, noErrorText)));
    EXPECT_FALSE(ran);
    EXPECT_EQ(warningsAbout("runAsync overlapped with an active run; ignoring this call"), 1);

    gate.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, true);
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(form.errorText(), std::nullopt);

    // A failure: busy cleared, the mapper's text shown; the next run clears it.
    std::function<QCoro::Task<void>()> failing = []() -> QCoro::Task<void> {
        // The co_return behind the throw is never reached, but it makes the lambda a coroutine.
        // Without it the exception would leave the call itself instead of the awaited task.
        throw MediaServerHttpException(MediaServerHttpErrorType::unknown, "boom");
        co_return;
    };
    const ErrorMapper mapped = [](const std::exception_ptr &failure) {
        return QString("failed: ") + formFailureText(failure);
    };
    EXPECT_FALSE(test::runTask(form.runAsync(failing, mapped)));
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(form.errorText(), "failed: MediaServerHttpException(unknown: boom)");
    EXPECT_TRUE(test::runTask(form.runAsync(second, noErrorText)));
    EXPECT_TRUE(ran);
    EXPECT_EQ(form.errorText(), std::nullopt);

    // A step whose state no longer applies does not hold up the next one,
    // and changes nothing when it ends.
    Promise<void> stale;
    bool applies = true;
    std::function<QCoro::Task<void>()> staleOp = [&stale]() { return waitFor(stale.future()); };
    std::function<bool()> stillApplies = [&applies] { return applies; };
    auto staleRun = test::start(form.runAsync(staleOp, mapped, stillApplies));
    applies = false;
    // The waiting run raised busy and will not lower it now that its predicate says false, so the
    // test plays the owner of the form and clears it by hand.
    form.setBusy(false);
    ran = false;
    EXPECT_TRUE(test::runTask(form.runAsync(second, noErrorText)));
    EXPECT_TRUE(ran);
    // The late failure would give "failed: late" if the mapper's text were still applied; the
    // empty errorText below shows that the predicate counts at the end of the run as well.
    stale.setException(std::make_exception_ptr(std::runtime_error("late")));
    ASSERT_TRUE(test::spinUntil([&] { return staleRun->done; }));
    EXPECT_EQ(staleRun->value, false);
    EXPECT_EQ(form.errorText(), std::nullopt);
    EXPECT_EQ(warningsAbout("runAsync overlapped with an active run; ignoring this call"), 1);

    // Unmounted: nothing runs.
    form.unmount();
    ran = false;
    EXPECT_FALSE(test::runTask(form.runAsync(second, noErrorText)));
    EXPECT_FALSE(ran);
}

// An operation with a result hands it back; a failed or ignored one answers none.
TEST(AsyncFormState, AStepWithAResultAnswersItOrNone)
{
    Form form;
    form.mount();
    std::function<QCoro::Task<int>()> seven = []() -> QCoro::Task<int> { co_return 7; };
    EXPECT_EQ(test::runTask(form.runAsync(seven, noErrorText)), std::optional<int>(7));

    std::function<QCoro::Task<int>()> failing = []() -> QCoro::Task<int> {
        throw std::runtime_error("refused");
        co_return 0;
    };
    const ErrorMapper mapped = [](const std::exception_ptr &failure) { return formFailureText(failure); };
    EXPECT_EQ(test::runTask(form.runAsync(failing, mapped)), std::nullopt);
    EXPECT_EQ(form.errorText(), "refused");

    std::function<bool()> no = [] { return false; };
    // The predicate is false from the start, so the call is turned away before it would clear the
    // old error; "refused" from the failed run is still there.
    EXPECT_EQ(test::runTask(form.runAsync(seven, noErrorText, no)), std::nullopt);
    EXPECT_EQ(form.errorText(), "refused") << "an ignored call clears nothing";
}

// The screen closes while the step runs: its end changes nothing on the
// screen, the mapper is not asked, and the caller still gets the answer.
TEST(AsyncFormState, AStepThatEndsAfterTheScreenClosedChangesNothing)
{
    const struct
    {
        const char *name;
        bool fails;
    } cases[] = {{"fails", true}, {"succeeds", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Form form;
        form.mount();
        Promise<void> gate;
        bool mapperAsked = false;
        const ErrorMapper mapped = [&mapperAsked](const std::exception_ptr &) {
            mapperAsked = true;
            return QString("shown");
        };
        std::function<QCoro::Task<int>()> operation = [&gate]() { return valueOnceOpen(gate.future(), 3); };
        auto run = test::start(form.runAsync(operation, mapped));
        ASSERT_TRUE(form.busy());
        form.unmount();
        // Read after unmount, so that the comparison below sees only rebuilds caused by the end of
        // the run.
        const int builds = form.builds;
        if (c.fails)
            gate.setException(std::make_exception_ptr(std::runtime_error("late")));
        else
            gate.setValue();
        ASSERT_TRUE(test::spinUntil([&] { return run->done; }));
        EXPECT_EQ(form.builds, builds);
        EXPECT_FALSE(mapperAsked);
        EXPECT_EQ(form.errorText(), std::nullopt);
        EXPECT_TRUE(form.busy()) << "left as it was";
        // Two optionals are nested here: the outer one is filled when the task has ended with an
        // answer, the inner one is that answer, none for the failure and 3 for the success.
        ASSERT_TRUE(run->value.has_value());
        EXPECT_EQ(*run->value, c.fails ? std::nullopt : std::optional<int>(3));
    }
}

// A mapper that throws: busy still comes down, the run no longer counts as
// active, and the mapper's failure reaches the caller.
TEST(AsyncFormState, AFailingErrorMapperStillEndsTheStep)
{
    MemoryLogOutput::clearLogs();
    Form form;
    form.mount();
    std::function<QCoro::Task<void>()> failing = []() -> QCoro::Task<void> {
        throw std::runtime_error("refused");
        co_return;
    };
    // Throws another type than the operation does, so the check for logic_error tells the mapper's
    // failure from the operation's runtime_error.
    const ErrorMapper broken = [](const std::exception_ptr &) -> QString { throw std::logic_error("no text"); };
    EXPECT_THROW(test::runTask(form.runAsync(failing, broken)), std::logic_error);
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(form.errorText(), std::nullopt);

    std::function<QCoro::Task<void>()> next = []() -> QCoro::Task<void> { co_return; };
    EXPECT_TRUE(test::runTask(form.runAsync(next, noErrorText)));
    EXPECT_EQ(warningsAbout("runAsync overlapped with an active run; ignoring this call"), 0);
}

// The two setters rebuild only for a change.
TEST(AsyncFormState, SettersRebuildOnlyWhenSomethingChanges)
{
    Form form;
    form.mount();
    form.setErrorText(QString("Required"));
    EXPECT_EQ(form.builds, 1);
    form.setErrorText(QString("Required"));
    EXPECT_EQ(form.builds, 1) << "the same text again";
    form.setErrorText(std::nullopt);
    EXPECT_EQ(form.builds, 2);

    // Busy goes up only with a step; clearing it while a step waits rebuilds once.
    form.setBusy(true);
    EXPECT_FALSE(form.busy());
    form.setBusy(false);
    EXPECT_EQ(form.builds, 2);
    Promise<void> gate;
    std::function<QCoro::Task<void>()> waiting = [&gate]() { return waitFor(gate.future()); };
    auto run = test::start(form.runAsync(waiting, noErrorText));
    ASSERT_TRUE(form.busy());
    // Read after the start, so that a rebuild asked for by the start itself is not counted below.
    const int builds = form.builds;
    form.setBusy(false);
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(form.builds, builds + 1);
    gate.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return run->done; }));
    EXPECT_EQ(form.builds, builds + 1) << "the step's end finds busy cleared already";

    form.unmount();
    form.setErrorText(QString("late"));
    EXPECT_EQ(form.errorText(), std::nullopt);
}

TEST(AsyncFormState, FailureTextsCarryNoQueryOrToken)
{
    const struct
    {
        std::exception_ptr failure;
        QString expected;
    } cases[] = {
            {std::make_exception_ptr(MediaServerHttpException(
                     MediaServerHttpErrorType::connectionError,
                     "Error transferring http://10.0.0.5:32400/library?X-Plex-Token=tok123&pin=1234 - server replied: "
                     "Not Found",
                     404, std::nullopt, QUrl("http://10.0.0.5:32400/library?X-Plex-Token=tok123&pin=1234"))),
             // The address as the user gave it, without its query.
             "MediaServerHttpException(connectionError: HTTP 404: Error transferring http://10.0.0.5:32400/library "
             "- server replied: Not Found: 10.0.0.5/library)"},
            {std::make_exception_ptr(std::runtime_error("GET /pins/7?X-Plex-Token=tok123&pin=1234 failed")),
             "GET /pins/7 failed"},
            {std::make_exception_ptr(std::runtime_error("refused")), "refused"},
    };
    for (const auto &c : cases) {
        const QString text = formFailureText(c.failure);
        SCOPED_TRACE(text.toStdString());
        // The first two checks look for the parts that must be gone, the last one pins what must
        // stay. In the second row the text is cut from the question mark to the next space, which
        // turns it into "GET /pins/7 failed"; "refused" has nothing to cut and passes unchanged.
        EXPECT_FALSE(text.contains("tok123"));
        EXPECT_FALSE(text.contains("1234"));
        EXPECT_EQ(text, c.expected);
    }
}

} // namespace
} // namespace zorvan
