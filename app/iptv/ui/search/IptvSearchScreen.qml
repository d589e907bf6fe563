import QtQuick
import Zorvan

// The IPTV search page: the field in a black bar (a spinner at its end while
// a search runs), then the hint, the failure, the empty message or the
// results by section, at most 720 wide on the desktop. Each card is one tap
// target; the state decides what a tap does.
Rectangle {
    id: root

    // Set by the page's opener.
    property IptvSearchScreenState screen: null
    readonly property int viewState: screen ? screen.viewState : IptvSearchScreenState.ViewState.hint

    objectName: "iptvSearchScreen"
    color: "black"

    TextEditingController {
        id: query

        onValueChanged: if (root.screen)
            root.screen.setText(text)
    }

    IptvDesktopKeys {
        anchors.fill: parent
        autofocus: false

        Item {
            id: bar

            width: parent.width
            height: 64

            FocusableTextField {
                id: field

                objectName: "iptvSearchField"
                anchors.left: parent.left
                anchors.right: spinner.left
                anchors.leftMargin: 16
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                controller: query
                hintText: root.screen ? root.screen.hintText : ""
                // The keyboard's action key only ends the typing: the search runs by itself.
                textInputAction: FocusableTextFieldBase.InputAction.search
                // Once the page is shown, so that the route's own focus does not take it back.
                autofocus: true
            }
            LoadingIndicatorBox {
                id: spinner

                objectName: "iptvSearchBusy"
                anchors.right: parent.right
                anchors.rightMargin: 16
                anchors.verticalCenter: parent.verticalCenter
                width: 20
                height: 20
                visible: root.screen !== null && root.screen.busy
            }
        }

        IptvDesktopPage {
            anchors.top: bar.bottom
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            maximumWidth: 720

            Text {
                objectName: "iptvSearchMessage"
                anchors.centerIn: parent
                width: parent.width - 48
                visible: root.viewState !== IptvSearchScreenState.ViewState.results
                text: root.screen ? root.screen.message : ""
                color: root.viewState === IptvSearchScreenState.ViewState.failed ? "#FF6B6B" : Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.WordWrap
            }

            ListView {
                id: list

                objectName: "iptvSearchResults"
                anchors.fill: parent
                visible: root.viewState === IptvSearchScreenState.ViewState.results
                model: root.screen ? root.screen.results : null
                clip: true
                spacing: 10
                bottomMargin: 24

                delegate: Loader {
                    id: row

                    required property int index
                    required property bool header
                    required property string sectionTitle
                    required property string eyebrow
                    required property bool live
                    required property string title
                    required property bool dim
                    required property string timing
                    required property real progress
                    required property string channelName
                    required property string logoUrl

                    width: ListView.view.width
                    sourceComponent: row.header ? sectionHeader : card

                    Component {
                        id: sectionHeader

                        Text {
                            topPadding: 18
                            leftPadding: 16
                            text: row.sectionTitle
                            color: Qt.rgba(1, 1, 1, 0.6)
                            font.pixelSize: 22
                            font.weight: Font.DemiBold
                        }
                    }
                    Component {
                        id: card

                        IptvClickable {
                            objectName: "iptvSearchCard"
                            width: parent ? parent.width : 0
                            height: 80
                            highlightRadius: 16
                            autoScroll: true
                            onClicked: root.screen.activate(row.index)

                            Rectangle {
                                anchors.fill: parent
                                anchors.leftMargin: 16
                                anchors.rightMargin: 16
                                radius: 16
                                color: "#1C1C1E"

                                ChannelArt {
                                    id: art

                                    x: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    width: 96
                                    height: 56
                                    name: row.channelName
                                    logoUrl: row.logoUrl
                                    radius: 10
                                    logoScale: 0.62
                                }
                                Column {
                                    anchors.left: art.right
                                    anchors.leftMargin: 12
                                    anchors.right: parent.right
                                    anchors.rightMargin: 12
                                    anchors.verticalCenter: parent.verticalCenter
                                    spacing: 2

                                    Row {
                                        width: parent.width
                                        spacing: 6

                                        Rectangle {
                                            visible: row.live
                                            width: liveText.implicitWidth + 10
                                            height: liveText.implicitHeight + 2
                                            radius: 6
                                            color: "#F87171"

                                            Text {
                                                id: liveText

                                                anchors.centerIn: parent
                                                text: Texts.current.liveTv.live
                                                color: "white"
                                                font.pixelSize: 11
                                                font.bold: true
                                            }
                                        }
                                        Text {
                                            width: parent.width - (row.live ? liveText.implicitWidth + 16 : 0)
                                            text: row.eyebrow
                                            color: Qt.rgba(1, 1, 1, 0.6)
                                            font.pixelSize: 12
                                            font.letterSpacing: 0.4
                                            elide: Text.ElideRight
                                        }
                                    }
                                    Text {
                                        width: parent.width
                                        text: row.title
                                        color: row.dim ? Qt.rgba(1, 1, 1, 0.6) : "white"
                                        font.pixelSize: 17
                                        font.weight: Font.Medium
                                        elide: Text.ElideRight
                                    }
                                    Text {
                                        width: parent.width
                                        visible: row.timing.length > 0
                                        text: row.timing
                                        color: Qt.rgba(1, 1, 1, 0.6)
                                        font.pixelSize: 13
                                        elide: Text.ElideRight
                                    }
                                    Rectangle {
                                        visible: row.progress >= 0
                                        width: parent.width
                                        height: 3
                                        radius: 2
                                        color: Qt.rgba(1, 1, 1, 0.25)

                                        Rectangle {
                                            width: parent.width * Math.max(0, Math.min(1, row.progress))
                                            height: parent.height
                                            radius: 2
                                            color: "#F87171"
                                        }
                                    }
                                }
                            }
                        }
                    }
                }
            }
        }
    }
}
