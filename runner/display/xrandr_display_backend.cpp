/*
 * Reads and changes monitor modes through the RandR extension, over the X connection that Qt
 * already holds. The constructor keeps that connection only if RandR answers; a null one makes the
 * later lookups return empty results. The mode methods share withOutput, which finds the connected
 * output by name, hands it to a callback and frees the X structures afterwards. Modes travel as
 * width, height and whole hertz, so applyMode searches the output's own list again to get back to
 * a RandR mode id.
 */
#include "runner/display/xrandr_display_backend.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWindow>

#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

namespace zorvan::runner {

namespace {

Display *dpy(void *d)
{
    return static_cast<Display *>(d);
}

qint32 refreshOf(const XRRModeInfo &m)
{
    // A pixel clock of 148500000 with totals of 2200 by 1125 gives 60 Hz. Double scan sends each
    // line twice, which halves the rate; an interlaced field carries half the lines, so 74250000
    // with the same totals also gives 60.
    double v = double(m.vTotal);
    if (m.modeFlags & RR_DoubleScan)
        v *= 2;
    if (m.modeFlags & RR_Interlace)
        v /= 2;
    if (m.hTotal == 0 || v == 0)
        return 0;
    return qint32(std::lround(double(m.dotClock) / (double(m.hTotal) * v)));
}

const XRRModeInfo *modeInfo(XRRScreenResources *res, RRMode id)
{
    for (int i = 0; i < res->nmode; ++i) {
        if (res->modes[i].id == id)
            return &res->modes[i];
    }
    return nullptr;
}

// Runs `f(resources, output)` for the connected output named `device`.
template <typename F>
auto withOutput(Display *d, const QString &device, F f) -> decltype(f(nullptr, nullptr))
{
    using R = decltype(f(nullptr, nullptr));
    if (!d || device.isEmpty())
        return R{};
    XRRScreenResources *res = XRRGetScreenResourcesCurrent(d, DefaultRootWindow(d));
    if (!res)
        return R{};
    R result{};
    const QByteArray name = device.toUtf8();
    for (int i = 0; i < res->noutput; ++i) {
        XRROutputInfo *out = XRRGetOutputInfo(d, res, res->outputs[i]);
        if (!out)
            continue;
        const bool match = out->connection == RR_Connected && name == QByteArray(out->name, out->nameLen);
        if (match)
            result = f(res, out);
        // Freed on each pass, after the callback has run: f must return copies, as pointers into
        // out or res do not outlive this function.
        XRRFreeOutputInfo(out);
        if (match)
            break;
    }
    XRRFreeScreenResources(res);
    return result;
}

} // namespace

XrandrDisplayBackend::XrandrDisplayBackend()
{
    // The interface is null when Qt runs on another platform than X11, such as Wayland.
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    Display *d = x11 ? x11->display() : nullptr;
    int event = 0, error = 0;
    if (d && XRRQueryExtension(d, &event, &error))
        m_display = d;
}

QString XrandrDisplayBackend::monitorDeviceOfWindow(QWindow *window)
{
    if (!m_display || !window || !window->screen())
        return {};
    return window->screen()->name();
}

std::vector<DisplayMode> XrandrDisplayBackend::enumerateModes(const QString &device)
{
    return withOutput(dpy(m_display), device, [](XRRScreenResources *res, XRROutputInfo *out) {
        std::vector<DisplayMode> modes;
        for (int i = 0; i < out->nmode; ++i) {
            if (const XRRModeInfo *m = modeInfo(res, out->modes[i]))
                modes.push_back({qint32(m->width), qint32(m->height), refreshOf(*m)});
        }
        return modes;
    });
}

std::optional<DisplayMode> XrandrDisplayBackend::currentMode(const QString &device)
{
    Display *d = dpy(m_display);
    return withOutput(d, device, [d](XRRScreenResources *res, XRROutputInfo *out) -> std::optional<DisplayMode> {
        // A connected output that is switched off has no CRTC, hence no current mode.
        if (!out->crtc)
            return std::nullopt;
        XRRCrtcInfo *crtc = XRRGetCrtcInfo(d, res, out->crtc);
        if (!crtc)
            return std::nullopt;
        std::optional<DisplayMode> mode;
        // The size comes from the mode, not from the CRTC, whose width and height are swapped on a
        // screen turned by 90 degrees. That way the result equals an entry of enumerateModes.
        if (const XRRModeInfo *m = modeInfo(res, crtc->mode))
            mode = DisplayMode{qint32(m->width), qint32(m->height), refreshOf(*m)};
        XRRFreeCrtcInfo(crtc);
        return mode;
    });
}

bool XrandrDisplayBackend::applyMode(const QString &device, const DisplayMode &mode)
{
    Display *d = dpy(m_display);
    return withOutput(d, device, [d, &mode](XRRScreenResources *res, XRROutputInfo *out) {
        if (!out->crtc)
            return false;
        RRMode id = 0;
        // Rates are compared after rounding: modes of 59.94 and 60.00 Hz both count as 60, and the
        // first in the output's list wins.
        for (int i = 0; i < out->nmode && !id; ++i) {
            const XRRModeInfo *m = modeInfo(res, out->modes[i]);
            if (m && qint32(m->width) == mode.width && qint32(m->height) == mode.height
                && refreshOf(*m) == mode.refreshRate)
                id = m->id;
        }
        if (!id)
            return false;
        XRRCrtcInfo *crtc = XRRGetCrtcInfo(d, res, out->crtc);
        if (!crtc)
            return false;
        // Position, rotation and outputs go back as they were, so just the mode changes.
        // crtc->outputs points into crtc, which must therefore be freed after this call.
        const Status status = XRRSetCrtcConfig(d, res, out->crtc, CurrentTime, crtc->x, crtc->y, id, crtc->rotation,
                                               crtc->outputs, crtc->noutput);
        XRRFreeCrtcInfo(crtc);
        XSync(d, False);
        return status == RRSetConfigSuccess;
    });
}

std::unique_ptr<DisplayBackend> makePlatformDisplayBackend()
{
    auto xrandr = std::make_unique<XrandrDisplayBackend>();
    if (xrandr->available())
        return xrandr;
    return std::make_unique<NoDisplayBackend>();
}

} // namespace zorvan::runner
