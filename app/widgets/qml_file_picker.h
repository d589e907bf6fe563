#pragma once

#include "app/services/platform/file_picker_service.h"
#include "app/utils/async/life_guard.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

class QQmlEngine;

namespace zorvan {

// Carries the answer of a QML file dialog back to C++.
class FilePickerRelay : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // The chosen files' URLs; an empty list when cancelled.
    Q_INVOKABLE void finish(const QVariant &urls) { Q_EMIT finished(urls); }

Q_SIGNALS:
    void finished(const QVariant &urls);
};

// The application's file dialogs as the Qt Quick Dialogs FileDialog (and
// FolderDialog for a folder) of the engine's window, one at a time: a second request while one is open fails
// with "already_active". Picked files are read whole when asked for their
// data, up to kMaxDataBytes each: a larger one fails the request with
// "file_too_large" (nothing of it is kept). Without the Qt Quick Dialogs
// module the dialog cannot be made and a request fails with "unavailable".
class QmlFilePickerBackend final : public FilePickerBackend
{
public:
    // The most a picked file's data may hold (an artwork upload's image).
    static constexpr qint64 kMaxDataBytes = 20 * 1024 * 1024;

    explicit QmlFilePickerBackend(QQmlEngine &engine);

    QCoro::Task<std::optional<std::vector<PickedFile>>> pickFiles(FilePickerType type, QStringList allowedExtensions,
                                                                  bool withData) override;
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString dialogTitle, QString fileName) override;
    QCoro::Task<std::optional<QString>> getDirectoryPath(QString dialogTitle) override;

    // The dialog's name filters for a type and its extensions ("Images (*.png *.jpg ...)").
    static QStringList nameFilters(FilePickerType type, const QStringList &allowedExtensions);
    // The data of the file at `path`, at most `maxBytes`; fails with
    // "read_failed" or "file_too_large".
    static QByteArray readPickedFile(const QString &path, qint64 maxBytes = kMaxDataBytes);

private:
    enum class DialogKind { files, folder };
    // Opens the dialog with `properties`; the chosen URLs, empty when cancelled.
    QCoro::Task<QList<QUrl>> run(QVariantMap properties, DialogKind kind = DialogKind::files);

    QPointer<QQmlEngine> m_engine;
    bool m_open = false;
    LifeGuard m_life;
};

} // namespace zorvan
