#include "app/services/platform/file_picker_service.h"

#include "app/services/services_log.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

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

} // namespace

QCoro::Task<std::optional<std::vector<PickedFile>>>
FilePickerService::pickFiles(FilePickerType type, QStringList allowedExtensions, bool withData)
{
    auto backend = m_backend;
    if (!backend) {
        appLogger(lcFiles()).warning(QStringLiteral("FilePicker.pickFiles: no file dialog is available"));
        co_return std::nullopt;
    }
    co_return co_await guarded(backend->pickFiles(type, std::move(allowedExtensions), withData), "pickFiles");
}

QCoro::Task<std::optional<QString>> FilePickerService::saveFile(QByteArray bytes, QString dialogTitle, QString fileName)
{
    auto backend = m_backend;
    if (!backend) {
        appLogger(lcFiles()).warning(QStringLiteral("FilePicker.saveFile: no file dialog is available"));
        co_return std::nullopt;
    }
    co_return co_await guarded(backend->saveFile(std::move(bytes), std::move(dialogTitle), std::move(fileName)),
                               "saveFile");
}

} // namespace zorvan
