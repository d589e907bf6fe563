import QtQuick
import Zorvan

// The settings tab: the title (never focused) over the groups of rows in one
// scrolling column at most 720 wide. `screen` is its SettingsScreenState;
// each remembered row sits in a SettingsRowSlot under its focus key, and the
// keys no row used reach the screen's own focus node.
Item {
    id: root

    required property SettingsScreenState screen
    readonly property SettingsRootFlows flows: screen.flows

    objectName: "SettingsScreen"
    FocusNode.scope: true
    FocusNode.debugLabel: "SettingsScreen"

    Flickable {
        id: flick

        objectName: "SettingsScreen:scroll"
        anchors.fill: parent
        contentHeight: appBar.height + body.height
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: appBar

            width: flick.width
            height: 64

            Text {
                x: 24
                anchors.verticalCenter: parent.verticalCenter
                text: Texts.current.settings.title
                color: FocusTheme.text
                font.pixelSize: 28
                font.weight: Font.DemiBold
            }
        }

        Column {
            id: body

            y: appBar.height
            width: flick.width

            Column {
                id: groups

                x: Math.max(0, (flick.width - width) / 2)
                width: Math.min(flick.width, 720)
                topPadding: 8
                bottomPadding: 24
                spacing: 24

                SettingsGroup {
                    width: parent.width

                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "appearance"

                        SettingNavigationTile {
                            objectName: "settings:appearance"
                            tile: root.screen.appearanceTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "playback"

                        SettingNavigationTile {
                            objectName: "settings:playback"
                            tile: root.screen.playbackTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "manage_libraries"
                        shown: root.screen.hasLibraries

                        SettingNavigationTile {
                            objectName: "settings:manage_libraries"
                            tile: root.screen.manageLibrariesTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "services"

                        SettingNavigationTile {
                            objectName: "settings:services"
                            tile: root.screen.servicesTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "live_tv"
                        shown: root.screen.liveTvShown

                        SettingNavigationTile {
                            objectName: "settings:live_tv"
                            tile: root.screen.liveTvTile
                        }
                    }
                }

                SettingsGroup {
                    width: parent.width
                    title: Texts.current.connections.sectionTitle

                    SettingNavigationTile {
                        objectName: "settings:add_connection"
                        tile: root.screen.addConnectionTile
                    }
                    SettingNavigationTile {
                        objectName: "settings:profiles"
                        tile: root.screen.profilesTile
                    }
                }

                SettingsGroup {
                    width: parent.width
                    title: Texts.current.settings.downloads

                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "download_location"

                        FocusableListTile {
                            objectName: "settings:download_location"
                            width: parent ? parent.width : implicitWidth
                            dense: true
                            verticalPadding: 2
                            autofocus: false
                            title: root.flows.hasCustomDownloadFolder ? Texts.current.settings.downloadLocationCustom
                                                                      : Texts.current.settings.downloadLocationDefault
                            subtitle: root.flows.downloadPath
                            subtitleMaxLines: 2
                            leading: Component {
                                AppIcon {
                                    icon: 0xe2c7 // folder
                                    color: FocusTheme.text
                                }
                            }
                            trailing: Component {
                                AppIcon {
                                    icon: 0xe5cc // chevron_right
                                    color: FocusTheme.textMuted
                                }
                            }
                            onTapped: root.flows.openDownloadLocationDialog()
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "download_on_wifi_only"

                        SettingSwitchTile {
                            objectName: "settings:download_on_wifi_only"
                            tile: root.screen.wifiOnlyTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "auto_remove_watched_downloads"

                        SettingSwitchTile {
                            objectName: "settings:auto_remove_watched_downloads"
                            tile: root.screen.autoRemoveTile
                        }
                    }
                }

                // Shown once the shortcuts service has loaded.
                SettingsGroup {
                    objectName: "SettingsScreen:keyboardShortcuts"
                    width: parent.width
                    visible: root.screen.keyboardShortcutsShown
                    title: Texts.current.settings.keyboardShortcuts

                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "video_player_controls"

                        SettingNavigationTile {
                            objectName: "settings:video_player_controls"
                            tile: root.screen.playerControlsTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "video_player_navigation"

                        SettingSwitchTile {
                            objectName: "settings:video_player_navigation"
                            tile: root.screen.playerNavigationTile
                        }
                    }
                }

                SettingsGroup {
                    width: parent.width
                    title: Texts.current.settings.advanced

                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "watch_together_relay"

                        SettingNavigationTile {
                            objectName: "settings:watch_together_relay"
                            tile: root.screen.relayTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "crash_reporting"

                        SettingSwitchTile {
                            objectName: "settings:crash_reporting"
                            tile: root.screen.crashReportingTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "debug_logging"

                        SettingSwitchTile {
                            objectName: "settings:debug_logging"
                            tile: root.screen.debugLoggingTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "view_logs"

                        SettingNavigationTile {
                            objectName: "settings:view_logs"
                            tile: root.screen.viewLogsTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "clear_image_cache"

                        SettingNavigationTile {
                            objectName: "settings:clear_image_cache"
                            tile: root.screen.clearImageCacheTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "reset_settings"

                        SettingNavigationTile {
                            objectName: "settings:reset_settings"
                            tile: root.screen.resetTile
                        }
                    }
                }

                SettingsGroup {
                    width: parent.width
                    title: Texts.current.settings.backup

                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "export_settings"

                        SettingNavigationTile {
                            objectName: "settings:export_settings"
                            tile: root.screen.exportTile
                        }
                    }
                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "import_settings"

                        SettingNavigationTile {
                            objectName: "settings:import_settings"
                            tile: root.screen.importTile
                        }
                    }
                }

                SettingsGroup {
                    width: parent.width

                    SettingsRowSlot {
                        screen: root.screen
                        focusKey: "about"

                        SettingNavigationTile {
                            objectName: "settings:about"
                            tile: root.screen.aboutTile
                        }
                    }
                }
            }
            SliverSystemBottomInset {}
        }
    }

    Component.onCompleted: root.screen.attachView(root)
}
