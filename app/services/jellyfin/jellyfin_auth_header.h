#pragma once

#include <QString>

#include <optional>

namespace zorvan {

// The product name sent as the "Client" of the authorization value.
inline constexpr char16_t kJellyfinClientName[] = u"Zorvan";

// The text with every C0 and C1 control character (U+0000..U+001F,
// U+007F..U+009F) removed, then trimmed.
QString jellyfinMeaningful(const QString &text);

// The "Authorization" value of every Jellyfin and Emby request:
// `MediaBrowser Client="Zorvan", Device="…", DeviceId="…", Version="…", Token="…"`.
// Inputs are cleaned (jellyfinMeaningful) and the values encoded as URI
// components; an empty device name becomes the client name, an empty version
// "1.0"; DeviceId and Token are left out when empty.
QString buildJellyfinAuthHeader(const QString &version, const QString &deviceId, const QString &deviceName,
                                const std::optional<QString> &accessToken = std::nullopt);

// The device id when it is safe to send in a header as it is: not empty,
// unchanged by the header sanitiser and without a double quote. Otherwise
// ArgumentError "must be a non-empty HTTP-safe value" for "deviceId".
QString requireJellyfinDeviceId(const QString &deviceId);

// The application's version as sent to servers; "1.0" when the build has none.
QString jellyfinClientVersion();

} // namespace zorvan
