#pragma once

// The checks outside text passes before the player hands it to libmpv.

#include "app/mpv/player.h"

namespace zorvan {

// Throws PlayerInputRefused unless `uri` is http(s) (for a live stream also
// rtsp, rtmp, rtmps, udp or rtp) or a local file inside an allowed folder or picked
// by the user. Every other scheme (av, lavfi, edl, memory, fd, ...) is refused.
APP_EXPORT void checkPlayableUri(const QString &uri, const PlayerUriPolicy &policy, bool liveStream = false);

// Throws PlayerInputRefused unless the name is an HTTP token and the value
// holds no CR, LF or NUL.
APP_EXPORT void checkHeaderField(const QString &name, const QString &value);

// One value of key-value pairs as libmpv reads it ("name=%<bytes>%value,..."):
// each value in libmpv's fixed-length quoting, its length in UTF-8 bytes, so
// no character inside it ends it. Per-file options and libavformat's options
// alike.
APP_EXPORT QString mpvKeyValueList(const QList<std::pair<QString, QString>> &pairs);

// The header lines ("Name: value") as one value of libmpv's string list, a
// ',' inside a line escaped.
APP_EXPORT QString mpvHeaderLines(const HttpHeaders &headers);

// The shortest decimal that reads back as `value`, always with a fractional
// part and never in exponent form ("1.0", "12.345", "100000.0"): decimalText.
APP_EXPORT QString mpvNumberText(double value);

// The centre mix level of a stereo downmix for a centre boost in dB (clamped
// to 0..12), with four decimals: 0 dB gives "0.7079", 12 dB "2.8184".
APP_EXPORT QString downmixCenterMixLevel(int centerBoostDb);

} // namespace zorvan
