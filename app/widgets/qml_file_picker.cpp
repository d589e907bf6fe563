#include "app/widgets/qml_file_picker.h"

#include "app/focus/focus_manager.h"

#include <QCoreApplication>
#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QSet>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <memory>
#include <utility>

namespace zorvan {

namespace {

// Made from text at run time: the Qt Quick Dialogs module is looked for when a
// dialog is first asked for, not when the application is built.
// Each ends with dialogThemeQml, which closes it.
constexpr auto dialogQml = R"(
import QtQuick
import QtQuick.Dialogs
import Zorvan

FileDialog {
    property QtObject relay
    onAccepted: relay.finish(selectedFiles)
    onRejected: relay.finish([])
)";

constexpr auto folderDialogQml = R"(
import QtQuick
import QtQuick.Dialogs
import Zorvan

FolderDialog {
    property QtObject relay
    onAccepted: relay.finish([selectedFolder])
    onRejected: relay.finish([])
)";

// The dialog Qt draws itself takes the theme's colours: with the style's
// own palette a chosen file's name read at about 1.2:1 on its row. Its rows,
// header and footer are drawn on `light`, a chosen row blends 15 % of
// `highlight` into it under `highlightedText`, and its default button is
// drawn in `brightText` on `dark` (the pairs scripts/checks/text_contrast.py
// reads from here). The footer's labels, name field and filter list keep the
// palette they were made with when the dialog's changes: each takes the
// theme's itself. So do the filter list's drop-down and its entries, which
// are made as it opens with the application's palette (white rows under the
// theme's text).
constexpr auto dialogThemeQml = R"(
    function useTheme(popup, breadcrumbBars, controls) {
        paint(popup.palette)
        for (const control of controls) {
            paint(control.palette)
            if (control.popup) {
                paint(control.popup.palette)
                const entries = control.popup.contentItem ? control.popup.contentItem.contentItem : null
                if (entries) {
                    paintEach(entries.children)
                    entries.childrenChanged.connect(() => paintEach(entries.children))
                }
            }
        }
        // The path bar's fill is white whatever the palette says.
        for (const bar of breadcrumbBars) {
            if (bar.background)
                bar.background.color = FocusTheme.surface
        }
    }
    function paintEach(items) {
        for (let i = 0; i < items.length; ++i) {
            if (items[i].palette)
                paint(items[i].palette)
        }
    }
    function paint(p) {
        p.window = FocusTheme.surface
        p.windowText = FocusTheme.text
        p.light = FocusTheme.surface
        p.midlight = FocusTheme.surface
        p.base = FocusTheme.background
        p.alternateBase = FocusTheme.surface
        p.text = FocusTheme.text
        p.placeholderText = FocusTheme.textMuted
        p.button = FocusTheme.surface
        p.buttonText = FocusTheme.text
        p.highlight = FocusTheme.text
        p.highlightedText = FocusTheme.text
        p.dark = FocusTheme.text
        p.brightText = FocusTheme.background
        p.mid = FocusTheme.textMuted
    }
}
)";

// The popups Qt made for `dialog` once it opened: under the dialog, else
// among the window's objects.
QList<QObject *> dialogPopups(QObject &dialog, QQuickWindow &window)
{
    const auto isDialogPopup = [](const QObject *object) {
        return object->inherits("QQuickFileDialogImpl") || object->inherits("QQuickFolderDialogImpl");
    };
    QList<QObject *> found;
    for (QObject *object : dialog.findChildren<QObject *>()) {
        if (isDialogPopup(object))
            found.append(object);
    }
    if (found.isEmpty()) {
        for (QObject *object : window.findChildren<QObject *>()) {
            if (isDialogPopup(object))
                found.append(object);
        }
    }
    return found;
}

// What the dialog Qt draws itself (where the platform has none) needs beyond
// Qt Quick Dialogs: its folder listing, a module of its own that Debian ships
// apart. The dialog's own types are not named here: their module lists one
// file per style under one name, so naming them outside Qt's dialog loader
// picks the wrong style's file and fails on a machine that lacks nothing.
constexpr auto dialogPartsQml = R"(
import Qt.labs.folderlistmodel

FolderListModel {}
)";

// Hands the window's keys to the dialog while it is open. The screens' focus
// road sees every key first: this handler takes each one and gives it to
// Qt's focused item (the dialog's list, field or button) and on up its
// parents (the dialog itself: Tab, Escape), as Qt would have. Once the
// dialog closed, the key-ups of presses made meanwhile are still taken, so
// the Escape or Return that closed it never reaches the screen below (Back
// acts on its key-up). The handler owns the route and goes with its last key.
class DialogKeyRoute
{
public:
    static std::shared_ptr<DialogKeyRoute> start(QQuickWindow &window)
    {
        FocusManager *focus = FocusManager::of(window);
        if (!focus)
            return nullptr;
        auto route = std::shared_ptr<DialogKeyRoute>(new DialogKeyRoute(window, *focus));
        route->m_focusedBefore = focus->primaryFocus();
        route->m_handler =
                focus->addHardwareKeyHandler([route](const AppKeyEvent &event) { return route->take(event); });
        return route;
    }

