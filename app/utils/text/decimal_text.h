#pragma once

#include "app/utils/export.h"

#include <QString>

namespace zorvan {

// The shortest decimal that reads back as `value`, never in exponent form and
// always with a fractional part: 12.5 gives "12.5", -10 gives "-10.0",
// 100000 gives "100000.0". Not-a-number and the infinities give "NaN",
// "Infinity" and "-Infinity".
APP_EXPORT QString decimalText(double value);

} // namespace zorvan
