import QtQuick
import Zorvan

// The collapsing top bar of scrolling desktop screens: a back control when
// the screen can be closed (unless a leading control is given), the title at
// the start and the actions at the end, 56 high. A floating bar comes back as
// soon as the content scrolls back; a pinned one stays at its height.
Rectangle {
    id: root

    property Component title: null
    property string titleText: ""
    property Component leading: null
    default property alias actions: actionRow.data
    property bool automaticallyImplyLeading: true
    property bool floating: false
    property bool pinned: false
    property bool snap: false
    property color backgroundColor: FocusTheme.background
    // How far the content below has scrolled (the screen binds its list's contentY).
    property real scrollOffset: 0

    // Asked again once the bar is on a screen and whenever its navigator's
    // stack changes.
    readonly property Navigator navigator: Window.window !== null ? DesktopAppBarSections.navigatorOf(root) : null
    readonly property bool showsBackButton: navigator !== null && navigator.depth > 0
                                            && DesktopAppBarSections.impliesBackButton(root, leading !== null,
                                                                                       automaticallyImplyLeading)

    implicitHeight: 56
    height: pinned ? 56 : Math.max(0, 56 - Math.max(0, scrollOffset))
    clip: true
    color: backgroundColor

    Row {
        anchors.left: parent.left
        anchors.verticalCenter: parent.verticalCenter
        spacing: 0

        Loader {
            anchors.verticalCenter: parent.verticalCenter
            active: root.leading !== null
            sourceComponent: root.leading
        }

        AppBarBackButton {
            objectName: "appBarBack"
            visible: root.showsBackButton
            style: "plain"
            anchors.verticalCenter: parent.verticalCenter
        }
    }

    Item {
        x: root.leading !== null || root.showsBackButton ? 56 : 16
        width: actionRow.x - x - 8
        height: parent.height

        Loader {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            active: root.title !== null
            sourceComponent: root.title
        }

        Text {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width
            visible: root.title === null
            text: root.titleText
            color: FocusTheme.text
            font.family: FocusTheme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
            font.letterSpacing: -0.2
            elide: Text.ElideRight
        }
    }

    Row {
        id: actionRow

        anchors.right: parent.right
        anchors.rightMargin: 8
        anchors.verticalCenter: parent.verticalCenter
        spacing: 4
    }
}
