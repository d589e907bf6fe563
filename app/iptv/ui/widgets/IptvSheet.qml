import QtQuick
import QtQuick.Controls
import Zorvan

// The bottom sheet of the IPTV screens (source picker, guide sheets,
// programme details, home menu, channel list, playlist options): a modal
// popup at the bottom centre, on the desktop at most 560 wide
// (IptvDesktop.sheetMaxWidth), elsewhere the full width, at most 90 % of the
// window high. Keys go into the sheet while it is open and Back closes it;
// when `draggable`, a pointer drags it down by its handle and it goes once
// dragged past a quarter of its height (IptvDesktop.dismissThreshold) or
// flung down, else it springs back. A tap outside closes it.
//   desktop: bool              width limit on the desktop; default true
//   draggable: bool            the drag handle and drag to dismiss; default true
//   title: string              optional header text
//   default content            the sheet's body, laid out top to bottom
//   open() / close()           from Popup; `opened` is true while shown
//   closeThen(next)            close() and `next` once the input at hand is handled
//   signal dismissed()         closed by the user (Back, drag, tap outside)
Popup {
    id: root

    property bool desktop: true
    property bool draggable: true
    property string title
    default property alias sheetContent: body.data
    property real dragOffset: 0
    readonly property real maximumWidth: desktop ? IptvDesktop.sheetMaxWidth : Number.POSITIVE_INFINITY

    signal dismissed

    function dismiss() {
        if (!visible)
            return;
        close();
        dismissed();
    }

    // Closes the sheet, then runs `next`, once the input at hand has been
    // handled: a sheet closed inside a tap leaves the window while Qt Quick
    // still hands that release to the sheet's other pointer handlers, and
    // each of them logged "QObject::disconnect: Unexpected nullptr parameter".
    function closeThen(next) {
        Qt.callLater(() => {
            close();
            if (next)
                next();
        });
    }

    parent: Overlay.overlay
    modal: true
    dim: true
    padding: 0
    closePolicy: Popup.NoAutoClose
    width: parent ? Math.min(parent.width, maximumWidth) : 0
    height: parent ? Math.min(sheetFocus.implicitHeight, parent.height * 0.9) : 0
    x: parent ? Math.round((parent.width - width) / 2) : 0
    y: parent ? parent.height - height + dragOffset : 0

    onAboutToShow: dragOffset = 0
    onClosed: dragOffset = 0

    Overlay.modal: Rectangle {
        color: Qt.rgba(0, 0, 0, 0.54)

        TapHandler {
            onTapped: root.dismiss()
        }
    }

    background: Rectangle {
        color: "#1C1C1E"
        radius: 16

        // Square bottom corners: the sheet meets the window's edge.
        Rectangle {
            anchors.bottom: parent.bottom
            width: parent.width
            height: Math.min(parent.height, 16)
            color: parent.color
        }
    }

    contentItem: IptvSheetFocus {
        id: sheetFocus

        objectName: "iptvSheet"
        open: root.opened
        implicitHeight: column.implicitHeight
        onBackRequested: root.dismiss()

        Column {
            id: column

            width: parent.width

            Item {
                id: handle

                width: parent.width
                height: root.draggable ? 28 : 8

                Rectangle {
                    visible: root.draggable
                    anchors.horizontalCenter: parent.horizontalCenter
                    y: 12
                    width: 36
                    height: 4
                    radius: 2
                    color: Qt.rgba(1, 1, 1, 0.3)
                }
                DragHandler {
                    id: drag

                    enabled: root.draggable
                    target: null
                    xAxis.enabled: false
                    onTranslationChanged: root.dragOffset = Math.max(0, translation.y)
                    onActiveChanged: {
                        if (active)
                            return;
                        if (root.dragOffset > IptvDesktop.dismissThreshold(root.height)
                                || centroid.velocity.y > IptvDesktop.dismissVelocity)
                            root.dismiss();
                        else
                            root.dragOffset = 0;
                    }
                }
            }
            Text {
                visible: root.title.length > 0
                x: 20
                width: parent.width - 40
                height: visible ? implicitHeight + 12 : 0
                text: root.title
                color: "white"
                font.pixelSize: 20
                font.weight: Font.DemiBold
                elide: Text.ElideRight
                textFormat: Text.PlainText
            }
            Column {
                id: body

                width: parent.width
                bottomPadding: 16
            }
        }
    }
}
