import QtQuick
import Zorvan

// The time of day on one line, changing exactly at each minute boundary.
Text {
    id: root

    property alias use24Hour: clock.use24Hour

    text: clock.text
    color: FocusTheme.text
    font.family: FocusTheme.fontFamily
    wrapMode: Text.NoWrap
    maximumLineCount: 1

    SystemClockState {
        id: clock

        texts: Texts.current
    }
}
