#pragma once

#include "app/utils/clock.h"

#include <QCoroTask>
#include <QUrl>

namespace zorvan {

// How long the health request may take to reach the relay, and then to be answered.
inline constexpr qint64 kRelayHealthConnectTimeoutMs = 5000;
inline constexpr qint64 kRelayHealthResponseTimeoutMs = 5000;

// Whether the relay answers its health request: a GET of `healthUri` with no
// extra headers on a client of its own, true only for status 200 with the
// body "ok" (surrounding white space aside, case-sensitive). Every failure (no
// connection within 5 s, no whole answer 5 s after the request went out, an
// unreadable answer) gives false with the warning "Watch Together health
// check failed"; another status or body gives false without one. The client
// is closed in every case. Times run on `clock`.
QCoro::Task<bool> checkRelayHealth(QUrl healthUri, Clock &clock = appClock());

} // namespace zorvan
