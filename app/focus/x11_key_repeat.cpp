#include "app/focus/x11_key_repeat.h"

#include "app/focus/focus_log.h"
#include "app/utils/logging/app_logger.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <cstdlib>
#include <xcb/xcb.h>
// xkb.h names a field "explicit", a keyword of C++.
#define explicit xkb_explicit
#include <xcb/xkb.h>
#undef explicit

namespace zorvan {

namespace {

bool askServer()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return false;
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection)
        return false;
    // Qt's own keyboard handling already enabled the extension on this
    // connection; asking again is harmless and makes the request valid alone.
    xcb_xkb_use_extension_reply_t *use = xcb_xkb_use_extension_reply(
            connection, xcb_xkb_use_extension(connection, XCB_XKB_MAJOR_VERSION, XCB_XKB_MINOR_VERSION), nullptr);
    const bool supported = use && use->supported;
    std::free(use);
    if (!supported) {
        appLogger(lcFocus()).warning(QStringLiteral("X11 without XKB: held keys may repeat as release-press pairs"));
        return false;
    }
    const auto flag = XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT;
    xcb_xkb_per_client_flags_reply_t *reply = xcb_xkb_per_client_flags_reply(
            connection, xcb_xkb_per_client_flags(connection, XCB_XKB_ID_USE_CORE_KBD, flag, flag, 0, 0, 0), nullptr);
    const bool granted = reply && (reply->value & flag);
    std::free(reply);
    if (!granted)
        appLogger(lcFocus()).warning(QStringLiteral("X11 refused detectable auto-repeat"));
    return granted;
}

} // namespace

bool requestX11DetectableAutoRepeat()
{
    static const bool granted = askServer();
    return granted;
}

} // namespace zorvan
