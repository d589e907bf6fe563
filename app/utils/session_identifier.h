#pragma once

#include <QString>

namespace zorvan {

// 24 characters drawn uniformly from "abcdefghijklmnopqrstuvwxyz0123456789";
// names playback and transcode sessions.
QString generateSessionIdentifier();

} // namespace zorvan
