#pragma once

#include <QStringView>

namespace zorvan {

// The schemes a channel's stream address may have before the player opens it
// (an allow-list: playlists come from outside).
namespace StreamSchemes {
// True when the text before the first "://" (which must not start the
// address) is, lower-cased, http, https, rtmp, rtmps, rtsp, rtp or udp.
bool isAllowed(QStringView address);
} // namespace StreamSchemes

} // namespace zorvan
