#include "app/widgets/qml_file_picker.h"

#include "tests/app/widgets/ui_scene.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"

#include <QDir>
#include <QFile>
#include <QQuickItem>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;

QString writeInto(const QTemporaryDir &dir, const QString &name, const QByteArray &bytes)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
    return path;
}

QString codeOf(const QString &path, qint64 maxBytes)
{
    try {
        QmlFilePickerBackend::readPickedFile(path, maxBytes);
    } catch (const FilePickerPlatformError &error) {
        return error.code() + u": "_s + error.message();
    }
    return u"read"_s;
}

// A picked file's data is read up to the bound; one byte more fails with a
// clear message, as does a file that cannot be opened.
TEST(QmlFilePickerBackend, ReadsAPickedFileOnlyUpToTheBound)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const qint64 mib = 1024 * 1024;
    const QByteArray exact(2 * mib, 'x');
    EXPECT_EQ(QmlFilePickerBackend::readPickedFile(writeInto(dir, u"exact.png"_s, exact), 2 * mib), exact);
    EXPECT_EQ(codeOf(writeInto(dir, u"big.png"_s, exact + "y"), 2 * mib),
              u"file_too_large: The picked file is larger than 2 MB"_s);
    EXPECT_EQ(codeOf(dir.filePath(u"missing.png"_s), 2 * mib), u"read_failed: The picked file could not be read"_s);
    EXPECT_EQ(QmlFilePickerBackend::kMaxDataBytes, 20 * mib);
    EXPECT_EQ(QmlFilePickerBackend::readPickedFile(writeInto(dir, u"empty.png"_s, {})), QByteArray());
}

// Qt draws its own dialog where the platform has none, and that dialog needs
// a module Qt Quick Dialogs does not bring: where it is not installed (an
// engine that finds no modules at all), the request fails with a message
// naming it, and no dialog is made (Qt would fail on one that has no
// implementation).
TEST(QmlFilePickerBackend, AMissingDialogModuleFailsClearlyAndMakesNoDialog)
{
    QTemporaryDir imports;
    ASSERT_TRUE(imports.isValid());
    QQmlEngine engine;
    engine.setImportPathList({imports.path()});
    QQuickWindow window;
    QmlFilePickerBackend backend(engine, &window);
    for (const bool folder : {false, true}) {
        QString failure;
        try {
            if (folder)
                test::runTask(backend.getDirectoryPath(u"Select Folder"_s));
            else
                test::runTask(backend.saveFile("{}", u"Export Settings"_s, u"settings.json"_s));
        } catch (const FilePickerPlatformError &error) {
            failure = error.code() + u": "_s + error.message();
        }
        EXPECT_TRUE(failure.startsWith(u"unavailable: The file dialog cannot be shown: a QML module it needs is not "
                                       "installed (on Debian, install qml6-module-qt-labs-folderlistmodel"_s))
                << failure.toStdString();
        EXPECT_TRUE(failure.contains(u"folderlistmodel"_s)) << failure.toStdString();
        EXPECT_TRUE(window.contentItem()->childItems().isEmpty());
    }
    // Another request is taken: the failed one left nothing open.
    EXPECT_THROW(test::runTask(backend.saveFile("{}", u"Export Settings"_s, u"settings.json"_s)),
                 FilePickerPlatformError);
}

