#pragma once

#include "app/services/settings/settings_player_config.h"

#include <QString>

// The names the player takes from the custom text (canonicalMpvPropertyName,
// mpvConfigRefusal and the rest) are in settings_player_config.h.
namespace zorvan {

// "#RRGGBB" or "#RRGGBBAA" from a stored colour (its first "#" removed,
// upper-cased); the fallback when it is no such colour.
QString sanitizedSubtitleColor(const QString &color, const QString &fallback);

} // namespace zorvan
