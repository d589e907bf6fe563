#pragma once

#include <QQuickItem>

namespace zorvan {

class DevicePerformance;
class Navigator;
class Route;

// How long a fade route fades its page in (and out): 500 ms, 0 with reduced effects.
inline constexpr int kFadeRouteDurationMs = 500;

// How a fade route takes its place on the navigator.
enum class FadeRouteMode {
    push,
    // The new page becomes the only route (the set-up screen's hand-overs).
    replaceAll,
};

// Shows `page` as a route that fades in over `durationMs`, at once when
// reduced effects are in force; the route below stays drawn during the fade.
Route *fadeRoute(Navigator &navigator, QQuickItem *page, const DevicePerformance &performance,
                 FadeRouteMode mode = FadeRouteMode::push, int durationMs = kFadeRouteDurationMs);

// Whether the screen holding `context` is really on top: its route is the top
// route of its navigator, and so is every route enclosing that navigator
// (no dialog, sheet or player above it on an outer navigator).
bool isRouteChainCurrent(const QQuickItem *context);

} // namespace zorvan
