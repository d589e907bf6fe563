import QtQuick

// The slot for a warning about restricted background downloads. Downloads
// here run in the application itself, so there is nothing to warn about: it
// takes no space whether or not downloads are active.
Item {
    // Any download of the profile downloading or queued.
    property bool hasActiveDownloads: false

    implicitWidth: 0
    implicitHeight: 0
    visible: false
}
