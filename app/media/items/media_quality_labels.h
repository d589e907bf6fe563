#pragma once

#include "app/media/items/media_item.h"

#include <QStringList>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// Quality badges of an item's first version: resolution ("4K", "HD", "SD"),
// dynamic range ("DV P8", "HDR") and audio ("EAC3 Atmos", "AC3 5.1").
QStringList buildMediaQualityLabels(const i18n::Translations &texts, const MediaItem &item);
// Resolution and dynamic range, "SDR" included.
QStringList buildMediaVideoLabels(const i18n::Translations &texts, const MediaItem &item);
// The audio of the first version in friendly words ("Dolby Digital+ Atmos").
std::optional<QString> buildMediaAudioLabel(const i18n::Translations &texts, const MediaItem &item);

// "4k", "1080", "720", "480" or the height in decimal, from a frame size.
std::optional<QString> resolutionLabelFromDimensions(std::optional<int> width, std::optional<int> height);
std::optional<QString> resolutionLabelFromHeight(std::optional<int> height);

} // namespace zorvan
