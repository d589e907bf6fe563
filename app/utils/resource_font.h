#pragma once

#include "app/utils/export.h"

#include <QString>

namespace zorvan {

// Adds the font compiled into the program's resources at `path` (":/..."),
// read in place: Qt and FreeType read a font file given by name into memory
// of their own, once each (an icon font cost 7 MB so), while the resource's
// bytes are already mapped with the program and only the pages of the
// glyphs drawn are ever read. A compressed resource is unpacked once. The
// font's id, or -1.
APP_EXPORT int addResourceFont(const QString &path);

} // namespace zorvan
