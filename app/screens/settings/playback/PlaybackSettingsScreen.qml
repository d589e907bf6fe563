import QtQuick
import Zorvan

// The Video Playback page: Player, Subtitles & Configuration, Seek & Timing,
// Behavior, Remember Player Changes and Auto Skip, one bound row per
// preference (PlaybackSettingsScreenState holds them) and the rows that open
// the external player, subtitle styling and mpv.conf pages. Display Switch
// Delay shows while a match switch is on, the two downmix rows while Downmix
// to Stereo is on.
SettingsPage {
    id: root

    required property PlaybackSettingsScreenState screen

    objectName: "PlaybackSettingsScreen"
    title: Texts.current.settings.videoPlayback

    SettingsGroup {
        objectName: "PlaybackSettings:player"
        width: parent.width
        title: Texts.current.settings.player

        Loader {
            objectName: "PlaybackSettings:externalPlayerSlot"
            width: parent ? parent.width : 0
            active: root.screen.showsExternalPlayer
            visible: active
            sourceComponent: Component {
                SettingNavigationTile {
                    objectName: "PlaybackSettings:externalPlayer"
                    tile: root.screen.externalPlayer
                }
            }
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:hardwareDecoding"
            tile: root.screen.hardwareDecoding
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:matchRefreshRate"
            tile: root.screen.matchRefreshRate
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:matchDynamicRange"
            tile: root.screen.matchDynamicRange
        }
        SettingNumberTile {
            objectName: "PlaybackSettings:displaySwitchDelay"
            visible: root.screen.showsDisplaySwitchDelay
            tile: root.screen.displaySwitchDelay
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:audioPassthrough"
            tile: root.screen.audioPassthrough
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:audioDownmix"
            tile: root.screen.audioDownmix
        }
        SettingNumberTile {
            objectName: "PlaybackSettings:downmixCenterBoost"
            visible: root.screen.showsDownmixRows
            tile: root.screen.downmixCenterBoost
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:audioDownmixNormalize"
            visible: root.screen.showsDownmixRows
            tile: root.screen.audioDownmixNormalize
        }
        SettingSelectionTile {
            objectName: "PlaybackSettings:bufferSize"
            tile: root.screen.bufferSize
        }
        SettingSelectionTile {
            objectName: "PlaybackSettings:defaultQuality"
            tile: root.screen.defaultQuality
        }
        SettingSelectionTile {
            objectName: "PlaybackSettings:musicQuality"
            tile: root.screen.musicQuality
        }
    }

    SettingsGroup {
        objectName: "PlaybackSettings:subtitlesAndConfig"
        width: parent.width
        title: Texts.current.settings.subtitlesAndConfig

        SettingNavigationTile {
            objectName: "PlaybackSettings:subtitleStyling"
            tile: root.screen.subtitleStyling
        }
        SettingNavigationTile {
            objectName: "PlaybackSettings:mpvConfig"
            tile: root.screen.mpvConfig
        }
    }

    SettingsGroup {
        objectName: "PlaybackSettings:seekAndTiming"
        width: parent.width
        title: Texts.current.settings.seekAndTiming

        SettingNumberTile {
            objectName: "PlaybackSettings:smallSkipDuration"
            tile: root.screen.smallSkipDuration
        }
        SettingNumberTile {
            objectName: "PlaybackSettings:largeSkipDuration"
            tile: root.screen.largeSkipDuration
        }
        SettingNumberTile {
            objectName: "PlaybackSettings:rewindOnResume"
            tile: root.screen.rewindOnResume
        }
        SettingNumberTile {
            objectName: "PlaybackSettings:defaultSleepTimer"
            tile: root.screen.defaultSleepTimer
        }
        SettingNumberTile {
            objectName: "PlaybackSettings:maxVolume"
            tile: root.screen.maxVolume
        }
    }

    SettingsGroup {
        objectName: "PlaybackSettings:behavior"
        width: parent.width
        title: Texts.current.settings.behavior

        SettingSwitchTile {
            objectName: "PlaybackSettings:discordRichPresence"
            tile: root.screen.discordRichPresence
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:companionRemoteServer"
            visible: root.screen.showsCompanionRemoteServer
            tile: root.screen.companionRemoteServer
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:rememberTrackSelections"
            tile: root.screen.rememberTrackSelections
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:followServerTrackSelections"
            tile: root.screen.followServerTrackSelections
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:showChapterMarkers"
            tile: root.screen.showChapterMarkers
        }
        SettingSelectionTile {
            objectName: "PlaybackSettings:specialsOrdering"
            tile: root.screen.specialsOrdering
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:clickVideoTogglesPlayback"
            visible: root.screen.showsClickVideoTogglesPlayback
            tile: root.screen.clickVideoTogglesPlayback
        }
    }

    SettingsGroup {
        objectName: "PlaybackSettings:rememberPlayerChanges"
        width: parent.width
        title: Texts.current.settings.rememberPlayerChanges

        SettingSelectionTile {
            objectName: "PlaybackSettings:playbackSpeedScope"
            tile: root.screen.playbackSpeedScope
        }
        SettingSelectionTile {
            objectName: "PlaybackSettings:shaderPresetScope"
            tile: root.screen.shaderPresetScope
        }
        SettingSelectionTile {
            objectName: "PlaybackSettings:boxFitScope"
            tile: root.screen.boxFitScope
        }
        SettingSelectionTile {
            objectName: "PlaybackSettings:syncOffsetScope"
            tile: root.screen.syncOffsetScope
        }
    }

    SettingsGroup {
        objectName: "PlaybackSettings:autoSkip"
        width: parent.width
        title: Texts.current.settings.autoSkip

        SettingSwitchTile {
            objectName: "PlaybackSettings:autoSkipIntro"
            tile: root.screen.autoSkipIntro
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:autoSkipCredits"
            tile: root.screen.autoSkipCredits
        }
        SettingSwitchTile {
            objectName: "PlaybackSettings:forceSkipMarkerFallback"
            tile: root.screen.forceSkipMarkerFallback
        }
        SettingNumberTile {
            objectName: "PlaybackSettings:autoSkipDelay"
            tile: root.screen.autoSkipDelay
        }
        SettingRegexTile {
            objectName: "PlaybackSettings:introPattern"
            tile: root.screen.introPattern
        }
        SettingRegexTile {
            objectName: "PlaybackSettings:creditsPattern"
            tile: root.screen.creditsPattern
        }
    }

    // The closing gap.
    Item {
        width: 1
        height: 24
    }
}
