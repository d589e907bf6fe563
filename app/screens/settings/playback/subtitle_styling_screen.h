#pragma once

#include "app/screens/settings/widgets/setting_rows.h"
#include "app/services/settings/settings_enums.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

class PreferenceServices;

namespace i18n {
class Translations;
}

// "No", "Yes", "Scale", "Force", "Remove styling".
QString subAssOverrideLabel(const i18n::Translations &texts, SubAssOverride value);
// 0: "Top", 100: "Bottom", any other: the number and "%".
QString subtitlePositionLabel(const i18n::Translations &texts, qint64 position);

// What the subtitle page reads.
struct SubtitleStylingParts
{
    const PreferenceServices *preferences = nullptr;
    std::function<const i18n::Translations &()> texts;
};

// The subtitle styling page (SubtitleStylingScreen.qml): how styled (ASS)
// subtitles are overridden, the text's size, colour, position, bold and
// italic, the border's size and colour and the background's opacity and
// colour, in the groups Text, Border and Background. Every row is a bound
// setting row writing its preference; the player applies them when it sets
// up playback. Made with its page and owned by it. UI thread only.
class SubtitleStylingScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the playback settings page")
    Q_PROPERTY(zorvan::SettingSelectionTileState *assOverride READ assOverride CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *fontSize READ fontSize CONSTANT)
    Q_PROPERTY(zorvan::SettingColorTileState *textColor READ textColor CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *position READ position CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *bold READ bold CONSTANT)
    Q_PROPERTY(zorvan::SettingSwitchTileState *italic READ italic CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *borderSize READ borderSize CONSTANT)
    Q_PROPERTY(zorvan::SettingColorTileState *borderColor READ borderColor CONSTANT)
    Q_PROPERTY(zorvan::SettingNumberTileState *backgroundOpacity READ backgroundOpacity CONSTANT)
    Q_PROPERTY(zorvan::SettingColorTileState *backgroundColor READ backgroundColor CONSTANT)

public:
    // Throws ArgumentError without preferences or texts, and the settings
    // service's StateError while start-up has not initialised it.
    explicit SubtitleStylingScreenState(SubtitleStylingParts parts, QObject *parent = nullptr);

    SettingSelectionTileState *assOverride() const { return m_assOverride; }
    SettingNumberTileState *fontSize() const { return m_fontSize; }
    SettingColorTileState *textColor() const { return m_textColor; }
    SettingNumberTileState *position() const { return m_position; }
    SettingSwitchTileState *bold() const { return m_bold; }
    SettingSwitchTileState *italic() const { return m_italic; }
    SettingNumberTileState *borderSize() const { return m_borderSize; }
    SettingColorTileState *borderColor() const { return m_borderColor; }
    SettingNumberTileState *backgroundOpacity() const { return m_backgroundOpacity; }
    SettingColorTileState *backgroundColor() const { return m_backgroundColor; }

private:
    SettingSelectionTileState *m_assOverride = nullptr;
    SettingNumberTileState *m_fontSize = nullptr;
    SettingColorTileState *m_textColor = nullptr;
    SettingNumberTileState *m_position = nullptr;
    SettingSwitchTileState *m_bold = nullptr;
    SettingSwitchTileState *m_italic = nullptr;
    SettingNumberTileState *m_borderSize = nullptr;
    SettingColorTileState *m_borderColor = nullptr;
    SettingNumberTileState *m_backgroundOpacity = nullptr;
    SettingColorTileState *m_backgroundColor = nullptr;
};

// The page as the playback page's Subtitle Styling row pushes it.
SettingsPageRequest subtitleStylingPage(SubtitleStylingParts parts);

} // namespace zorvan
