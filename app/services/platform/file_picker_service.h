#pragma once

#include "app/utils/errors.h"

#include <QByteArray>
#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

enum class FilePickerType { any, media, image, video, audio, custom };

struct PickedFile
{
    std::optional<QString> path;
    std::optional<QByteArray> bytes; // only when asked for with withData
};

// A failure the platform's file dialog reported, with its code.
class FilePickerPlatformError : public Error
{
public:
    FilePickerPlatformError(QString code, const QString &message) : Error(message), m_code(std::move(code)) {}
    ZORVAN_ERROR_KIND(FilePickerPlatformError)
    const QString &code() const { return m_code; }

private:
    QString m_code;
};

// The platform's open and save dialogs. The user interface installs the one it
// shows; tests install fakes.
class FilePickerBackend
{
public:
    virtual ~FilePickerBackend() = default;
    // None when the user cancels.
    virtual QCoro::Task<std::optional<std::vector<PickedFile>>>
    pickFiles(FilePickerType type, QStringList allowedExtensions, bool withData) = 0;
    // Writes the bytes to the chosen file; the chosen path, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString dialogTitle, QString fileName) = 0;
    // The chosen folder's path, none when cancelled.
    virtual QCoro::Task<std::optional<QString>> getDirectoryPath(QString dialogTitle) = 0;
};

// The application's file dialogs, one at a time: a request while one is open
// answers none at once, as does a dialog the platform finds already open
// ("already_active"); other platform errors are logged and passed on. Owned
// by the AppContext.
class FilePickerService
{
public:
    // Installs the dialogs to use; nullptr leaves none (every request answers none).
    void setBackend(std::shared_ptr<FilePickerBackend> backend) { m_backend = std::move(backend); }

    QCoro::Task<std::optional<std::vector<PickedFile>>> pickFiles(FilePickerType type, QStringList allowedExtensions,
                                                                  bool withData);
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString dialogTitle, QString fileName);
    QCoro::Task<std::optional<QString>> getDirectoryPath(QString dialogTitle);

    // Whether a dialog is open.
    bool isBusy() const { return m_busy; }

private:
    std::shared_ptr<FilePickerBackend> m_backend;
    bool m_busy = false;
};

} // namespace zorvan
