#pragma once

#include "app/models/mpv_preset.h"
#include "app/utils/export.h"
#include "app/utils/json.h"

#include <QString>

#include <utility>
#include <vector>

namespace zorvan {

// Player options of a config text, name to value, in the order the names
// first appear.
using MpvConfigEntries = std::vector<std::pair<QString, QString>>;

// One "name=value" per line; empty lines, lines beginning with "#" and lines
// without a name before "=" are ignored. Never fails.
APP_EXPORT MpvConfigEntries parseMpvConfigText(const QString &text);

} // namespace zorvan