    // The dialog closed: the focus goes back where it was.
    void finish()
    {
        m_open = false;
        if (m_focus && m_focusedBefore)
            m_focus->requestFocus(m_focusedBefore);
        if (m_held.isEmpty())
            stop();
    }

private:
    DialogKeyRoute(QQuickWindow &window, FocusManager &focus) : m_window(&window), m_focus(&focus) {}

    bool take(const AppKeyEvent &event)
    {
        if (!m_open) {
            if (!event.isUp() || !m_held.remove(event.logicalKey))
                return false;
            if (m_held.isEmpty())
                stop();
            return true;
        }
        if (event.isUp())
            m_held.remove(event.logicalKey);
        else
            m_held.insert(event.logicalKey);
        deliver(event);
        return true;
    }

    void deliver(const AppKeyEvent &event)
    {
        QKeyEvent key(event.isUp() ? QEvent::KeyRelease : QEvent::KeyPress, event.logicalKey, event.modifiers,
                      event.text, event.isRepeat());
        for (QQuickItem *item = m_window ? m_window->activeFocusItem() : nullptr; item; item = item->parentItem()) {
            key.setAccepted(true);
            QCoreApplication::sendEvent(item, &key);
            if (key.isAccepted())
                return;
        }
    }

    void stop()
    {
        if (m_focus && m_handler >= 0)
            m_focus->removeHardwareKeyHandler(std::exchange(m_handler, -1));
    }

    QPointer<QQuickWindow> m_window;
    QPointer<FocusManager> m_focus;
    QPointer<FocusNode> m_focusedBefore;
    int m_handler = -1;
    bool m_open = true;
    QSet<int> m_held;
};

// Where a save dialog starts: the documents folder, else the home folder.
QString startFolder()
{
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documents.isEmpty() && QDir(documents).exists() ? documents : QDir::homePath();
}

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

// The first shown item under `item` named `name`.
QQuickItem *shownItemNamed(QQuickItem *item, const QString &name)
{
    if (!item || !item->isVisible())
        return nullptr;
    if (item->objectName() == name)
        return item;
    for (QQuickItem *child : item->childItems()) {
        if (QQuickItem *found = shownItemNamed(child, name))
            return found;
    }
    return nullptr;
}

// A save dialog by keys: its name field takes the focus (Qt's dialog gives it
// to the empty-looking file list), and Return there saves, as it would in the
// platform's own dialog. The dialog's items appear once it is shown; `field`
// keeps the name field for the answer.
void takeTheNameByKeys(QQuickWindow &window, QObject &dialog, std::shared_ptr<QPointer<QQuickItem>> field,
                       int triesLeft = 20)
{
    if (QQuickItem *found = shownItemNamed(window.contentItem(), QStringLiteral("fileNameTextField"))) {
        *field = found;
        found->forceActiveFocus(Qt::OtherFocusReason);
        QObject::connect(found, SIGNAL(accepted()), &dialog, SLOT(accept()));
        return;
    }
    if (triesLeft > 0)
        QTimer::singleShot(25, &dialog, [&window, &dialog, field, triesLeft] {
            takeTheNameByKeys(window, dialog, field, triesLeft - 1);
        });
}

// The file a save dialog chose: the name as its field reads it, in the folder
// it shows. Qt's own dialog forgets a name typed over the suggested one (it
// answers an empty file then), so the field is what the user meant.
QList<QUrl> savedFileOf(const QList<QUrl> &answered, const QObject &dialog, const QQuickItem *field)
{
    if (answered.isEmpty() || !field)
        return answered;
    const QString typed = field->property("text").toString().trimmed();
    const QUrl folder = dialog.property("currentFolder").toUrl();
    if (typed.isEmpty() || !folder.isLocalFile())
        return answered;
    return {QUrl::fromLocalFile(QDir(folder.toLocalFile()).filePath(typed))};
}

} // namespace

QmlFilePickerBackend::QmlFilePickerBackend(QQmlEngine &engine, QQuickWindow *window)
    : m_engine(&engine), m_window(window)
{}

