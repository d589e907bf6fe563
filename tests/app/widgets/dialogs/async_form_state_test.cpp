#include "app/widgets/dialogs/async_form_state.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/mixins/screen_state.h"
#include "app/utils/async/shared_future.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <gtest/gtest.h>

namespace zorvan {
namespace {

struct Form : AsyncFormStateMixin<MountedSetStateMixin<ScreenState>>
{
    int builds = 0;
    void markNeedsBuild() override { ++builds; }
};

QCoro::Task<void> waitFor(SharedFuture<void> gate)
{
    co_await gate;
}

int warningsAbout(const QString &message)
{
    int count = 0;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        count += entry.level == LogLevel::warning && entry.message == message;
    return count;
}

TEST(AsyncFormState, OneStepAtATimeWithBusyAndTheMappedError)
{
    MemoryLogOutput::clearLogs();
    Form form;
    form.mount();
    Promise<void> gate;
    bool ran = false;
    std::function<QCoro::Task<void>()> waiting = [&gate]() { return waitFor(gate.future()); };
    std::function<QString(const std::exception_ptr &)> unused = [](const std::exception_ptr &) { return QString(); };
    auto first = test::start(form.runAsync(waiting, unused));
    EXPECT_TRUE(form.busy());

    // A second step while the first may still apply its state: ignored.
    std::function<QCoro::Task<void>()> second = [&ran]() -> QCoro::Task<void> {
        ran = true;
        co_return;
    };
    std::function<QString(const std::exception_ptr &)> none = [](const std::exception_ptr &) { return QString(); };
    EXPECT_FALSE(test::runTask(form.runAsync(second, none)));
    EXPECT_FALSE(ran);
    EXPECT_EQ(warningsAbout("runAsync overlapped with an active run; ignoring this call"), 1);

    gate.setValue();
    ASSERT_TRUE(test::spinUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, true);
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(form.errorText(), std::nullopt);

    // A failure: busy cleared, the mapper's text shown; the next run clears it.
    std::function<QCoro::Task<void>()> failing = []() -> QCoro::Task<void> {
        throw MediaServerHttpException(MediaServerHttpErrorType::unknown, "boom");
        co_return;
    };
    std::function<QString(const std::exception_ptr &)> mapped = [](const std::exception_ptr &failure) {
        return QString("failed: ") + formFailureText(failure);
    };
    EXPECT_FALSE(test::runTask(form.runAsync(failing, mapped)));
    EXPECT_FALSE(form.busy());
    EXPECT_EQ(form.errorText(), "failed: MediaServerHttpException(unknown: boom)");
    EXPECT_TRUE(test::runTask(form.runAsync(second, none)));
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
    form.setBusy(false);
    ran = false;
    EXPECT_TRUE(test::runTask(form.runAsync(second, none)));
    EXPECT_TRUE(ran);
    stale.setException(std::make_exception_ptr(std::runtime_error("late")));
    ASSERT_TRUE(test::spinUntil([&] { return staleRun->done; }));
    EXPECT_EQ(form.errorText(), std::nullopt);

    // Unmounted: nothing runs.
    form.unmount();
    ran = false;
    EXPECT_FALSE(test::runTask(form.runAsync(second, none)));
    EXPECT_FALSE(ran);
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
             "MediaServerHttpException(connectionError: HTTP 404: Error transferring http://10.x.x.5:32400/library "
             "- server replied: Not Found: 10.x.x.5/library)"},
            {std::make_exception_ptr(std::runtime_error("GET /pins/7?X-Plex-Token=tok123&pin=1234 failed")),
             "GET /pins/7 failed"},
            {std::make_exception_ptr(std::runtime_error("refused")), "refused"},
    };
    for (const auto &c : cases) {
        const QString text = formFailureText(c.failure);
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(text.contains("tok123"));
        EXPECT_FALSE(text.contains("1234"));
        EXPECT_EQ(text, c.expected);
    }
}

} // namespace
} // namespace zorvan
