import QtQuick
import QtQuick.Controls
import Zorvan

// The details of a programme still to come, with Watch and Favourite:
// ProgrammeDetails decides. `show(details)` opens it; it tells the details
// when it has closed, by any way.
IptvSheet {
    id: root

    property ProgrammeDetails details: null

    function show(next) {
        root.details = next;
        next.closeRequested.connect(root.close);
        root.open();
    }

    objectName: "programmeDetailsSheet"
    onOpened: {
        if (root.details)
            root.details.redraw();
    }
    onClosed: {
        if (root.details)
            root.details.finish();
        root.details = null;
    }

    Flickable {
        id: scroller

        width: parent ? parent.width : 0
        // Opens at 55 % of the window's height and grows with its content up to 92 %.
        height: Math.min(content.implicitHeight, (root.parent ? root.parent.height * 0.92 : 800) - 60)
        contentHeight: content.implicitHeight
        clip: true
        interactive: contentHeight > height
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: content

            x: 20
            width: scroller.width - 40
            bottomPadding: 24
            spacing: 0

            Row {
                spacing: 12

                ChannelArt {
                    width: 72
                    height: 44
                    radius: 8
                    logoScale: 0.62
                    name: root.details ? root.details.channelName : ""
                    logoUrl: root.details ? root.details.logoUrl : ""
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    width: content.width - 72 - 12
                    text: root.details ? root.details.channelLine : ""
                    color: Qt.rgba(1, 1, 1, 0.6)
                    font.pixelSize: 15
                    elide: Text.ElideRight
                }
            }
            Item { width: 1; height: 16 }
            Text {
                objectName: "programmeDetailsTitle"
                width: parent.width
                text: root.details ? root.details.title : ""
                color: "white"
                font.pixelSize: 24
                font.weight: Font.Bold
                wrapMode: Text.Wrap
            }
            Item { visible: subtitle.visible; width: 1; height: 4 }
            Text {
                id: subtitle

                visible: text.length > 0
                width: parent.width
                text: root.details ? root.details.subtitle : ""
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 17
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 8 }
            Text {
                objectName: "programmeDetailsTiming"
                width: parent.width
                text: root.details ? root.details.timing : ""
                color: Qt.rgba(1, 1, 1, 0.6)
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            Item { visible: chip.visible; width: 1; height: 10 }
            Rectangle {
                id: chip

                visible: chipText.text.length > 0
                width: chipText.implicitWidth + 20
                height: chipText.implicitHeight + 8
                radius: 8
                color: "#3A3A3C"

                Text {
                    id: chipText

                    anchors.centerIn: parent
                    text: root.details ? root.details.category : ""
                    color: "white"
                    font.pixelSize: 13
                }
            }
            Item { visible: description.visible; width: 1; height: 16 }
            Text {
                id: description

                visible: text.length > 0
                width: parent.width
                text: root.details ? root.details.description : ""
                color: "white"
                font.pixelSize: 16
                lineHeight: 1.35
                wrapMode: Text.Wrap
            }
            Item { width: 1; height: 24 }
            IptvClickable {
                objectName: "programmeDetailsWatch"
                width: parent.width
                height: 48
                highlightRadius: 24
                onClicked: if (root.details) root.details.watch()

                Rectangle {
                    anchors.fill: parent
                    radius: 24
                    color: "white"

                    Row {
                        anchors.centerIn: parent
                        spacing: 8

                        AppIcon {
                            icon: 0xE037
                            size: 22
                            color: "black"
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: Texts.current.iptv.watchChannelNow
                            color: "black"
                            font.pixelSize: 16
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
            Item { width: 1; height: 10 }
            IptvClickable {
                objectName: "programmeDetailsFavorite"
                width: parent.width
                height: 48
                highlightRadius: 24
                onClicked: if (root.details) root.details.toggleFavorite()

                Rectangle {
                    anchors.fill: parent
                    radius: 24
                    color: "transparent"
                    border.width: 1
                    border.color: Qt.rgba(1, 1, 1, 0.2)

                    Row {
                        anchors.centerIn: parent
                        spacing: 8

                        AppIcon {
                            icon: 0xE838
                            fill: root.details && root.details.favorite ? 1 : 0
                            size: 22
                        }
                        Text {
                            anchors.verticalCenter: parent.verticalCenter
                            text: root.details ? root.details.favoriteLabel : ""
                            color: "white"
                            font.pixelSize: 16
                        }
                    }
                }
            }
        }
    }
}