QString QmlFilePickerBackend::missingDialogParts(QQmlEngine &engine, DialogKind kind)
{
    QQmlComponent probe(&engine);
    Q_UNUSED(kind); // both dialogs list folders alike
    probe.setData(dialogPartsQml, QUrl(QStringLiteral("qrc:/Zorvan/widgets/file_dialog_parts.qml")));
    if (probe.isReady())
        return {};
    QStringList errors;
    for (const QQmlError &error : probe.errors())
        errors.append(error.description());
    return errors.join(QStringLiteral("; "));
}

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
    if (!m_engine || !m_window)
        throw FilePickerPlatformError(QStringLiteral("unavailable"),
                                      QStringLiteral("There is no window to show the file dialog over"));
    if (const QString missing = missingDialogParts(*m_engine, kind); !missing.isEmpty())
        throw FilePickerPlatformError(
                QStringLiteral("unavailable"),
                QStringLiteral("The file dialog cannot be shown: a QML module it needs is not installed "
                               "(on Debian, install qml6-module-qt-labs-folderlistmodel, as scripts/install-deps.sh "
                               "does): ")
                        + missing);
    QQmlComponent component(m_engine);
    if (kind == DialogKind::folder)
        component.setData(QByteArray(folderDialogQml) + dialogThemeQml,
                          QUrl(QStringLiteral("qrc:/Zorvan/widgets/folder_picker_dialog.qml")));
    else
        component.setData(QByteArray(dialogQml) + dialogThemeQml,
                          QUrl(QStringLiteral("qrc:/Zorvan/widgets/file_picker_dialog.qml")));
    auto *relay = new FilePickerRelay;
    properties.insert(QStringLiteral("relay"), QVariant::fromValue<QObject *>(relay));
    // Without a window of its own the dialog has nowhere to appear.
    properties.insert(QStringLiteral("parentWindow"), QVariant::fromValue<QWindow *>(m_window.data()));
    QObject *dialog = component.createWithInitialProperties(properties);
    if (!dialog) {
        delete relay;
        throw FilePickerPlatformError(QStringLiteral("unavailable"),
                                      QStringLiteral("The file dialog could not be made: ") + component.errorString());
    }
    relay->setParent(dialog);
    const LifeGuard::Token life = m_life.token();
    m_open = true;
    const std::shared_ptr<DialogKeyRoute> keys = DialogKeyRoute::start(*m_window);
    QMetaObject::invokeMethod(dialog, "open");
    for (QObject *popup : dialogPopups(*dialog, *m_window)) {
        QVariantList bars;
        QVariantList controls;
        for (QObject *object : popup->findChildren<QObject *>()) {
            if (object->inherits("QQuickFolderBreadcrumbBar"))
                bars.append(QVariant::fromValue(object));
            else if (object->inherits("QQuickLabel") || object->inherits("QQuickTextField")
                     || object->inherits("QQuickComboBox"))
                controls.append(QVariant::fromValue(object));
        }
        QMetaObject::invokeMethod(dialog, "useTheme", Q_ARG(QVariant, QVariant::fromValue(popup)),
                                  Q_ARG(QVariant, bars), Q_ARG(QVariant, controls));
    }
    const bool saving = properties.value(QStringLiteral("fileMode")).toInt() == 2;
    const auto nameField = std::make_shared<QPointer<QQuickItem>>();
    if (saving)
        takeTheNameByKeys(*m_window, *dialog, nameField);
    const QVariant answer = co_await qCoro(relay, &FilePickerRelay::finished);
    if (life.alive())
        m_open = false;
    if (keys)
        keys->finish();
    dialog->deleteLater();
    if (saving)
        co_return savedFileOf(urlsOf(answer), *dialog, nameField->data());
    co_return urlsOf(answer);
}

QCoro::Task<std::optional<std::vector<PickedFile>>>
QmlFilePickerBackend::pickFiles(FilePickerType type, QStringList allowedExtensions, bool withData)
{
    // Where the save dialog starts too, not the program's working folder.
    const QVariantMap properties{{QStringLiteral("nameFilters"), nameFilters(type, allowedExtensions)},
                                 {QStringLiteral("currentFolder"), QUrl::fromLocalFile(startFolder())}};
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
    const QString folder = startFolder();
    const QVariantMap properties{
            {QStringLiteral("title"), dialogTitle},
            {QStringLiteral("fileMode"), 2}, // FileDialog.SaveFile
            // Qt's own dialog labels its button "Open" in every mode.
            {QStringLiteral("acceptLabel"), QStringLiteral("Save")},
            {QStringLiteral("currentFolder"), QUrl::fromLocalFile(folder)},
            {QStringLiteral("selectedFile"), QUrl::fromLocalFile(QDir(folder).filePath(fileName))}};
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
    const QVariantMap properties{{QStringLiteral("title"), dialogTitle},
                                 {QStringLiteral("acceptLabel"), QStringLiteral("Select Folder")},
                                 {QStringLiteral("currentFolder"), QUrl::fromLocalFile(startFolder())}};
    const QList<QUrl> urls = co_await run(properties, DialogKind::folder);
    if (urls.isEmpty() || !urls.front().isLocalFile())
        co_return std::nullopt;
    co_return urls.front().toLocalFile();
}

} // namespace zorvan
