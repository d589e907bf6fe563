import QtQuick
import QtQuick.Controls
import Zorvan

// Subtitle search of a Plex item: the language, an optional title and the
// server's results; a second page picks the language.
SubtitleSearchSheetState {
    id: root

    texts: Texts.current
    implicitWidth: 640
    implicitHeight: showLanguagePicker ? pickerFrame.implicitHeight : searchFrame.implicitHeight

    onFocusFirstResultRequested: if (root.resultsFocusable && results.itemAtIndex(0))
        results.itemAtIndex(0).requestFocus()

    BaseVideoControlSheet {
        id: searchFrame

        anchors.fill: parent
        visible: !root.showLanguagePicker
        title: Texts.current.videoControls.searchSubtitles
        icon: 0xE8B6
        backEnabled: true
        onBackRequested: root.back()

        Column {
            width: parent.width
            spacing: 8
            topPadding: 8

            Row {
                x: 16
                width: parent.width - 32
                spacing: 8

                FocusableButton {
                    id: languageButton

                    objectName: "SubtitleSearch_language"
                    filled: false
                    text: root.searchLanguageName
                    icon: 0xE5C5
                    onPressed: root.openLanguagePicker()
                    onNavigateRight: titleField.requestFocus()
                    onNavigateDown: if (root.resultsFocusable)
                        results.itemAtIndex(0).requestFocus()
                }
                FocusableTextField {
                    id: titleField

                    objectName: "SubtitleSearch_title"
                    width: parent.width - languageButton.width - 8
                    multiline: false
                    maxLines: 1
                    hintText: root.titleHint
                    textInputAction: FocusableTextFieldBase.InputAction.search
                    onTextEdited: text => root.titleChanged(text)
                    onSubmitted: root.submitSearch()
                    onNavigateLeft: languageButton.requestFocus()
                    onNavigateDown: if (root.resultsFocusable)
                        results.itemAtIndex(0).requestFocus()
                }
            }
            Item {
                width: parent.width
                height: 360

                BusyIndicator {
                    anchors.centerIn: parent
                    visible: root.isSearching
                }
                Text {
                    objectName: "searchError"
                    anchors.fill: parent
                    anchors.margins: 16
                    visible: !root.isSearching && root.errorMessage.length > 0
                    text: root.errorMessage
                    color: FocusTheme.destructive
                    wrapMode: Text.Wrap
                    horizontalAlignment: Text.AlignHCenter
                    verticalAlignment: Text.AlignVCenter
                }
                Text {
                    objectName: "noSubtitlesFound"
                    anchors.centerIn: parent
                    visible: !root.isSearching && root.errorMessage.length === 0 && root.hasResults
                             && root.results.count === 0
                    text: Texts.current.videoControls.noSubtitlesFound
                    color: FocusTheme.textMuted
                }
                ListView {
                    id: results

                    objectName: "searchResults"
                    anchors.fill: parent
                    clip: true
                    visible: root.resultsFocusable
                    model: root.results
                    delegate: FocusableListTile {
                        required property var entry
                        required property int index

                        objectName: index === 0 ? "SubtitleSearch_firstResult" : "searchResult" + index
                        width: ListView.view.width
                        dense: true
                        title: entry.title
                        subtitle: entry.subtitle
                        trailing: Component {
                            Row {
                                spacing: 4

                                BusyIndicator {
                                    visible: entry.downloading
                                    width: 20
                                    height: 20
                                }
                                AppIcon {
                                    visible: !entry.downloading && entry.perfectMatch
                                    icon: 0xE8E8
                                    size: 16
                                    color: FocusTheme.primary
                                }
                                Text {
                                    visible: !entry.downloading && entry.score.length > 0
                                    text: entry.score
                                    color: FocusTheme.textMuted
                                    font.pixelSize: 12
                                }
                            }
                        }
                        onTapped: if (!entry.downloading) root.downloadResult(index)
                    }
                }
            }
        }
    }

    BaseVideoControlSheet {
        id: pickerFrame

        anchors.fill: parent
        visible: root.showLanguagePicker
        title: Texts.current.videoControls.language
        icon: 0xE894
        backEnabled: true
        onBackRequested: {
            root.closeLanguagePicker();
            languageButton.requestFocus();
        }

        Column {
            width: parent.width

            FocusableTextField {
                objectName: "SubtitleLanguage_filter"
                x: 16
                width: parent.width - 32
                multiline: false
                maxLines: 1
                hintText: Texts.current.videoControls.searchLanguages
                autofocus: root.showLanguagePicker
                onTextEdited: text => root.filterLanguages(text)
                onNavigateDown: if (languages.count > 0)
                    languages.itemAtIndex(0).requestFocus()
            }
            ListView {
                id: languages

                width: parent.width
                height: 360
                clip: true
                model: root.showLanguagePicker ? root.languages : []
                delegate: FocusableListTile {
                    required property var entry
                    required property int index

                    objectName: index === 0 ? "SubtitleLanguage_firstResult" : "language" + index
                    width: ListView.view.width
                    dense: true
                    selected: entry.selected
                    title: entry.name
                    onTapped: root.selectLanguage(entry.code, entry.name)
                }
            }
        }
    }
}
