#pragma once

#include "app/trackers/core/device_code.h"

#include <QCoroTask>

#include <functional>

namespace zorvan {

class AbortController;

// One token poll of a device-code sign-in.
using DevicePollProbe = std::function<QCoro::Task<DevicePollEvent>()>;
// Hears each poll's event; false stops the polling after it.
using DevicePollListener = std::function<bool(const DevicePollEvent &event)>;

// Polls a device code until the service gives a final answer, the code runs
// out or the sign-in is cancelled, handing each event to `onEvent`:
//   the first poll comes one interval (at least 1 s) after the start, each
//   further one an interval after the previous answer; a slowDown lengthens the interval by
//   5 s, cumulatively; success, denied and expired end the polling;
//   once `expiresIn` seconds have passed (checked before each wait, so a wait
//   already running when the code runs out still polls), an expired event of
//   its own ends it; a code with expiresIn 0 gives expired without a poll.
// `cancelSignal` aborted ends a running wait at once, and `isCancelled()`
// turning true is checked before and after each wait: either ends the polling
// without another event. A poll already under way finishes and its event is
// heard. Never more than one poll at a time. Waits run on the app clock.
// A failure of `probe` or of `onEvent` ends the polling and is passed on.
// UI thread only; `cancelSignal` outlives the call.
QCoro::Task<void> pollDeviceCode(DeviceCode code, AbortController &cancelSignal, DevicePollProbe probe,
                                 std::function<bool()> isCancelled, DevicePollListener onEvent);

} // namespace zorvan
