/*
 * Shows the activation-code dialog in a real window and checks its texts, its QR image, its
 * buttons and the clipboard. show() builds the scene from the bottom up: the engine with its image
 * provider and singletons, a navigator with a plain home page, then the dialog pushed on top.
 * Pages the dialog opens pass through pages into launcher, which records them and starts no
 * browser. Tests find items by object name, invoke their signals or methods directly, and draw
 * frames before reading the result.
 */
#include "app/i18n/translation_provider.h"
#include "app/widgets/account/auth_error_banner.h"
#include "app/widgets/account/device_code_dialog.h"
#include "app/widgets/account/qr_code_image_provider.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/dialogs/update_notice.h"
#include "tests/app/widgets/ui_scene.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QQmlComponent>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

namespace zorvan {
namespace {

using namespace Qt::StringLiterals;

// Records the pages handed to the browser.
struct RecordingCodePageLauncher final : UrlLauncher
{
    // Filled in call order, so comparing the whole list also catches a page opened twice.
    QList<QUrl> opened;
    bool canLaunch(const QUrl &) override { return true; }
    bool launch(const QUrl &url) override
    {
        opened << url;
        return true;
    }
};

class DeviceCodeDialogScene : public test::UiScene
{
protected:
    void show(const QVariantMap &code)
    {
        // The import path and both singletons have to be in place before a component is created,
        // because QML resolves its imports and singletons at that point.
        engine.addImportPath(QStringLiteral("qrc:/"));
        // The engine takes ownership of the provider, so nothing here deletes it.
        engine.addImageProvider(QString::fromLatin1(QrCodeImageProvider::providerId), new QrCodeImageProvider);
        QmlSingletons::provide(engine, theme);
        QmlSingletons::provide(engine, translations);
        manager = &FocusManager::install(window, {.frames = &frames});
        window.resize(1280, 720);
        window.setColor(Qt::black);
        navigator = std::make_unique<Navigator>();
        navigator->setParentItem(window.contentItem());
        navigator->setSize(QSizeF(1280, 720));
        QQmlComponent component(&engine);
        component.setData("import QtQuick\nItem { width: 1280; height: 720 }", QUrl(u"qrc:/test/home.qml"_s));
        home = qobject_cast<QQuickItem *>(component.create());
        ASSERT_TRUE(home) << component.errorString().toStdString();
        // The home page is the first route, so the depth is 1 without the dialog and 2 with it.
        navigator->pushRoute(home);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        frames.drawFrame();

        QVariantMap properties = code;
        // The launcher is added here and not by the tests. It is passed as a QObject pointer, the
        // form in which a QML property can hold it.
        properties.insert(u"launcher"_s, QVariant::fromValue<QObject *>(&pages));
        // The component is a child of home and is freed together with it.
        pushScopedDialog(home, *new QQmlComponent(&engine, widgetsFile(u"account/DeviceCodeDialog.qml"_s), home),
                         properties, {});
        frame(2);
        dialog = item("DeviceCodeDialog");
        ASSERT_TRUE(dialog);
    }
    QString qrSource() const
    {
        QQuickItem *qr = item("PendingAuth:Qr");
        // An item that is missing or has no children gives an empty string, so a comparison with
        // an address fails instead of dereferencing null.
        if (!qr || qr->childItems().isEmpty())
            return {};
        return qr->childItems().front()->property("source").toString();
    }

