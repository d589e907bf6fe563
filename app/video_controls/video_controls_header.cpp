/*
 * Builds the header's two lines from whichever fields the media item carries.
 */
#include "app/video_controls/video_controls_header.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"

namespace zorvan {

VideoControlsHeaderTitle videoControlsHeaderTitle(const i18n::Translations &texts, const MediaItem &item)
{
    const QString title = item.title().value_or(texts.common()->unknown());
    QStringList parts;
    // Season and episode numbers must both be present; the title joins them here because the first
    // line then prefers the show's name.
    if (item.parentIndex() && item.index()) {
        parts << QStringLiteral("S") + QString::number(*item.parentIndex())
              << QStringLiteral("E") + QString::number(*item.index()) << title;
    }
    // An item with only a duration gets just that as its detail.
    if (const std::optional<qint64> ms = item.durationMs())
        parts << formatDurationTextual(texts, *ms);
    VideoControlsHeaderTitle header{.title = item.grandparentTitle().value_or(title), .detail = std::nullopt};
    if (!parts.isEmpty())
        header.detail = toBulletedString(parts);
    return header;
}

} // namespace zorvan
