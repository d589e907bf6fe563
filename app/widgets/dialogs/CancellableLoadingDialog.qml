import QtQuick
import QtQuick.Controls.Basic
import Zorvan

// A title, a spinner and a Cancel button over work that can be aborted:
// Cancel, Back and a tap outside cancel the work and close the dialog.
DialogShell {
    id: root

    property CancellableLoadingDialogState loading: null

    maxPanelWidth: 320

    Item {
        width: parent.width
        implicitHeight: 56
        height: 56

        BusyIndicator {
            anchors.centerIn: parent
            width: 48
            height: 48
            running: true
        }
    }

    actions: [
        DialogActionButton {
            objectName: "loadingCancelButton"
            text: root.loading ? root.loading.cancelText : ""
            isPrimary: false
            onPressed: root.loading.cancelAndDismiss()
        }
    ]
}
