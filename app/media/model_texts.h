#pragma once

#include <QString>
#include <QStringList>

#include <optional>

// The few user-visible words and number formats the media model shows.
namespace zorvan::media_detail {

// "Unknown" in the active language (common.unknown).
QString unknownText();
// "Profile <profile>" in the active language (fileInfo.dolbyVisionProfile).
QString dolbyVisionProfileText(const QString &profile);
// Kilobits per second: up to 999 "<n> kbps", from 1,000 megabits with one decimal and " Mbps".
QString formatBitrate(qint64 kbps);
// Bytes as B, KB, MB or GB with the given decimals (not for B).
QString formatBytes(qint64 bytes, int decimals);

// The texts joined with " · ".
QString toBulletedString(const QStringList &texts);
// "S<season> E<episode>"; nullopt unless both numbers are given.
std::optional<QString> formatSeasonEpisodeLabel(std::optional<int> season, std::optional<int> episode);

} // namespace zorvan::media_detail
