import QtQuick
import Zorvan

// The grouping page of the library options sheet: the grouping sheet with a
// back arrow that returns to the options list.
GroupingBottomSheet {
    onBack: if (sheet) sheet.back()
}