// The dialogs over the scene's window: they take the keys while open and give
// the focus back after.
class QmlFilePickerScene : public test::UiScene
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(homeDir.isValid());
        // The save dialog starts in the home folder (there is no documents folder).
        qputenv("HOME", homeDir.path().toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", QDir(homeDir.path()).filePath(u".config"_s).toLocal8Bit());
        loadHome(test::homeButtonQml);
        window.resize(1280, 720);
        manager->inputMode().setMode(InputMode::keyboard);
        ASSERT_TRUE(manager->requestFocus(FocusNode::of(item("homeButton"), true)));
        frame();
    }
    void TearDown() override
    {
        qputenv("HOME", savedHome);
        qputenv("XDG_CONFIG_HOME", savedConfig);
        UiScene::TearDown();
    }

    // The first shown item of the window with `property` equal to `value`.
    QQuickItem *shownWith(const char *property, const QVariant &value) const
    {
        return findShown(window.contentItem(), property, value);
    }
    static QQuickItem *findShown(QQuickItem *item, const char *property, const QVariant &value)
    {
        if (!item || !item->isVisible())
            return nullptr;
        if (item->property(property) == value)
            return item;
        for (QQuickItem *child : item->childItems()) {
            if (QQuickItem *found = findShown(child, property, value))
                return found;
        }
        return nullptr;
    }
    void clickOn(QQuickItem *target)
    {
        const QPointF centre = target->mapToScene(QPointF(target->width() / 2, target->height() / 2));
        QTest::mouseClick(&window, Qt::LeftButton, Qt::NoModifier, centre.toPoint());
    }
    void typeKey(int key, const QString &text = {})
    {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &down);
        QKeyEvent up(QEvent::KeyRelease, key, Qt::NoModifier, text);
        QCoreApplication::sendEvent(&window, &up);
        QCoreApplication::processEvents();
    }

    QTemporaryDir homeDir;
    QByteArray savedHome = qgetenv("HOME");
    QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
};

// Export's save dialog appears over the window with the suggested name in
// the home folder; typed keys reach its name field (the screens' road does
// not take them); its Save button, clicked, writes the bytes there; then the
// keys and the focus are the screens' again.
TEST_F(QmlFilePickerScene, TheSaveDialogOpensOverTheWindowTakesKeysAndMouseAndWrites)
{
    QmlFilePickerBackend backend(engine, &window);
    std::optional<std::optional<QString>> saved;
    QCoro::Task<void> running =
            test::captureInto(backend.saveFile("{\"a\": 1}", u"Export Settings"_s, u"settings.json"_s), &saved);
    QQuickItem *nameField = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (nameField = shownWith("objectName", u"fileNameTextField"_s)); }));
    EXPECT_TRUE(shownWith("text", u"Export Settings"_s)) << "the title shows";
    EXPECT_EQ(nameField->property("text").toString(), u"settings.json"_s);

    // The name by keys: the field is focused, its text replaced.
    clickOn(nameField);
    ASSERT_TRUE(test::spinUntil([&] { return nameField->hasActiveFocus(); }));
    QMetaObject::invokeMethod(nameField, "selectAll");
    for (const QChar c : u"mine.json"_s)
        typeKey(c == u'.' ? Qt::Key_Period : Qt::Key_A + (c.toLower().unicode() - u'a'), QString(c));
    EXPECT_EQ(nameField->property("text").toString(), u"mine.json"_s);
    EXPECT_EQ(focusedName(), u"homeButton"_s) << "the screens' focus stays where it was";

    QQuickItem *save = shownWith("text", u"Save"_s);
    ASSERT_TRUE(save);
    clickOn(save);
    ASSERT_TRUE(test::spinUntil([&] { return saved.has_value(); }));
    const QString expected = QDir(homeDir.path()).filePath(u"mine.json"_s);
    ASSERT_TRUE(saved->has_value());
    EXPECT_EQ(**saved, expected);
    QFile written(expected);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), QByteArray("{\"a\": 1}"));
    frame();
    EXPECT_TRUE(item("homeButton")->hasActiveFocus());
}

double luminanceOf(const QColor &colour)
{
    const auto channel = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) + 0.0722 * channel(colour.blueF());
}

