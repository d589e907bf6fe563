import QtQuick
import Zorvan

// The sort page of the library options sheet: the sort sheet with a back
// arrow that returns to the options list.
SortBottomSheet {
    onBack: if (sheet) sheet.back()
}
