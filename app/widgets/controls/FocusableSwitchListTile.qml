import QtQuick
import Zorvan

// A dense list row with a switch; Select or a tap flips it.
FocusableListTile {
    id: root

    property bool checked: false
    signal toggled(bool checked)

    dense: true
    trailing: Component {
        FocusableSwitchIndicator {
            checked: root.checked
        }
    }
    onTapped: root.toggled(!root.checked)
}
