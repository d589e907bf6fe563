import QtQuick
import Zorvan

// A person's titles (ActorMediaScreenState): the photo, name, role and title
// count over the paged grid; no app-bar actions.
ListDetailPage {
    id: root

    required property ActorMediaScreenState screen

    objectName: "actorMediaScreen"
    page: screen
    header: Item {
        width: root.width
        height: 96

        Rectangle {
            id: photo

            x: 16
            y: 8
            width: 80
            height: 80
            radius: 40
            color: FocusTheme.surface
            clip: true

            // The portrait the cast strip showed; the person icon without one.
            OptimizedMediaImage {
                objectName: "actorPhoto"
                anchors.fill: parent
                serverId: root.screen.serverId
                imagePath: root.screen.thumbPath
                imageType: "square"
                fillMode: Image.PreserveAspectCrop
                cornerRadius: width / 2
                fallbackIcon: 0xE7FD
            }
        }
        Column {
            anchors.left: photo.right
            anchors.leftMargin: 16
            anchors.right: parent.right
            anchors.rightMargin: 16
            anchors.verticalCenter: photo.verticalCenter
            spacing: 4

            Text {
                width: parent.width
                text: root.screen.actorName
                color: FocusTheme.text
                font.pixelSize: 24
                font.weight: Font.Bold
                maximumLineCount: 2
                wrapMode: Text.Wrap
                elide: Text.ElideRight
            }
            Text {
                width: parent.width
                visible: root.screen.role !== ""
                text: root.screen.role
                color: FocusTheme.textMuted
                font.pixelSize: 14
                elide: Text.ElideRight
            }
            Text {
                visible: root.screen.titleCount !== ""
                text: root.screen.titleCount
                color: FocusTheme.textMuted
                font.pixelSize: 12
            }
        }
    }
}