    i18n::TranslationProvider translations{locale};
    // Declared before pages, which keeps using it: members are destroyed in reverse order, so
    // pages goes first.
    RecordingCodePageLauncher launcher;
    SignInPageLauncher pages{launcher};
    QQuickItem *dialog = nullptr;
};

TEST_F(DeviceCodeDialogScene, TheQrCodeAndTheOpenButtonLeadToTheFilledInPageWhenThereIsOne)
{
    // The first case gives a page with the code filled in, which must be the one opened. The
    // second gives an empty string, so the plain page has to take its place.
    const struct
    {
        const char *service;
        const char *complete; // "" when the service gave none
        const char *opened;
    } cases[] = {
            {"Trakt", "https://trakt.example/activate/AB12CD34", "https://trakt.example/activate/AB12CD34"},
            {"Simkl", "", "https://trakt.example/activate"},
    };
    const QString plain = u"https://trakt.example/activate"_s;
    for (const auto &c : cases) {
        launcher.opened.clear();
        show({{u"userCode"_s, u"AB12CD34"_s},
              {u"verificationUrl"_s, plain},
              {u"verificationUrlComplete"_s, QString::fromLatin1(c.complete)},
              {u"serviceName"_s, QString::fromLatin1(c.service)}});
        // An ASSERT inside show() leaves that function alone, so the test has to stop itself here
        // before it touches a null dialog.
        ASSERT_FALSE(HasFatalFailure()) << c.service;
        const QString opened = QString::fromLatin1(c.opened);
        EXPECT_EQ(dialog->property("title").toString(), u"Activate Zorvan on "_s + QString::fromLatin1(c.service));
        EXPECT_EQ(dialog->property("instructions").toString(),
                  u"Scan the QR code, or visit the address below and enter this code:"_s);
        EXPECT_EQ(dialog->property("openLabel").toString(),
                  u"Open "_s + QString::fromLatin1(c.service) + u" to activate"_s);
        EXPECT_EQ(qrSource(), u"image://qrcode/"_s + QString::fromLatin1(QUrl::toPercentEncoding(opened))) << c.service;
        // The address to type is the plain page, whatever the QR code holds.
        QQuickItem *chip = item("PendingAuth:UrlChip");
        ASSERT_TRUE(chip);
        // The semantic value is the address that gets opened, while the visible text checked below
        // is the short one without its scheme.
        EXPECT_EQ(chip->property("semanticValue").toString(), opened) << c.service;
        bool shownPlain = false;
        for (QQuickItem *child : chip->findChildren<QQuickItem *>()) {
            if (child->property("text").toString() == u"trakt.example/activate"_s)
                shownPlain = true;
        }
        EXPECT_TRUE(shownPlain) << c.service;
        QQuickItem *code = item("DeviceCode:UserCode");
        ASSERT_TRUE(code);
        EXPECT_EQ(code->property("text").toString(), u"AB12CD34"_s);

        QQuickItem *open = item("PendingAuth:Open");
        ASSERT_TRUE(open);
        // Emits the button's signal without needing focus or a key. It returns false when the item
        // has no such signal, which ends the test here.
        ASSERT_TRUE(QMetaObject::invokeMethod(open, "pressed"));
        frame(2);
        EXPECT_EQ(launcher.opened, (QList<QUrl>{QUrl(opened)})) << c.service;
        // Takes this case's dialog down before the next pass builds a new navigator.
        navigator->pop();
        frame(2);
    }
}

TEST_F(DeviceCodeDialogScene, SelectingTheCodeCopiesItAndCancelTellsTheCaller)
{
    show({{u"userCode"_s, u"PIN-4242"_s},
          {u"verificationUrl"_s, u"https://simkl.example/pin"_s},
          {u"serviceName"_s, u"Simkl"_s}});
    ASSERT_FALSE(HasFatalFailure());
    QQuickItem *region = item("DeviceCode:Code");
    ASSERT_TRUE(region);
    EXPECT_EQ(region->property("semanticLabel").toString(), u"Copy activation code"_s);
    EXPECT_EQ(region->property("semanticValue").toString(), u"PIN-4242"_s);
    // Other text goes in first, so a code left on the clipboard by something else cannot make the
    // check pass.
    QGuiApplication::clipboard()->setText(u"something else"_s);
    ASSERT_TRUE(QMetaObject::invokeMethod(region, "select"));
    frame(2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"PIN-4242"_s);

    // The spy has to be connected before the press, since it counts just the signals emitted after
    // that.
    QSignalSpy cancelled(dialog, SIGNAL(cancelled()));
    QQuickItem *cancel = item("PendingAuth:Cancel");
    ASSERT_TRUE(cancel);
    ASSERT_TRUE(QMetaObject::invokeMethod(cancel, "pressed"));
    frame(2);
    EXPECT_EQ(cancelled.count(), 1);
    // Back to the home page alone: cancelling also closed the dialog.
    EXPECT_EQ(navigator->depth(), 1);
}

} // namespace
} // namespace zorvan
