#include "app/widgets/qml_file_picker.h"

#include <QCoroSignal>
#include <QFile>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QUrl>

namespace zorvan {

namespace {

// Made from text at run time: the Qt Quick Dialogs module is looked for when a
// dialog is first asked for, not when the application is built.
constexpr auto dialogQml = R"(
import QtQuick
import QtQuick.Dialogs

FileDialog {
    property QtObject relay
    onAccepted: relay.finish(selectedFiles)
    onRejected: relay.finish([])
}
)";

constexpr auto folderDialogQml = R"(
import QtQuick
import QtQuick.Dialogs

FolderDialog {
    property QtObject relay
    onAccepted: relay.finish([selectedFolder])
    onRejected: relay.finish([])
}
)";

QList<QUrl> urlsOf(const QVariant &value)
{
    QList<QUrl> urls;
    for (const QVariant &entry : value.toList()) {
        const QUrl url = entry.toUrl();
        if (url.isValid())
            urls.append(url);
    }
    return urls;
}

} // namespace

QmlFilePickerBackend::QmlFilePickerBackend(QQmlEngine &engine) : m_engine(&engine) {}

QStringList QmlFilePickerBackend::nameFilters(FilePickerType type, const QStringList &allowedExtensions)
{
    QStringList patterns;
    for (const QString &extension : allowedExtensions)
        patterns.append(QStringLiteral("*.") + extension);
    switch (type) {
    case FilePickerType::image:
        patterns = {QStringLiteral("*.png"),  QStringLiteral("*.jpg"), QStringLiteral("*.jpeg"),
                    QStringLiteral("*.webp"), QStringLiteral("*.gif"), QStringLiteral("*.bmp")};
        return {QStringLiteral("Images (") + patterns.join(u' ') + u')'};
    case FilePickerType::video:
        return {QStringLiteral("Videos (*.mkv *.mp4 *.avi *.mov *.webm *.ts)")};
    case FilePickerType::audio:
        return {QStringLiteral("Audio (*.mp3 *.flac *.m4a *.ogg *.opus *.wav)")};
    case FilePickerType::custom:
        if (!patterns.isEmpty())
            return {QStringLiteral("Files (") + patterns.join(u' ') + u')'};
        break;
    case FilePickerType::any:
    case FilePickerType::media:
        break;
    }
    return {QStringLiteral("All files (*)")};
}

QByteArray QmlFilePickerBackend::readPickedFile(const QString &path, qint64 maxBytes)
{
    const auto tooLarge = [maxBytes] {
        return FilePickerPlatformError(
                QStringLiteral("file_too_large"),
                QStringLiteral("The picked file is larger than %1 MB").arg(maxBytes / (1024 * 1024)));
    };
    QFile input(path);
    if (!input.open(QIODevice::ReadOnly))
        throw FilePickerPlatformError(QStringLiteral("read_failed"),
                                      QStringLiteral("The picked file could not be read"));
    if (input.size() > maxBytes)
        throw tooLarge();
    // One byte past the limit tells a file that grew or reports no size.
    QByteArray bytes = input.read(maxBytes + 1);
    if (bytes.size() > maxBytes)
        throw tooLarge();
    if (input.error() != QFileDevice::NoError)
        throw FilePickerPlatformError(QStringLiteral("read_failed"),
                                      QStringLiteral("The picked file could not be read"));
    return bytes;
}

QCoro::Task<QList<QUrl>> QmlFilePickerBackend::run(QVariantMap properties, DialogKind kind)
{
    if (m_open)
        throw FilePickerPlatformError(QStringLiteral("already_active"), QStringLiteral("A file dialog is open"));
    if (!m_engine)
        throw FilePickerPlatformError(QStringLiteral("unavailable"), QStringLiteral("No QML engine"));
    QQmlComponent component(m_engine);
    if (kind == DialogKind::folder)
        component.setData(folderDialogQml, QUrl(QStringLiteral("qrc:/Zorvan/widgets/folder_picker_dialog.qml")));
    else
        component.setData(dialogQml, QUrl(QStringLiteral("qrc:/Zorvan/widgets/file_picker_dialog.qml")));
    auto *relay = new FilePickerRelay;
    properties.insert(QStringLiteral("relay"), QVariant::fromValue<QObject *>(relay));
    QObject *dialog = component.createWithInitialProperties(properties);
    if (!dialog) {
        delete relay;
        throw FilePickerPlatformError(QStringLiteral("unavailable"),
                                      QStringLiteral("The file dialog could not be made: ") + component.errorString());
    }
    relay->setParent(dialog);
    const LifeGuard::Token life = m_life.token();
    m_open = true;
    QPointer<FilePickerRelay> guarded(relay);
    QMetaObject::invokeMethod(dialog, "open");
    const QVariant answer = co_await qCoro(relay, &FilePickerRelay::finished);
    if (life.alive())
        m_open = false;
    dialog->deleteLater();
    co_return urlsOf(answer);
}

QCoro::Task<std::optional<std::vector<PickedFile>>>
QmlFilePickerBackend::pickFiles(FilePickerType type, QStringList allowedExtensions, bool withData)
{
    const QVariantMap properties{{QStringLiteral("nameFilters"), nameFilters(type, allowedExtensions)}};
    const QList<QUrl> urls = co_await run(properties);
    if (urls.isEmpty())
        co_return std::nullopt;
    std::vector<PickedFile> files;
    for (const QUrl &url : urls) {
        PickedFile file;
        file.path = url.toLocalFile();
        if (withData)
            file.bytes = readPickedFile(*file.path);
        files.push_back(std::move(file));
    }
    co_return files;
}

QCoro::Task<std::optional<QString>> QmlFilePickerBackend::saveFile(QByteArray bytes, QString dialogTitle,
                                                                   QString fileName)
{
    const QVariantMap properties{{QStringLiteral("title"), dialogTitle},
                                 {QStringLiteral("fileMode"), 2}, // FileDialog.SaveFile
                                 {QStringLiteral("currentFile"), QUrl::fromLocalFile(fileName)}};
    const QList<QUrl> urls = co_await run(properties);
    if (urls.isEmpty())
        co_return std::nullopt;
    const QString path = urls.front().toLocalFile();
    QFile output(path);
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) || output.write(bytes) != bytes.size())
        throw FilePickerPlatformError(QStringLiteral("write_failed"), QStringLiteral("The file could not be written"));
    co_return path;
}

QCoro::Task<std::optional<QString>> QmlFilePickerBackend::getDirectoryPath(QString dialogTitle)
{
    const QVariantMap properties{{QStringLiteral("title"), dialogTitle}};
    const QList<QUrl> urls = co_await run(properties, DialogKind::folder);
    if (urls.isEmpty() || !urls.front().isLocalFile())
        co_return std::nullopt;
    co_return urls.front().toLocalFile();
}

} // namespace zorvan
