#pragma once

// The server products have one definition for the whole application, with the
// media model; this header keeps the cache layer's spelling of its text form.
#include "app/media/media_backend.h"

#include <QString>

namespace zorvan {

// "MediaBackend.<name>".
inline QString toString(MediaBackend backend) { return enumText(backend); }

} // namespace zorvan
