#pragma once

#include "app/models/mpv_preset.h"
#include "app/mpv/mpv_command_rules.h"
#include "app/utils/export.h"
#include "app/utils/json.h"

#include <QString>

#include <optional>
#include <utility>
#include <vector>

namespace zorvan {

// Player options of a config text, name to value, in the order the names
// first appear.
using MpvConfigEntries = std::vector<std::pair<QString, QString>>;

// One "name=value" per line; empty lines, lines beginning with "#" and lines
// without a name before "=" are ignored. Never fails.
APP_EXPORT MpvConfigEntries parseMpvConfigText(const QString &text);

// Names of the custom mpv text ("mpv_config_text") compared as the runner
// compares option names: lower-cased, without a leading "--", an "options/"
// or "file-local-options/" path, a "no-" prefix or a list suffix such as
// "-append".
APP_EXPORT QString canonicalMpvPropertyName(const QString &name);

// The HDR pair the application sets itself from its own settings.
APP_EXPORT bool isAppOwnedMpvProperty(const QString &name);

// Names that would run programs, load code or configuration, open IPC or
// write files; the custom text travels with exported settings, so these are
// never applied from it.
APP_EXPORT bool isUnsafeMpvProperty(const QString &name);

// The picture's output the embedded player keeps to itself ("vo",
// "gpu-context", "gpu-api"): the runner takes these and does nothing with them.
APP_EXPORT bool isEmbeddedOutputMpvProperty(const QString &name);

// Why the player does not take the line `name`=`value` of the custom text:
// none when it does. The app's own settings and the embedded output first,
// then the player's rules for what may be written (propertyRefusal of
// app/mpv/mpv_command_rules.h, with the player's readable `folders`): the
// settings page warns of exactly the lines the player skips.
struct MpvConfigRefusal
{
    enum class Kind { appOwned, unsafe, embeddedOutput, refused };
    Kind kind;
    QString reason; // why, in the log's words
};
APP_EXPORT std::optional<MpvConfigRefusal> mpvConfigRefusal(const QString &name, const QString &value,
                                                            const PlayerFolders &folders);

} // namespace zorvan
