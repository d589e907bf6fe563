#pragma once

#include <QString>

#include <optional>

namespace zorvan {

// Names of the custom mpv text ("mpv_config_text") compared as the runner
// compares option names: lower-cased, without a leading "--", an "options/"
// or "file-local-options/" path, a "no-" prefix or a list suffix such as
// "-append".
QString canonicalMpvPropertyName(const QString &name);

// The HDR pair the application sets itself from its own settings.
bool isAppOwnedMpvProperty(const QString &name);

// Names that would run programs, load code or configuration, open IPC or
// write files; the custom text travels with exported settings, so these are
// never applied from it.
bool isUnsafeMpvProperty(const QString &name);

// The picture's output the embedded player keeps to itself ("vo",
// "gpu-context", "gpu-api"): the runner takes these and does nothing with them.
bool isEmbeddedOutputMpvProperty(const QString &name);

// Why the player does not take `name` from the custom text: none when it does.
enum class MpvConfigRefusal { appOwned, unsafe, embeddedOutput };
std::optional<MpvConfigRefusal> mpvConfigRefusal(const QString &name);

// "#RRGGBB" or "#RRGGBBAA" from a stored colour (its first "#" removed,
// upper-cased); the fallback when it is no such colour.
QString sanitizedSubtitleColor(const QString &color, const QString &fallback);

} // namespace zorvan
