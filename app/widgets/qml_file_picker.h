#pragma once

#include "app/services/platform/file_picker_service.h"
#include "app/utils/async/life_guard.h"

#include <QObject>
#include <QPointer>
#include <QVariant>

class QQmlEngine;
class QQuickWindow;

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
// FolderDialog for a folder) over the application's window, one at a time: a
// second request while one is open fails with "already_active". While a
// dialog is open the window's keys go to it (its list, fields and buttons)
// rather than to the screens' focus road; once it closes the focus is back
// where it was. Picked files are read whole when asked for their data, up to
// kMaxDataBytes each: a larger one fails the request with "file_too_large"
// (nothing of it is kept). Where Qt has no native dialog it draws its own,
// which needs more QML modules than Qt Quick Dialogs itself (Debian's
// qml6-module-qt-labs-folderlistmodel among them): without one, or without a
// window, a request fails with "unavailable" and a message that names what
// is missing; no dialog is made.
class QmlFilePickerBackend final : public FilePickerBackend
{
public:
    // The most a picked file's data may hold (an artwork upload's image).
    static constexpr qint64 kMaxDataBytes = 20 * 1024 * 1024;

    QmlFilePickerBackend(QQmlEngine &engine, QQuickWindow *window);

    QCoro::Task<std::optional<std::vector<PickedFile>>> pickFiles(FilePickerType type, QStringList allowedExtensions,
                                                                  bool withData) override;
    QCoro::Task<std::optional<QString>> saveFile(QByteArray bytes, QString dialogTitle, QString fileName) override;
    QCoro::Task<std::optional<QString>> getDirectoryPath(QString dialogTitle) override;

    // The dialog's name filters for a type and its extensions ("Images (*.png *.jpg ...)").
    static QStringList nameFilters(FilePickerType type, const QStringList &allowedExtensions);
    // The data of the file at `path`, at most `maxBytes`; fails with
    // "read_failed" or "file_too_large".
    static QByteArray readPickedFile(const QString &path, qint64 maxBytes = kMaxDataBytes);
    enum class DialogKind { files, folder };
    // Why Qt Quick's own dialog of the kind cannot be made with `engine`
    // (the loader's errors), or nothing when it can.
    static QString missingDialogParts(QQmlEngine &engine, DialogKind kind);

private:
    // Opens the dialog with `properties`; the chosen URLs, empty when cancelled.
    QCoro::Task<QList<QUrl>> run(QVariantMap properties, DialogKind kind = DialogKind::files);

    QPointer<QQmlEngine> m_engine;
    QPointer<QQuickWindow> m_window;
    bool m_open = false;
    LifeGuard m_life;
};

} // namespace zorvan
