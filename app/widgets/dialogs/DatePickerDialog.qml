import QtQuick
import QtQuick.Controls
import Zorvan

// A calendar for one date: the chosen date, the shown month with its arrows,
// the weekday row and the days of the month (the Qt Quick Controls month
// grid). On the grid the arrows move the chosen day (a week up and down) and
// Select takes it; days outside the range are dimmed and cannot be chosen.
// The rules live in DatePickerDialogState.
DialogShell {
    id: root

    required property DatePickerDialogState dialog

    title: dialog.title
    maxPanelWidth: 400

    Column {
        width: parent.width
        spacing: 8

        Text {
            objectName: "DatePicker:Selected"
            text: root.dialog.selectedText
            color: FocusTheme.text
            font.pixelSize: 18
            font.weight: Font.DemiBold
        }

        Item {
            width: parent.width
            height: 44

            FocusableButton {
                objectName: "DatePicker:Previous"
                anchors.left: parent.left
                text: ""
                icon: 0xe5cb
                filled: false
                enabled: root.dialog.canShowPrevious
                onPressed: root.dialog.showMonthOffset(-1)
            }
            Text {
                objectName: "DatePicker:Month"
                anchors.centerIn: parent
                text: root.dialog.shownMonthTitle
                color: FocusTheme.text
                font.pixelSize: 15
                font.weight: Font.DemiBold
            }
            FocusableButton {
                objectName: "DatePicker:Next"
                anchors.right: parent.right
                text: ""
                icon: 0xe5cc
                filled: false
                enabled: root.dialog.canShowNext
                onPressed: root.dialog.showMonthOffset(1)
            }
        }

        DayOfWeekRow {
            width: parent.width
            locale: grid.locale
            delegate: Text {
                required property string shortName

                text: shortName
                horizontalAlignment: Text.AlignHCenter
                color: FocusTheme.textMuted
                font.pixelSize: 12
            }
        }

        FocusableWrapper {
            id: gridWrapper

            objectName: "DatePicker:Grid"
            width: parent.width
            height: grid.implicitHeight
            autofocus: true
            disableScale: true
            borderRadius: 12
            semanticLabel: root.dialog.selectedText
            onSelect: root.close(root.dialog.selectedIso)
            onNavigateLeft: root.dialog.moveSelection(-1)
            onNavigateRight: root.dialog.moveSelection(1)
            onNavigateUp: root.dialog.moveSelection(-7)
            onNavigateDown: root.dialog.moveSelection(7)

            MonthGrid {
                id: grid

                width: parent.width
                month: root.dialog.shownMonth
                year: root.dialog.shownYear
                delegate: Rectangle {
                    required property var model

                    readonly property bool chosen: model.year === root.dialog.selectedDate.getFullYear()
                                                   && model.month === root.dialog.selectedDate.getMonth()
                                                   && model.day === root.dialog.selectedDate.getDate()
                    readonly property bool selectable: model.month === grid.month
                                                       && root.dialog.isSelectable(model.date)

                    implicitWidth: 40
                    implicitHeight: 36
                    radius: height / 2
                    color: chosen ? FocusTheme.primary : "transparent"
                    opacity: selectable ? 1 : 0.3

                    Text {
                        anchors.centerIn: parent
                        text: parent.model.day
                        color: parent.chosen ? FocusTheme.background : FocusTheme.text
                        font.pixelSize: 14
                    }
                }
                onClicked: date => root.dialog.select(date)
            }
        }
    }

    actions: [
        DialogActionButton {
            objectName: "DatePicker:Cancel"
            text: root.dialog.cancelText
            filled: false
            onPressed: root.close()
        },
        DialogActionButton {
            objectName: "DatePicker:Ok"
            text: root.dialog.confirmText
            filled: false
            onPressed: root.close(root.dialog.selectedIso)
        }
    ]
}
