import QtQuick
import Zorvan

// A sheet page: the shared header, an optional divider and the body. With a
// back action (`onBack: ...`), Back returns to the sheet's previous page.
SheetPageState {
    id: root

    property alias title: header.title
    property alias icon: header.icon
    property alias iconColor: header.iconColor
    property alias titleFont: header.titleFont
    property alias headerDivider: header.divider
    property alias trailing: header.trailing
    property bool dividerBelowHeader: false
    default property alias body: bodyHolder.data

    implicitHeight: header.implicitHeight + (dividerBelowHeader ? 1 : 0) + bodyHolder.childrenRect.height

    BottomSheetHeader {
        id: header

        width: root.width
        showBack: root.hasBack
        onBackRequested: root.back()
    }

    Rectangle {
        id: divider

        visible: root.dividerBelowHeader
        y: header.height
        width: root.width
        height: visible ? 1 : 0
        color: FocusTheme.outline
    }

    Item {
        id: bodyHolder

        y: header.height + divider.height
        width: root.width
        height: root.height - y
    }
}
