import QtQuick
import Zorvan

// The subtitle styling page: Text (ASS override, font size, text colour,
// position, bold, italic), Border (size, colour) and Background (opacity,
// colour), one bound row per preference (SubtitleStylingScreenState).
SettingsPage {
    id: root

    required property SubtitleStylingScreenState screen

    objectName: "SubtitleStylingScreen"
    title: Texts.current.screens.subtitleStyling

    SettingsGroup {
        objectName: "SubtitleStyling:text"
        width: parent.width
        title: Texts.current.subtitlingStyling.text

        SettingSelectionTile {
            objectName: "SubtitleStyling:assOverride"
            tile: root.screen.assOverride
        }
        SettingNumberTile {
            objectName: "SubtitleStyling:fontSize"
            tile: root.screen.fontSize
        }
        SettingColorTile {
            objectName: "SubtitleStyling:textColor"
            tile: root.screen.textColor
        }
        SettingNumberTile {
            objectName: "SubtitleStyling:position"
            tile: root.screen.position
        }
        SettingSwitchTile {
            objectName: "SubtitleStyling:bold"
            tile: root.screen.bold
        }
        SettingSwitchTile {
            objectName: "SubtitleStyling:italic"
            tile: root.screen.italic
        }
    }

    SettingsGroup {
        objectName: "SubtitleStyling:border"
        width: parent.width
        title: Texts.current.subtitlingStyling.border

        SettingNumberTile {
            objectName: "SubtitleStyling:borderSize"
            tile: root.screen.borderSize
        }
        SettingColorTile {
            objectName: "SubtitleStyling:borderColor"
            tile: root.screen.borderColor
        }
    }

    SettingsGroup {
        objectName: "SubtitleStyling:background"
        width: parent.width
        title: Texts.current.subtitlingStyling.background

        SettingNumberTile {
            objectName: "SubtitleStyling:backgroundOpacity"
            tile: root.screen.backgroundOpacity
        }
        SettingColorTile {
            objectName: "SubtitleStyling:backgroundColor"
            tile: root.screen.backgroundColor
        }
    }

    // The closing gap.
    Item {
        width: 1
        height: 24
    }
}