double contrastOf(const QColor &text, const QColor &fill)
{
    const double a = luminanceOf(text);
    const double b = luminanceOf(fill);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// The save dialog's footer in the dark theme: its "File name" and "Filter"
// labels on the footer, the name in its field and the chosen filter on the
// filter list read at 4.5:1 or better, as does an entry of the list opened
// on the list.
TEST_F(QmlFilePickerScene, TheSaveDialogsFooterReadsInTheTheme)
{
    QmlFilePickerBackend backend(engine, &window);
    std::optional<std::optional<QString>> saved;
    QCoro::Task<void> running =
            test::captureInto(backend.saveFile("{}", u"Export Settings"_s, u"settings.json"_s), &saved);
    QQuickItem *nameField = nullptr;
    ASSERT_TRUE(test::spinUntil([&] { return (nameField = shownWith("objectName", u"fileNameTextField"_s)); }));
    frame();
    const QColor surface = theme.surface();
    for (const QString &label : {u"File name"_s, u"Filter"_s}) {
        QQuickItem *shown = shownWith("text", label);
        ASSERT_TRUE(shown) << label.toStdString();
        const QColor colour = shown->property("color").value<QColor>();
        EXPECT_GE(contrastOf(colour, surface), 4.5) << label.toStdString() << " in " << colour.name().toStdString()
                                                    << " on " << surface.name().toStdString();
    }
    const auto fillOf = [](QQuickItem *control) {
        auto *background = control->property("background").value<QQuickItem *>();
        return background ? background->property("color").value<QColor>() : QColor();
    };
    EXPECT_GE(contrastOf(nameField->property("color").value<QColor>(), fillOf(nameField)), 4.5);
    QQuickItem *filters = shownWith("displayText", u"All Files (*)"_s);
    ASSERT_TRUE(filters);
    auto *chosen = filters->property("contentItem").value<QQuickItem *>();
    ASSERT_TRUE(chosen);
    EXPECT_GE(contrastOf(chosen->property("color").value<QColor>(), fillOf(filters)), 4.5);

    auto *list = filters->property("popup").value<QObject *>();
    ASSERT_TRUE(list);
    QMetaObject::invokeMethod(list, "open");
    QQuickItem *entry = nullptr;
    ASSERT_TRUE(test::spinUntil([&] {
        frame();
        entry = findShown(list->property("contentItem").value<QQuickItem *>(), "text", u"All Files (*)"_s);
        return entry != nullptr;
    }));
    // An entry's text on the list's fill.
    auto *listFill = list->property("background").value<QQuickItem *>();
    ASSERT_TRUE(listFill);
    const QColor under = listFill->property("color").value<QColor>();
    const QColor entryText = entry->property("contentItem").value<QQuickItem *>()->property("color").value<QColor>();
    EXPECT_GE(contrastOf(entryText, under), 4.5)
            << "the entry in " << entryText.name().toStdString() << " on " << under.name().toStdString();
    QMetaObject::invokeMethod(list, "close");
    typeKey(Qt::Key_Escape);
    ASSERT_TRUE(test::spinUntil([&] { return saved.has_value(); }));
}

// The folder dialog by keys alone: Escape closes it with no folder, and
// the Escape's key-up does not reach the screen below as Back.
TEST_F(QmlFilePickerScene, EscapeClosesTheFolderDialogWithNothingChosen)
{
    QmlFilePickerBackend backend(engine, &window);
    std::optional<std::optional<QString>> chosen;
    QCoro::Task<void> running = test::captureInto(backend.getDirectoryPath(u"Select Folder"_s), &chosen);
    ASSERT_TRUE(test::spinUntil([&] { return shownWith("text", u"Select Folder"_s) != nullptr; }));
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &down);
    ASSERT_TRUE(test::spinUntil([&] { return chosen.has_value(); }));
    EXPECT_FALSE(chosen->has_value());
    int backs = 0;
    const int handler = manager->addHardwareKeyHandler([&backs](const AppKeyEvent &event) {
        backs += event.logicalKey == Qt::Key_Escape;
        return false;
    });
    const auto removeHandler = qScopeGuard([&] { manager->removeHardwareKeyHandler(handler); });
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Escape, Qt::NoModifier);
    QCoreApplication::sendEvent(&window, &up);
    EXPECT_EQ(backs, 0) << "the key-up of the dialog's Escape stays out of the road";
    typeKey(Qt::Key_Escape);
    EXPECT_EQ(backs, 2) << "a later Escape is the screens' again";
}

} // namespace
} // namespace zorvan
