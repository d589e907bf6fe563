import QtQuick
import Zorvan

// The filters page of the library options sheet: the filters sheet with a
// back arrow (from a filter's values to the filters, then to the options).
FiltersBottomSheet {
    onBack: if (sheet) sheet.back()
}
