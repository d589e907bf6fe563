import QtQuick
import Zorvan

// A scrolling page: its app bar (back button, title and actions) over the
// content (a ReadableSliver) and the system's bottom inset. The first keyboard
// focus is placed once, inside the content; the app bar takes part in focus
// afterwards when `appBarFocusable`.
FocusedScrollScaffoldState {
    id: root

    property string title
    // The app bar's back button (a page that cannot be left hides it).
    property bool showBackButton: true
    property alias actions: actionRow.data
    default property alias content: readable.content
    // The scrolling area, and where the content starts in it: long contents
    // make only the parts that lie in (or near) the visible stretch.
    readonly property Flickable flickable: flick
    readonly property real contentTop: body.y + readable.y

    Flickable {
        id: flick

        anchors.fill: parent
        contentHeight: appBar.height + body.height + 16
        boundsBehavior: Flickable.StopAtBounds

        Item {
            id: appBar

            width: flick.width
            height: 56
            FocusNode.scope: true
            FocusNode.active: root.appBarInFocus

            AppBarBackButton {
                id: backButton

                objectName: "scaffoldBackButton"
                x: 4
                anchors.verticalCenter: parent.verticalCenter
                visible: root.showBackButton
                style: "plain"
                hasPressedHandler: true
                onPressed: root.goBack()
            }
            Text {
                x: root.showBackButton ? backButton.x + backButton.width + 4 : 16
                anchors.verticalCenter: parent.verticalCenter
                text: root.title
                color: FocusTheme.text
                font.pixelSize: 22
                font.weight: Font.DemiBold
            }
            Row {
                id: actionRow

                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                spacing: 4
            }
        }

        Column {
            id: body

            y: appBar.height
            width: flick.width

            ReadableSliver {
                id: readable
            }
            SliverSystemBottomInset {}
        }
    }
}
