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
QCoro::Task<std::optional<T>> guarded(QCoro::Task<std::optional<T>> dialog, const char *operation)
{
    try {
        co_return co_await std::move(dialog);
    } catch (const FilePickerPlatformError &error) {
        if (error.code() == QLatin1String("already_active"))
            co_return std::nullopt;
        appLogger(lcFiles()).error(QStringLiteral("FilePicker.%1 failed").arg(QLatin1String(operation)),
                                   errorText(std::current_exception()));
        throw;
    }
}

void warnNoDialog(const char *operation)
{
    appLogger(lcFiles()).warning(
            QStringLiteral("FilePicker.%1: no file dialog is available").arg(QLatin1String(operation)));
}

} // namespace

QCoro::Task<std::optional<std::vector<PickedFile>>>
FilePickerService::pickFiles(FilePickerType type, QStringList allowedExtensions, bool withData)
{
    if (m_busy)
        co_return std::nullopt;
    auto backend = m_backend;
    if (!backend) {
        warnNoDialog("pickFiles");
        co_return std::nullopt;
    }
    const FilePickerBusy busy(m_busy);
    co_return co_await guarded(backend->pickFiles(type, std::move(allowedExtensions), withData), "pickFiles");
}

QCoro::Task<std::optional<QString>> FilePickerService::saveFile(QByteArray bytes, QString dialogTitle, QString fileName)
{
    if (m_busy)
        co_return std::nullopt;
    auto backend = m_backend;
    if (!backend) {
        warnNoDialog("saveFile");
        co_return std::nullopt;
    }
    const FilePickerBusy busy(m_busy);
    co_return co_await guarded(backend->saveFile(std::move(bytes), std::move(dialogTitle), std::move(fileName)),
                               "saveFile");
}

QCoro::Task<std::optional<QString>> FilePickerService::getDirectoryPath(QString dialogTitle)
{
    if (m_busy)
        co_return std::nullopt;
    auto backend = m_backend;
    if (!backend) {
        warnNoDialog("getDirectoryPath");
        co_return std::nullopt;
    }
    const FilePickerBusy busy(m_busy);
    co_return co_await guarded(backend->getDirectoryPath(std::move(dialogTitle)), "getDirectoryPath");
}

} // namespace zorvan
