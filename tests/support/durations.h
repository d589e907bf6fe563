#pragma once

#include <QtGlobal>

namespace zorvan::test {

// Lengths of time in milliseconds, as the test clock and stored times count them.
inline constexpr qint64 kMinuteMs = 60'000;
inline constexpr qint64 kHourMs = 60 * kMinuteMs;

} // namespace zorvan::test
