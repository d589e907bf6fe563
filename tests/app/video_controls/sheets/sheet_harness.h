#pragma once

#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/utils/clock.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "app/widgets/snack_bar.h"
#include "tests/support/event_loop.h"

#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickWindow>

#include <memory>

namespace zorvan::test {

// A sheet host with an open page under a snack-bar messenger, without a
// window: a sheet state placed in it closes that host and shows its notices
// in that messenger.
struct SheetHarness
{
    QQmlEngine engine;
    // Notices are shown only inside a window.
    QQuickWindow window;
    SnackBarMessengerState messenger;
    OverlaySheetHostState *host = nullptr;
    std::unique_ptr<QQmlComponent> page;
    QVariant closedWith;

    SheetHarness()
    {
        messenger.setParentItem(window.contentItem());
        messenger.setSize(QSizeF(1280, 720));
        host = new OverlaySheetHostState(&messenger);
        host->setSize(QSizeF(1280, 720));
        page = std::make_unique<QQmlComponent>(&engine);
        page->setData("import QtQuick\nItem {}", QUrl(QStringLiteral("qrc:/test/page.qml")));
        open();
    }
    ~SheetHarness() { delete host; }

    // Shows the stand-in page, so that a close has a sheet to close.
    void open() { host->showPage(page.get()); }
    bool closed() const { return !host->isOpen() || host->isClosing(); }
    // Places `item` on the host, where a sheet page sits.
    template <typename T>
    T *place(T *item)
    {
        item->setParentItem(host);
        return item;
    }
    QString notice() const { return messenger.text(); }
};

inline i18n::Translations *textsOf(i18n::LocaleSettings &locale)
{
    return &locale.currentTranslations();
}

} // namespace zorvan::test
