import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// A spinner (or the given content) that Back and the barrier leave alone.
DialogShell {
    id: root

    property Component contentComponent: null

    maxPanelWidth: 120

    Loader {
        width: parent.width
        height: item ? item.implicitHeight : 0
        sourceComponent: root.contentComponent ? root.contentComponent : spinner
    }

    Component {
        id: spinner

        Item {
            implicitHeight: 56

            BusyIndicator {
                anchors.centerIn: parent
                width: 48
                height: 48
                running: true
            }
        }
    }
}
