#pragma once

#include "app/media/items/media_item.h"

#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The two-line title of the controls' top bar: the show of an episode (else
// the title, else "Unknown") over "S1 · E5 · Pilot · 45min"; the second line
// is none when the item has neither both numbers nor a duration.
struct VideoControlsHeaderTitle
{
    QString title;
    std::optional<QString> detail;
};

VideoControlsHeaderTitle videoControlsHeaderTitle(const i18n::Translations &texts, const MediaItem &item);

} // namespace zorvan
