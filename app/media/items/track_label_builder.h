#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The label of one audio or subtitle track: the language first, then facts.
struct TrackLabel
{
    QString primary;
    std::optional<QString> secondary; // facts joined with " · "

    QString joined() const { return secondary ? primary + QStringLiteral(" \u00B7 ") + *secondary : primary; }
    QString toString() const
    {
        return QStringLiteral("TrackLabel(") + primary + QStringLiteral(", ")
                + secondary.value_or(QStringLiteral("null")) + QLatin1Char(')');
    }
    friend bool operator==(const TrackLabel &, const TrackLabel &) = default;
};

struct TrackLabelOptions
{
    std::optional<QString> displayTitle;
    std::optional<QString> languageCode;
};

// Names tracks the same way everywhere: language, a meaningful title, codec and
// channel facts, and a forced mark.
class TrackLabelBuilder
{
public:
    // `index` is the track's 0-based position among its kind (for the fallback
    // only); the words come from `texts`.
    static TrackLabel audioLabel(const i18n::Translations &texts, std::optional<int> channels,
                                 const std::optional<QString> &codec, int index, const std::optional<QString> &language,
                                 const std::optional<QString> &title, const TrackLabelOptions &options = {});
    static TrackLabel subtitleLabel(const i18n::Translations &texts, const std::optional<QString> &codec,
                                    std::optional<bool> isForced, int index, const std::optional<QString> &language,
                                    const std::optional<QString> &title, const TrackLabelOptions &options = {});
};

// A metadata value trimmed, without a leaked "title=" tag or surrounding quotes.
std::optional<QString> cleanTrackMetadataValue(const std::optional<QString> &value);
// A subtitle title without trailing codec names ("English - SRT" -> "English").
std::optional<QString> cleanSubtitleTitle(const std::optional<QString> &title, const std::optional<QString> &codec);
// The title says the track is forced ("Forced", "English (Forced)", "eng.forced").
bool titleSaysForced(const std::optional<QString> &title);
// The language's display name, or the code upper-cased, or the text as written.
std::optional<QString> resolveTrackLanguageDisplay(const std::optional<QString> &language,
                                                   const std::optional<QString> &languageCode);

} // namespace zorvan
