/*
 * Drives a picker service through a backend whose folder dialog stays open until its promise is
 * answered, so the busy time between request and result can be observed. Test and service share
 * the dialog object: the test reads its call count and feeds it an answer or a failure. The picker
 * must turn down further requests while one is open and free itself after an answer, a cancel or
 * an exception. A platform failure other than an already open dialog is passed on to the caller.
 */
#include "app/services/platform/file_picker_service.h"

#include "app/utils/async/shared_future.h"
#include "app/utils/logging/app_logger.h"
#include "tests/app/utils/started_task.h"
#include "tests/support/coro.h"

#include <gtest/gtest.h>

using namespace zorvan;

namespace {

// A folder dialog that stays open until the test answers it, or fails as told.
class FilePickerHeldDialog : public FilePickerBackend
{
public:
    int opened = 0;
    // Checked before `answer`, so a test that sets it needs no promise. It stays set for later
    // calls until it is replaced.
    std::optional<FilePickerPlatformError> failure;
    Promise<std::optional<QString>> answer;

    QCoro::Task<std::optional<std::vector<PickedFile>>> pickFiles(FilePickerType, QStringList, bool) override
    {
        ++opened;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> saveFile(QByteArray, QString, QString) override
    {
        ++opened;
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<QString>> getDirectoryPath(QString) override
    {
        ++opened;
        if (failure)
            throw *failure;
        // Taken from the promise held at the time of the call, so giving `answer` a new promise
        // later does not touch a dialog that is already open.
        const SharedFuture<std::optional<QString>> chosen = answer.future();
        co_return co_await chosen;
    }
};

} // namespace

TEST(FilePickerService, OneDialogAtATime)
{
    auto dialog = std::make_shared<FilePickerHeldDialog>();
    FilePickerService picker;
    picker.setBackend(dialog);

    auto first = test::start(picker.getDirectoryPath(QStringLiteral("Select Folder")));
    EXPECT_TRUE(picker.isBusy());
    // A second request while the first is open answers none at once, for
    // every kind of dialog.
    EXPECT_EQ(runTask(picker.getDirectoryPath(QStringLiteral("Select Folder"))), std::nullopt);
    EXPECT_EQ(runTask(picker.saveFile("{}", QStringLiteral("Save"), QStringLiteral("a.json"))), std::nullopt);
    // Still one, so the refused requests ended in the service and never got to the backend.
    EXPECT_EQ(dialog->opened, 1);

    dialog->answer.setValue(QStringLiteral("/media/films"));
    ASSERT_TRUE(test::spinUntil([&] { return first->done; }));
    EXPECT_EQ(first->value, std::optional<QString>(QStringLiteral("/media/films")));
    EXPECT_FALSE(picker.isBusy());

    // Cancelled: none, and the next dialog opens.
    dialog->answer = Promise<std::optional<QString>>();
    // The promise is replaced first because the old one already has its answer, and this dialog
    // has to wait for its own.
    auto cancelled = test::start(picker.getDirectoryPath(QStringLiteral("Select Folder")));
    dialog->answer.setValue(std::nullopt);
    ASSERT_TRUE(test::spinUntil([&] { return cancelled->done; }));
    EXPECT_EQ(cancelled->value, std::optional<std::optional<QString>>(std::nullopt));
    EXPECT_FALSE(picker.isBusy());
    EXPECT_EQ(dialog->opened, 2);
}

TEST(FilePickerService, PlatformFailuresOtherThanAnOpenDialogReachTheCaller)
{
    auto dialog = std::make_shared<FilePickerHeldDialog>();
    FilePickerService picker;
    picker.setBackend(dialog);

    // This code is answered like a cancel, with none and no exception, while `unavailable` below
    // is thrown on.
    dialog->failure = FilePickerPlatformError(QStringLiteral("already_active"), QStringLiteral("open"));
    EXPECT_EQ(runTask(picker.getDirectoryPath(QStringLiteral("t"))), std::nullopt);
    EXPECT_FALSE(picker.isBusy());

    // Emptied so that an entry left by earlier code cannot satisfy the search below.
    MemoryLogOutput::clearLogs();
    dialog->failure = FilePickerPlatformError(QStringLiteral("unavailable"), QStringLiteral("no dialogs"));
    EXPECT_THROW(runTask(picker.getDirectoryPath(QStringLiteral("t"))), FilePickerPlatformError);
    EXPECT_FALSE(picker.isBusy());
    bool logged = false;
    for (const LogEntry &entry : MemoryLogOutput::getLogs())
        logged = logged || entry.message == u"FilePicker.getDirectoryPath failed";
    EXPECT_TRUE(logged);

    // A picker that was given no backend answers none and does not throw.
    FilePickerService none;
    EXPECT_EQ(runTask(none.getDirectoryPath(QStringLiteral("t"))), std::nullopt);
}
