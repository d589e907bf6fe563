import QtQuick
import Zorvan

// Sheets over a screen: the screen's content, then while a sheet is open a
// black barrier (up to 50%) and the sheet, sliding in from the bottom (or the
// top) edge. The stack, focus, Back and drag rules live in
// OverlaySheetHostState.
OverlaySheetHostState {
    id: host

    default property alias content: contentHolder.data
    // 0 while hidden, 1 when fully in; run over 250 ms.
    property real progress: 0
    readonly property bool reversing: closing
    readonly property real slideValue: reversing ? Math.pow(progress, 3) : 1 - Math.pow(1 - progress, 3)
    readonly property real handleHeight: dragEnabled ? 4 + 12 + 4 : 0

    sheetScope: sheet
    pageHolder: pageHolderItem

    onGenerationChanged: {
        slideAnimation.stop();
        progress = 0;
        slideAnimation.to = 1;
        slideAnimation.start();
    }
    onClosingChanged: {
        if (closing) {
            slideAnimation.stop();
            slideAnimation.to = 0;
            slideAnimation.start();
        }
    }

    NumberAnimation {
        id: slideAnimation

        target: host
        property: "progress"
        duration: 250
    }

    HoverHandler {
        acceptedDevices: PointerDevice.Mouse
        onPointChanged: host.rememberPointerPosition(point.position.x)
    }

    Item {
        id: contentHolder

        anchors.fill: parent
    }

    Rectangle {
        objectName: "sheetBarrier"
        anchors.fill: parent
        visible: host.open
        color: Qt.rgba(0, 0, 0, 0.5 * (1 - Math.pow(1 - host.progress, 3)))

        TapHandler {
            onTapped: host.barrierTapped()
        }
    }

    Item {
        id: sheet

        readonly property Item page: host.currentPage
        readonly property real pageWidth: page && page.implicitWidth > 0 ? page.implicitWidth : host.maxSheetWidth
        readonly property real pageHeight: page ? page.implicitHeight : 0
        readonly property point place: host.sheetPosition(width, height)
        readonly property real direction: host.topAligned ? -1 : 1

        objectName: "sheet"
        visible: host.open
        width: Math.min(pageWidth, host.maxSheetWidth)
        height: Math.min(pageHeight + host.handleHeight, host.maxSheetHeight)
        x: place.x
        y: place.y + Math.max(host.dragOffset, 0) + direction * host.height * (1 - host.slideValue)
        onHeightChanged: host.sheetHeight = height

        Behavior on height {
            enabled: host.progress >= 1
            NumberAnimation {
                duration: 180
                easing.type: Easing.OutCubic
            }
        }

        RoundedBox {
            objectName: "sheetSurface"
            anchors.fill: parent
            color: FocusTheme.surface
            topLeftRadius: host.topAligned ? 0 : 16
            topRightRadius: host.topAligned ? 0 : 16
            bottomLeftRadius: host.topAligned ? 16 : 0
            bottomRightRadius: host.topAligned ? 16 : 0
        }

        // Presses on the sheet stay in it: this takes the press nothing in the
        // sheet took for itself, so neither the barrier (which closes the
        // sheet) nor the screen beneath (the player's controls) sees the
        // click. A row's own tap handler still gets it; one whose tap swaps
        // the sheet's view (a sub-list) is gone before the release ends.
        TapHandler {
            gesturePolicy: TapHandler.WithinBounds
        }

        DragHandler {
            enabled: host.dragEnabled
            target: null
            xAxis.enabled: false
            property real lastY: 0
            onActiveChanged: {
                if (active) {
                    lastY = centroid.scenePosition.y;
                    host.dragStarted();
                } else {
                    host.dragEnded(centroid.velocity.y);
                }
            }
            onCentroidChanged: {
                if (active) {
                    host.dragUpdated(centroid.scenePosition.y - lastY);
                    lastY = centroid.scenePosition.y;
                }
            }
        }

        Rectangle {
            objectName: "sheetDragHandle"
            visible: host.dragEnabled
            anchors.horizontalCenter: parent.horizontalCenter
            y: 12
            width: 32
            height: 4
            radius: 2
            color: Qt.rgba(FocusTheme.textMuted.r, FocusTheme.textMuted.g, FocusTheme.textMuted.b, 0.4)
        }

        // A page that names its scroll view (`sheetScroller`) lets a pull down
        // past its top drag the sheet.
        Connections {
            target: sheet.page && sheet.page.sheetScroller ? sheet.page.sheetScroller : null
            ignoreUnknownSignals: true

            function onContentYChanged() {
                host.pageScrolled(target.contentY - target.originY);
            }
            function onMovementEnded() {
                host.pageScrollEnded();
            }
        }

        Item {
            id: pageHolderItem

            y: host.handleHeight
            width: parent.width
            height: parent.height - host.handleHeight
            clip: true
            onChildrenChanged: fit()
            onWidthChanged: fit()
            onHeightChanged: fit()
            function fit() {
                for (let i = 0; i < children.length; ++i) {
                    children[i].width = width;
                    children[i].height = height;
                }
            }
        }
    }
}
