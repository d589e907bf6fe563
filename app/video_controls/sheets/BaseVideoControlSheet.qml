import QtQuick
import Zorvan

// The frame of every player sheet: the header (the back arrow while
// `backEnabled`, else the icon, both in `iconColor`; the title in 18 pt bold;
// the close button), a 1-px divider, then the content. Back runs
// `backRequested` while `backEnabled`, else closes the sheet.
SheetPageState {
    id: root

    property string title
    property int icon: 0
    property color iconColor: FocusTheme.text
    property bool backEnabled: false
    default property alias content: body.data
    signal backRequested

    implicitWidth: 640
    implicitHeight: header.implicitHeight + 1 + body.childrenRect.height
    onBack: root.backEnabled ? root.backRequested() : root.closeSheet()

    BottomSheetHeader {
        id: header

        objectName: "sheetHeader"
        width: root.width
        title: root.title
        icon: root.icon
        iconColor: root.iconColor
        showBack: root.backEnabled
        divider: false
        onBackRequested: root.backRequested()
    }
    Rectangle {
        y: header.height
        width: root.width
        height: 1
        color: FocusTheme.outline
    }
    Item {
        id: body

        y: header.height + 1
        width: root.width
        height: Math.max(0, root.height - y)
    }
}
