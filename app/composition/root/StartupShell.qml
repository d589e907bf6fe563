import QtQuick
import Zorvan

// The start-up shell: a progress indicator until the gates have run, the
// failure view when a required one failed, and the root application once the
// start succeeded (the shell's own frame is then gone).
//
// The background is the window's own colour, not an item: the video player's
// picture is drawn in the scene under all items, so a player page with
// transparent chrome shows it, and every other page still has the opaque
// background under it. The root application sets its own once it is loaded.
Item {
    id: root

    required property StartupBootstrap bootstrap
    // The root application's file and what it is built with.
    required property url rootUrl

    Binding {
        target: root.Window.window
        when: root.Window.window !== null && rootLoader.status !== Loader.Ready
        property: "color"
        value: root.bootstrap.themeMode === StartupBootstrap.ThemeLook.light ? "#F7F7F8" : "#000000"
        restoreMode: Binding.RestoreNone
    }

    // The shell's own frame, gone once the root application is ready.
    Loader {
        anchors.fill: parent
        active: !root.bootstrap.ready
        sourceComponent: SnackBarMessenger {
            Navigator {
                id: navigator

                anchors.fill: parent
                Component.onCompleted: navigator.pushComponent(shellPage, {})
            }
        }
    }

    Component {
        id: shellPage

        Item {
            id: page

            Component.onCompleted: root.bootstrap.context = page

            LoadingIndicatorBox {
                objectName: "startup-bootstrap-progress"
                anchors.centerIn: parent
                size: 40
                visible: root.bootstrap.status === StartupBootstrap.Status.loading
            }

            Loader {
                anchors.fill: parent
                active: root.bootstrap.status === StartupBootstrap.Status.failed && root.bootstrap.failureView !== null
                sourceComponent: StartupFailureView {
                    failure: root.bootstrap.failureView
                }
            }
        }
    }

    Loader {
        id: rootLoader

        anchors.fill: parent
        focus: true
    }

    Connections {
        target: root.bootstrap

        function onReadyChanged() {
            if (root.bootstrap.ready)
                rootLoader.setSource(root.rootUrl, root.bootstrap.rootProperties);
        }
    }
}
