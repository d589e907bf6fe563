/*
 * Tests whether a display can be reached by really connecting to it and closing the connection
 * again. missingDisplayMessage goes through the candidate plug-ins in order and stops at the first
 * usable one, collecting a description of each that failed for the final message. It works from
 * the arguments and environment variables alone, so it can run before any Qt application object
 * exists.
 */
#include "runner/display/display_availability.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <X11/Xlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

namespace zorvan::runner {

namespace {

// The value of a "-name value" (or "--name value") argument, empty when absent.
QByteArray argumentValue(int argc, char **argv, const char *name)
{
    const QByteArray wanted = QByteArray("-") + name;
    // The loop ends one short of the last argument, so a name without a value is not matched.
    // "--platform" is cut to "-platform" before comparing, and the first match wins.
    for (int i = 1; i + 1 < argc; ++i) {
        QByteArray a(argv[i] ? argv[i] : "");
        if (a.startsWith("--"))
            a.remove(0, 1);
        if (a == wanted)
            return QByteArray(argv[i + 1] ? argv[i + 1] : "");
    }
    return {};
}

// The plug-ins Qt would try, in its order.
QList<QByteArray> platformCandidates(int argc, char **argv)
{
    QByteArray chosen = argumentValue(argc, argv, "platform");
    if (chosen.isEmpty())
        chosen = qgetenv("QT_QPA_PLATFORM");
    // A list such as "wayland;xcb" gives two candidates, tried from left to right.
    if (!chosen.isEmpty())
        return chosen.split(';');
    QList<QByteArray> order;
    if (qEnvironmentVariableIsSet("WAYLAND_DISPLAY") || qgetenv("XDG_SESSION_TYPE") == "wayland")
        order << "wayland";
    order << "xcb";
    return order;
}

bool x11DisplayOpens(const QByteArray &name)
{
    // With a null name, Xlib takes the display from DISPLAY itself.
    Display *display = XOpenDisplay(name.isEmpty() ? nullptr : name.constData());
    if (!display)
        return false;
    XCloseDisplay(display);
    return true;
}

bool waylandSocketAccepts()
{
    if (qEnvironmentVariableIsSet("WAYLAND_SOCKET"))
        return true; // handed over by the compositor itself
    QByteArray name = qgetenv("WAYLAND_DISPLAY");
    if (name.isEmpty())
        name = "wayland-0";
    QByteArray path = name;
    if (!name.startsWith('/')) {
        // A name that is not an absolute path is relative to the runtime folder; without that
        // folder there is no socket to try.
        const QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            return false;
        path = runtime + '/' + name;
    }
    sockaddr_un address{};
    // The path must leave one byte for the terminating zero, which the zeroed address already
    // holds.
    if (path.size() >= qsizetype(sizeof address.sun_path))
        return false;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, path.constData(), std::size_t(path.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return false;
    const bool connected = ::connect(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    ::close(fd);
    return connected;
}

} // namespace

std::optional<QString> missingDisplayMessage(int argc, char **argv)
{
    const QByteArray x11Name = argumentValue(argc, argv, "display");
    QStringList tried;
    for (const QByteArray &candidate : platformCandidates(argc, argv)) {
        // Whatever follows a colon is options for the plug-in, not part of its name.
        const QByteArray plugin = candidate.split(':').first().trimmed();
        if (plugin.isEmpty())
            continue;
        if (plugin == "xcb") {
            const QByteArray name = x11Name.isEmpty() ? qgetenv("DISPLAY") : x11Name;
            if (x11DisplayOpens(name))
                return std::nullopt;
            tried << (name.isEmpty() ? QStringLiteral("X11 (DISPLAY is not set)")
                                     : QStringLiteral("X11 display \"%1\"").arg(QString::fromLocal8Bit(name)));
        } else if (plugin.startsWith("wayland")) {
            if (waylandSocketAccepts())
                return std::nullopt;
            tried << QStringLiteral("Wayland display \"%1\"")
                             .arg(qEnvironmentVariable("WAYLAND_DISPLAY", QStringLiteral("wayland-0")));
        } else {
            // Other plug-ins are not probed: reaching one ends the search as usable, even after
            // failed candidates.
            return std::nullopt;
        }
    }
    // Reached when the list held only blank names, for example ";".
    if (tried.isEmpty())
        tried << QStringLiteral("no platform plug-in named");
    return QStringLiteral("Zorvan cannot start: no usable display (%1 cannot be reached). Start it from a graphical "
                          "session, or set DISPLAY or WAYLAND_DISPLAY to a running display server.")
            .arg(tried.join(QStringLiteral(", ")));
}

} // namespace zorvan::runner
