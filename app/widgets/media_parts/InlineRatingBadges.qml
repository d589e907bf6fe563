import QtQuick
import Zorvan

// A bare row of rating badges (logo or icon, then the value), one node for
// assistive technology.
Row {
    id: root

    // Maps of "text", "logo", "aspectRatio" and "icon", as the C++ side gives them.
    property var badges: []
    property string semanticLabel: ""
    property color color: FocusTheme.text
    property font font
    property real iconSize: 16
    property real gap: 4

    spacing: 12
    visible: badges.length > 0
    Accessible.role: Accessible.StaticText
    Accessible.name: semanticLabel

    Repeater {
        model: root.badges

        Row {
            required property var modelData

            spacing: root.gap

            Image {
                visible: modelData.logo.length > 0
                width: root.iconSize * modelData.aspectRatio
                height: root.iconSize
                sourceSize.width: width
                sourceSize.height: height
                source: modelData.logo.length > 0 ? "qrc:/Zorvan/" + modelData.logo : ""
                anchors.verticalCenter: parent.verticalCenter
            }

            AppIcon {
                visible: modelData.logo.length === 0
                icon: modelData.icon
                size: root.iconSize
                color: root.color
                anchors.verticalCenter: parent.verticalCenter
            }

            Text {
                text: modelData.text
                font: root.font
                color: root.color
                maximumLineCount: 1
                clip: true
                textFormat: Text.PlainText
                Accessible.ignored: true
                anchors.verticalCenter: parent.verticalCenter
            }
        }
    }
}
