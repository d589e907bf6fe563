import QtQuick
import Zorvan

// Shown while a device-code sign-in waits for the user: the code to type,
// the verification page as a QR code and behind the open button (with the
// code filled in when the service gave such a page), the plain page as the
// address to type. `serviceName` is the display name ("Trakt", "Simkl",
// "MDBList"); Cancel runs `cancelled` first, then closes the dialog.
PendingAuthDialog {
    id: root

    objectName: "DeviceCodeDialog"

    property string userCode
    property string verificationUrl
    // Empty when the service gave no page with the code filled in.
    property string verificationUrlComplete
    property string serviceName

    title: Texts.current.services.deviceCode.title({
        service: root.serviceName
    })
    instructions: Texts.current.services.deviceCode.instructions
    url: codeState.pageUrl
    displayUrl: codeState.shownUrl
    openLabel: Texts.current.services.deviceCode.openToActivate({
        service: root.serviceName
    })

    DeviceCodeDialogState {
        id: codeState

        userCode: root.userCode
        verificationUrl: root.verificationUrl
        verificationUrlComplete: root.verificationUrlComplete
    }

    extraContent: [
        CopyTapRegion {
            id: codeRegion

            objectName: "DeviceCode:Code"
            width: parent ? parent.width : implicitWidth
            height: codeText.implicitHeight + 8
            label: Texts.current.services.deviceCode.copyCode
            value: root.userCode
            onTap: codeState.copyCode(root, Texts.current.services.deviceCode.codeCopied)

            Text {
                id: codeText

                objectName: "DeviceCode:UserCode"
                y: 4
                width: codeRegion.width
                height: implicitHeight
                text: root.userCode
                color: FocusTheme.text
                horizontalAlignment: Text.AlignHCenter
                maximumLineCount: 1
                fontSizeMode: Text.HorizontalFit
                minimumPixelSize: 16
                font.pixelSize: 57
                font.weight: Font.DemiBold
                font.letterSpacing: 4
            }
        },
        Item {
            width: 1
            height: 16
        }
    ]
}
