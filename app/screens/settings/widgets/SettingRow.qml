import QtQuick
import Zorvan

// The common row of the navigation, number, pattern, choice and colour rows:
// a dense focusable list row with the icon in front, the title, the subtitle
// and, unless a row gives its own `trailing`, a forward chevron (mirrored in
// right-to-left text). Never shown selected, never focused by itself; the
// focus chrome, Select and long press are the list row's.
FocusableListTile {
    id: root

    property int icon: 0

    width: parent ? parent.width : implicitWidth
    dense: true
    selected: false
    autofocus: false
    leading: icon > 0 ? iconComponent : null
    trailing: chevronComponent

    Component {
        id: iconComponent

        AppIcon {
            icon: root.icon
            color: FocusTheme.text
        }
    }
    Component {
        id: chevronComponent

        AppIcon {
            icon: 0xe5cc // chevron_right
            color: FocusTheme.textMuted
            transform: Scale {
                origin.x: 12
                xScale: Qt.application.layoutDirection === Qt.RightToLeft ? -1 : 1
            }
        }
    }
}
