import QtQuick
import Zorvan

// The search field of the search pages: the shared text field with the hint; with text, a clear button over its right end (48 px kept free)
// whose focus node is "<focusLabel>.clear". Left at the start, Down, Back and
// the editing-complete action go to the owner's callbacks; Right at the end
// goes to the clear button while there is text. The owner rebuilds it when the
// text turns empty or not (`hasText`); it does not listen to the text itself.
Item {
    id: root

    property TextEditingController controller: null
    property string hintText
    property string focusLabel
    property bool hasText: false
    readonly property alias field: input

    signal navigateLeft()
    signal navigateDown()
    signal submitted()
    signal back()

    implicitWidth: 480
    implicitHeight: input.implicitHeight

    function requestFocus() {
        return input.requestFocus();
    }

    FocusableTextField {
        id: input

        objectName: "searchInputField"
        anchors.fill: parent
        controller: root.controller
        hintText: root.hintText
        FocusNode.debugLabel: root.focusLabel
        onNavigateLeft: root.navigateLeft()
        onNavigateRight: if (root.hasText) clear.requestFocus()
        onNavigateDown: root.navigateDown()
        onBack: root.back()
        onEditingComplete: root.submitted()
    }

    FocusableWrapper {
        id: clear

        objectName: "searchInputClear"
        visible: root.hasText
        width: 40
        height: 40
        anchors.right: parent.right
        anchors.rightMargin: 4
        anchors.verticalCenter: parent.verticalCenter
        FocusNode.debugLabel: root.focusLabel + ".clear"
        borderRadius: 20
        semanticLabel: Texts.current.common.clear
        onSelect: {
            if (root.controller)
                root.controller.clear();
            input.requestFocus();
        }
        onNavigateLeft: input.requestFocus()
        onNavigateDown: root.navigateDown()

        AppIcon {
            anchors.centerIn: parent
            icon: 0xE5CD
            size: 20
            color: FocusTheme.text
        }

        TapHandler {
            onTapped: clear.select()
        }
    }
}
