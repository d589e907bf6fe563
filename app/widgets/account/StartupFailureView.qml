import QtQuick
import Zorvan

// The screen a failed required start-up gate leaves: what failed, the report
// on demand and the ways on (Repair storage, Retry, Quit, Copy details,
// Upload details). StartupFailureViewState holds the rules; the button that
// should have the focus first autofocuses.
Rectangle {
    id: root

    required property StartupFailureViewState failure

    color: FocusTheme.background

    // A button of the row: filled, or outlined (a text-style pill with a border).
    component RowButton: FocusableButton {
        id: button

        property bool outlined: !filled

        filled: true
        enabled: root.failure.idle

        Rectangle {
            anchors.fill: parent
            visible: button.outlined
            color: "transparent"
            radius: height / 2
            border.color: FocusTheme.outline
            border.width: 1
            opacity: button.contentOpacity
        }
    }

    readonly property int primaryButton: failure.primaryButton
    readonly property bool idle: failure.idle

    // The first focus after the buttons change (Quit after a repair that needs
    // a restart), or once they act again with none of them focused.
    function focusPrimary(always) {
        const button = primaryButton === StartupFailureViewState.Button.repair ? repairButton
                     : primaryButton === StartupFailureViewState.Button.quit ? quitButton : retryButton;
        const anyFocused = [detailsToggle, repairButton, retryButton, quitButton, copyButton, uploadButton].some(
                b => b.focused);
        if (button.visible && button.enabled && (always || !anyFocused))
            button.requestFocus();
    }

    onPrimaryButtonChanged: Qt.callLater(root.focusPrimary, true)
    onIdleChanged: if (idle) Qt.callLater(root.focusPrimary, false)

    Flickable {
        id: scroll

        anchors.fill: parent
        contentWidth: width
        contentHeight: Math.max(height, column.implicitHeight + 48)
        clip: true
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: column

            objectName: "startup-bootstrap-failure"
            width: Math.min(560, scroll.width - 48)
            x: (scroll.width - width) / 2
            y: Math.max(24, (scroll.height - implicitHeight) / 2)
            spacing: 16

            Item {
                width: parent.width
                height: 48

                AppIcon {
                    objectName: "startupFailureErrorIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: !root.failure.restartRequired
                    icon: 0xE000
                    size: 48
                    color: FocusTheme.text
                }
                AppIcon {
                    objectName: "startupFailureRestartIcon"
                    anchors.horizontalCenter: parent.horizontalCenter
                    visible: root.failure.restartRequired
                    icon: 0xF053
                    size: 48
                    color: FocusTheme.text
                }
            }
            Text {
                objectName: "startupFailureTitle"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.failure.title
                color: FocusTheme.text
                font.pixelSize: 28
                font.weight: Font.DemiBold
                wrapMode: Text.Wrap
            }
            Text {
                objectName: root.failure.bodyKey.length > 0 ? root.failure.bodyKey : "startupFailureBody"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.failure.body
                color: FocusTheme.text
                font.pixelSize: 15
                wrapMode: Text.Wrap
            }
            Text {
                objectName: "startupFailureStep"
                width: parent.width
                horizontalAlignment: Text.AlignHCenter
                text: root.failure.stepLine
                color: FocusTheme.textMuted
                font.family: "monospace"
                font.pixelSize: 13
                wrapMode: Text.Wrap
            }
            FocusableButton {
                id: detailsToggle

                objectName: "startupFailureDetailsToggle"
                anchors.horizontalCenter: parent.horizontalCenter
                filled: false
                text: root.failure.showDetails ? root.failure.texts.hideDetails : root.failure.texts.showDetails
                onPressed: root.failure.toggleDetails()
            }
            Rectangle {
                objectName: "startup-failure-details"
                visible: root.failure.showDetails
                width: parent.width
                height: Math.min(240, detailsText.implicitHeight + 24)
                radius: 12
                color: FocusTheme.surface

                Flickable {
                    anchors.fill: parent
                    anchors.margins: 12
                    contentWidth: width
                    contentHeight: detailsText.implicitHeight
                    clip: true
                    boundsBehavior: Flickable.StopAtBounds

                    TextEdit {
                        id: detailsText

                        width: parent.width
                        readOnly: true
                        selectByMouse: true
                        text: root.failure.details
                        color: FocusTheme.text
                        font.family: "monospace"
                        font.pointSize: 12
                        wrapMode: TextEdit.WrapAnywhere
                    }
                }
            }
            Flow {
                id: buttons

                readonly property real rowWidth: {
                    let total = 0;
                    let shown = 0;
                    for (const button of [repairButton, retryButton, quitButton, copyButton, uploadButton]) {
                        if (button.visible) {
                            total += button.implicitWidth;
                            ++shown;
                        }
                    }
                    return total + Math.max(0, shown - 1) * spacing;
                }

                // One centred line while the window is wide enough, even past
                // the column's width; it wraps only when the window is narrow.
                anchors.horizontalCenter: parent.horizontalCenter
                width: Math.min(scroll.width - 48, rowWidth)
                spacing: 12

                RowButton {
                    id: repairButton

                    objectName: "startup-failure-repair"
                    visible: root.failure.repairShown
                    text: root.failure.texts.repairStorage
                    autofocus: root.failure.primaryButton === StartupFailureViewState.Button.repair
                    onPressed: root.failure.repair()
                }
                RowButton {
                    id: retryButton

                    objectName: "startup-bootstrap-retry"
                    visible: root.failure.retryShown
                    filled: root.failure.retryFilled
                    text: root.failure.texts.retry
                    autofocus: root.failure.primaryButton === StartupFailureViewState.Button.retry
                    onPressed: root.failure.retry()
                }
                RowButton {
                    id: quitButton

                    objectName: "startup-failure-quit"
                    visible: root.failure.quitShown
                    text: root.failure.texts.quit
                    autofocus: root.failure.primaryButton === StartupFailureViewState.Button.quit
                    onPressed: root.failure.quit()
                }
                RowButton {
                    id: copyButton

                    objectName: "startup-failure-copy"
                    filled: false
                    text: root.failure.texts.copyDetails
                    onPressed: root.failure.copyDetails(root)
                }
                RowButton {
                    id: uploadButton

                    objectName: "startup-failure-upload"
                    filled: false
                    text: root.failure.texts.uploadDetails
                    onPressed: root.failure.uploadDetails(root)
                }
            }
        }
    }
}
