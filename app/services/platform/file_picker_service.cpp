/*
 * Guards every file dialog request with one shared busy flag. Each public method packs its
 * arguments into a small callable and gives it to openOneDialog, which checks the flag and the
 * backend, holds the flag while the dialog runs and passes the dialog's task to pickerAnswer.
 * There platform errors become either an empty answer or a logged error that goes on to the
 * caller.
 */
#include "app/services/platform/file_picker_service.h"

#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

// Clears the busy flag when the request ends, however it ends.
struct FilePickerBusy
{
    explicit FilePickerBusy(bool &busy) : flag(busy) { flag = true; }
    ~FilePickerBusy() { flag = false; }
    FilePickerBusy(const FilePickerBusy &) = delete;
    FilePickerBusy &operator=(const FilePickerBusy &) = delete;
    bool &flag;
};

template <typename T>
QCoro::Task<std::optional<T>> pickerAnswer(QCoro::Task<std::optional<T>> dialog, const char *operation)
{
    try {
        co_return co_await std::move(dialog);
    } catch (const FilePickerPlatformError &error) {
        // A dialog already open on the platform's side counts like a cancelled one, so callers
        // need no handling of their own for it.
        if (error.code() == QLatin1String("already_active"))
            co_return std::nullopt;
        appLogger(lcFiles()).error(QStringLiteral("FilePicker.%1 failed").arg(QLatin1String(operation)),
                                   errorText(std::current_exception()));
        throw;
    }
}

// One dialog at a time through `busy`; none without a backend.
template <typename T, typename Open>
QCoro::Task<std::optional<T>> openOneDialog(bool &busy, std::shared_ptr<FilePickerBackend> backend,
                                            const char *operation, Open open)
{
    // Nothing suspends between this check and the flag being set below, so two requests on one
    // thread cannot both get through.
    if (busy)
        co_return std::nullopt;
    if (!backend) {
        appLogger(lcFiles()).warning(
                QStringLiteral("FilePicker.%1: no file dialog is available").arg(QLatin1String(operation)));
        co_return std::nullopt;
    }
    // Taken only after the early returns: a refused request that created this guard would clear
    // the flag of the dialog still open. It lives in the coroutine's frame, so the flag stays set
    // across the wait.
    const FilePickerBusy held(busy);
    co_return co_await pickerAnswer(open(*backend), operation);
}

} // namespace

QCoro::Task<std::optional<std::vector<PickedFile>>>
FilePickerService::pickFiles(FilePickerType type, QStringList allowedExtensions, bool withData)
{
    auto open = [type, allowedExtensions, withData](FilePickerBackend &backend) {
        return backend.pickFiles(type, allowedExtensions, withData);
    };
    co_return co_await openOneDialog<std::vector<PickedFile>>(m_busy, m_backend, "pickFiles", open);
}

QCoro::Task<std::optional<QString>> FilePickerService::saveFile(QByteArray bytes, QString dialogTitle, QString fileName)
{
    auto open = [bytes, dialogTitle, fileName](FilePickerBackend &backend) {
        return backend.saveFile(bytes, dialogTitle, fileName);
    };
    co_return co_await openOneDialog<QString>(m_busy, m_backend, "saveFile", open);
}

QCoro::Task<std::optional<QString>> FilePickerService::getDirectoryPath(QString dialogTitle)
{
    auto open = [dialogTitle](FilePickerBackend &backend) { return backend.getDirectoryPath(dialogTitle); };
    co_return co_await openOneDialog<QString>(m_busy, m_backend, "getDirectoryPath", open);
}

} // namespace zorvan
