import QtQuick
import Zorvan

// The management sheet as the TV layout shows it: a dialog whose body is the
// sheet's page (its title bar with the close button, then the list). Back
// goes to the list, which cancels a move or closes the dialog.
DialogShell {
    id: root

    // Set by showLibraryManagementSheet when the dialog is made.
    property LibraryManagementSheetState sheet: null

    objectName: "libraryManagementDialog"
    barrierDismissible: false
    maxPanelWidth: 560

    LibraryManagementSheet {
        width: parent.width
        height: implicitHeight
        sheet: root.sheet
    }
}
