/*
 * Builds the rows of the subtitle styling page and ties each one to its entry in the settings
 * catalogue. The constructor checks its parts, then makes the rows with itself as QObject parent,
 * so they are freed with it. Titles are read once while building, whereas the translated value
 * labels go through a kept copy of the texts function and are looked up on each call. The last
 * function wraps a new state and its QML file into the request that opens the page.
 */
#include "app/screens/settings/playback/subtitle_styling_screen.h"

#include "app/i18n/translations.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/utils/errors.h"
#include "app/utils/material_icons.h"

namespace zorvan {

namespace {

// These code points lie in Unicode's private use area, so they give the named pictures only in the
// Material icon font.
constexpr IconGlyph assOverrideIcon{0xE262}; // format_shapes
constexpr IconGlyph fontSizeIcon{0xE245}; // format_size
constexpr IconGlyph textColorIcon{0xE23C}; // format_color_text
constexpr IconGlyph positionIcon{0xE8D4}; // swap_vert
constexpr IconGlyph boldIcon{0xE238}; // format_bold
constexpr IconGlyph italicIcon{0xE23F}; // format_italic
constexpr IconGlyph borderSizeIcon{0xE22F}; // border_style
constexpr IconGlyph borderColorIcon{0xE22B}; // border_color
constexpr IconGlyph opacityIcon{0xE91C}; // opacity
constexpr IconGlyph backgroundColorIcon{0xE23A}; // format_color_fill

// Row options take the icon as an int. Casting here keeps narrowing, which is an error inside
// braces, out of the option lists; assOverrideIcon, for example, becomes 57954.
int subtitleGlyph(IconGlyph icon)
{
    return int(icon.codePoint);
}

// Checks and dereferences in one step, so the constructor can fill the row context without a
// separate test.
const PreferenceServices &subtitlePreferences(const SubtitleStylingParts &parts)
{
    // An empty std::function tests as false, so a missing texts function is caught here and not at
    // its first call.
    if (!parts.preferences || !parts.texts)
        throw ArgumentError(QStringLiteral("The subtitle styling page needs the preferences and the texts"));
    return *parts.preferences;
}

} // namespace

QString subAssOverrideLabel(const i18n::Translations &texts, SubAssOverride value)
{
    // There is no default case, which lets the compiler warn when an enumerator is not handled.
    switch (value) {
    case SubAssOverride::no:
        return texts.common()->no();
    case SubAssOverride::yes:
        return texts.common()->yes();
    case SubAssOverride::scale:
        return texts.subtitlingStyling()->overrideScale();
    case SubAssOverride::force:
        return texts.subtitlingStyling()->overrideForce();
    case SubAssOverride::strip:
        return texts.subtitlingStyling()->overrideStrip();
    }
    // Reached by a value that none of the cases name, such as a number cast to the enum; it reads
    // as "No".
    return texts.common()->no();
}

// Only the exact ends get words: 0 gives "Top", 1 gives "1%", 99 gives "99%" and 100 gives
// "Bottom".
QString subtitlePositionLabel(const i18n::Translations &texts, qint64 position)
{
    if (position == 0)
        return texts.subtitlingStyling()->positionTop();
    if (position == 100)
        return texts.subtitlingStyling()->positionBottom();
    // The range is not checked here, so -5 would give "-5%"; the position row sets the bounds.
    return QString::number(position) + QLatin1Char('%');
}

SubtitleStylingScreenState::SubtitleStylingScreenState(SubtitleStylingParts parts, QObject *parent) : QObject(parent)
{
    using C = SettingsCatalogue;
    // Has to come before the first call of parts.texts(), because this line is what rejects
    // missing parts.
    const SettingRowContext rows{.preferences = subtitlePreferences(parts), .texts = parts.texts};
    // The lambdas below capture this copy by value. `parts` ends with the constructor, so a
    // reference to it would dangle when a row builds its label later.
    const std::function<const i18n::Translations &()> textsOf = parts.texts;
    const auto *s = parts.texts().subtitlingStyling();

    QList<SettingChoice<SubAssOverride>> overrides;
    for (SubAssOverride value :
         {SubAssOverride::no, SubAssOverride::yes, SubAssOverride::scale, SubAssOverride::force, SubAssOverride::strip})
        overrides.append({.value = value, .label = subAssOverrideLabel(parts.texts(), value)});
    // A factory template on a plain class, as moc does not support class templates with Q_OBJECT.
    // The option labels are fixed now, while labelBuilder asks for the texts at each call.
    m_assOverride = SettingSelectionTileState::create<SubAssOverride>(
            rows, C::subAssOverride,
            {.icon = subtitleGlyph(assOverrideIcon),
             .title = s->assOverride(),
             .labelBuilder = [textsOf](const SubAssOverride &value) { return subAssOverrideLabel(textsOf(), value); },
             .options = overrides},
            this);

    // Shared by font size and border size, which have no unit: 24 gives "24", in line with their
    // empty suffix.
    const auto bareNumber = [](qint64 value) { return QString::number(value); };
    m_fontSize = new SettingNumberTileState(rows, C::subtitleFontSize,
                                            {.icon = subtitleGlyph(fontSizeIcon),
                                             .title = s->fontSize(),
                                             .subtitleBuilder = bareNumber,
                                             .labelText = s->fontSize(),
                                             .suffixText = QString(),
                                             .min = 10,
                                             .max = 80},
                                            this);
    m_textColor = new SettingColorTileState(rows, C::subtitleTextColor,
                                            {.icon = subtitleGlyph(textColorIcon), .title = s->textColor()}, this);
    // The bounds are the two positions that subtitlePositionLabel names, so a different range
    // would need different labels there.
    m_position = new SettingNumberTileState(
            rows, C::subtitlePosition,
            {.icon = subtitleGlyph(positionIcon),
             .title = s->position(),
             .subtitleBuilder = [textsOf](qint64 value) { return subtitlePositionLabel(textsOf(), value); },
             .labelText = s->position(),
             .suffixText = QStringLiteral("%"),
             .min = 0,
             .max = 100},
            this);
    m_bold = new SettingSwitchTileState(rows, C::subtitleBold, {.icon = subtitleGlyph(boldIcon), .title = s->bold()},
                                        this);
    m_italic = new SettingSwitchTileState(rows, C::subtitleItalic,
                                          {.icon = subtitleGlyph(italicIcon), .title = s->italic()}, this);

    // Zero is within the bounds here, unlike for the font size, which starts at 10.
    m_borderSize = new SettingNumberTileState(rows, C::subtitleBorderSize,
                                              {.icon = subtitleGlyph(borderSizeIcon),
                                               .title = s->borderSize(),
                                               .subtitleBuilder = bareNumber,
                                               .labelText = s->borderSize(),
                                               .suffixText = QString(),
                                               .min = 0,
                                               .max = 5},
                                              this);
    m_borderColor = new SettingColorTileState(
            rows, C::subtitleBorderColor, {.icon = subtitleGlyph(borderColorIcon), .title = s->borderColor()}, this);

    // Has the same range as the position but its own label, since 0 must read "0%" here and not
    // "Top".
    m_backgroundOpacity = new SettingNumberTileState(
            rows, C::subtitleBackgroundOpacity,
            {.icon = subtitleGlyph(opacityIcon),
             .title = s->backgroundOpacity(),
             .subtitleBuilder = [](qint64 value) { return QString::number(value) + QLatin1Char('%'); },
             .labelText = s->backgroundOpacity(),
             .suffixText = QStringLiteral("%"),
             .min = 0,
             .max = 100},
            this);
    m_backgroundColor = new SettingColorTileState(
            rows, C::subtitleBackgroundColor,
            {.icon = subtitleGlyph(backgroundColorIcon), .title = s->backgroundColor()}, this);
}

// The state is made without a parent, so whoever takes the request has to take ownership of it. If
// the constructor throws, the new expression frees the memory and the error reaches the caller.
SettingsPageRequest subtitleStylingPage(SubtitleStylingParts parts)
{
    return {.folder = QStringLiteral("qrc:/Zorvan/screens/settings/playback/"),
            .file = QStringLiteral("SubtitleStylingScreen.qml"),
            .state = new SubtitleStylingScreenState(std::move(parts))};
}

} // namespace zorvan
