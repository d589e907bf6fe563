import QtQuick
import Zorvan

// The Appearance page: Display, Home Screen, Navigation, Window and Content,
// one bound row per preference (AppearanceSettingsScreenState holds them),
// the language row that opens the chooser and the density slider. Rows that
// belong to one layout (TV mode, side navigation) or need something of the
// session (a catalogue source, a second profile) show only then.
SettingsPage {
    id: root

    required property AppearanceSettingsScreenState screen

    objectName: "AppearanceSettingsScreen"
    title: Texts.current.settings.appearance

    SettingsGroup {
        objectName: "Appearance:display"
        width: parent.width
        title: Texts.current.settings.display

        SettingSelectionTile {
            objectName: "Appearance:theme"
            tile: root.screen.theme
            icon: root.screen.themeIcon
        }
        SettingRow {
            id: languageRow

            objectName: "Appearance:language"
            icon: 0xe894 // language
            verticalPadding: 2
            title: Texts.current.settings.language
            subtitle: root.screen.languageName
            onTapped: root.screen.chooseLanguage(languageRow)
        }
        SettingSwitchTile {
            objectName: "Appearance:plexLocalizedMetadata"
            tile: root.screen.plexLocalizedMetadata
        }
        Column {
            objectName: "Appearance:libraryDensity"
            width: parent ? parent.width : 0
            leftPadding: 16
            rightPadding: 16
            topPadding: 12
            bottomPadding: 12
            spacing: 8

            Row {
                spacing: 16

                AppIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: 0xe8f1 // view_quilt
                    color: FocusTheme.text
                }
                SettingsOptionTitle {
                    anchors.verticalCenter: parent.verticalCenter
                    text: Texts.current.settings.libraryDensity
                }
            }
            FocusableSlider {
                objectName: "Appearance:densitySlider"
                width: parent.width - parent.leftPadding - parent.rightPadding
                from: 1
                to: 5
                divisions: 4
                value: Number(root.screen.density.value)
                onChanged: value => root.screen.setDensity(value)
            }
            Item {
                width: parent.width - parent.leftPadding - parent.rightPadding
                height: compactLabel.implicitHeight

                Text {
                    id: compactLabel

                    text: Texts.current.settings.compact
                    color: FocusTheme.textMuted
                    font.pixelSize: 12
                }
                Text {
                    anchors.right: parent.right
                    text: Texts.current.settings.comfortable
                    color: FocusTheme.textMuted
                    font.pixelSize: 12
                }
            }
        }
        SettingSegmentedTile {
            objectName: "Appearance:viewMode"
            tile: root.screen.viewMode
        }
        SettingSegmentedTile {
            objectName: "Appearance:episodePosterMode"
            tile: root.screen.episodePosterMode
        }
        SettingSwitchTile {
            objectName: "Appearance:tvFullCardLayout"
            visible: root.screen.tvMode
            tile: root.screen.tvFullCardLayout
        }
        SettingSwitchTile {
            objectName: "Appearance:tvCornerSpotlightBackdrop"
            visible: root.screen.tvMode
            tile: root.screen.tvCornerSpotlightBackdrop
        }
        SettingSwitchTile {
            objectName: "Appearance:focusGlow"
            visible: root.screen.tvMode
            tile: root.screen.focusGlow
        }
        SettingSwitchTile {
            objectName: "Appearance:showEpisodeNumberOnCards"
            tile: root.screen.showEpisodeNumberOnCards
        }
        SettingSwitchTile {
            objectName: "Appearance:showSeasonPostersOnTabs"
            visible: !root.screen.tvMode
            tile: root.screen.showSeasonPostersOnTabs
        }
    }

    SettingsGroup {
        objectName: "Appearance:homeScreen"
        width: parent.width
        title: Texts.current.settings.homeScreen

        SettingSwitchTile {
            objectName: "Appearance:showHeroSection"
            visible: !root.screen.tvMode
            tile: root.screen.showHeroSection
        }
        SettingSegmentedTile {
            objectName: "Appearance:continueWatchingAction"
            tile: root.screen.continueWatchingAction
        }
        SettingSwitchTile {
            objectName: "Appearance:useGlobalHubs"
            tile: root.screen.useGlobalHubs
        }
        SettingSwitchTile {
            objectName: "Appearance:showServerNameOnHubs"
            tile: root.screen.showServerNameOnHubs
        }
    }

    SettingsGroup {
        objectName: "Appearance:navigation"
        width: parent.width
        title: Texts.current.settings.navigation

        SettingSelectionTile {
            objectName: "Appearance:startupSection"
            tile: root.screen.startupSection
        }
        SettingSwitchTile {
            objectName: "Appearance:showExploreTab"
            visible: root.screen.showsExploreTab
            tile: root.screen.showExploreTab
        }
        SettingSwitchTile {
            objectName: "Appearance:forceTvMode"
            tile: root.screen.forceTvMode
        }
        SettingSwitchTile {
            objectName: "Appearance:alwaysKeepSidebarOpen"
            visible: root.screen.sideNavigation
            tile: root.screen.alwaysKeepSidebarOpen
        }
        SettingSwitchTile {
            objectName: "Appearance:groupLibrariesByServer"
            visible: root.screen.sideNavigation
            tile: root.screen.groupLibrariesByServer
        }
        SettingSwitchTile {
            objectName: "Appearance:showUnwatchedCount"
            tile: root.screen.showUnwatchedCount
        }
    }

    SettingsGroup {
        objectName: "Appearance:window"
        width: parent.width
        title: Texts.current.settings.window

        SettingSwitchTile {
            objectName: "Appearance:startInFullscreen"
            tile: root.screen.startInFullscreen
        }
        SettingSwitchTile {
            objectName: "Appearance:exitFullscreenOnPlayerClose"
            tile: root.screen.exitFullscreenOnPlayerClose
        }
    }

    SettingsGroup {
        objectName: "Appearance:content"
        width: parent.width
        title: Texts.current.settings.content

        SettingSwitchTile {
            objectName: "Appearance:liveTvDefaultFavorites"
            tile: root.screen.liveTvDefaultFavorites
        }
        SettingSwitchTile {
            objectName: "Appearance:hideSpoilers"
            tile: root.screen.hideSpoilers
        }
        SettingSegmentedTile {
            objectName: "Appearance:episodeAction"
            tile: root.screen.episodeAction
        }
        SettingSwitchTile {
            objectName: "Appearance:requireProfileSelectionOnOpen"
            visible: root.screen.showsProfileSelection
            tile: root.screen.requireProfileSelectionOnOpen
        }
        SettingSwitchTile {
            objectName: "Appearance:autoHidePerformanceOverlay"
            tile: root.screen.autoHidePerformanceOverlay
        }
    }

    // The closing gap.
    Item {
        width: 1
        height: 24
    }
}
