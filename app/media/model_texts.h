#pragma once

#include <QString>

// The few user-visible words the media model shows, in the active language.
namespace zorvan::media_detail {

// "Unknown" (common.unknown).
QString unknownText();
// "Profile <profile>" (fileInfo.dolbyVisionProfile).
QString dolbyVisionProfileText(const QString &profile);

} // namespace zorvan::media_detail
