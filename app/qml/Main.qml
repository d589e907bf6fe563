import QtQuick

Rectangle {
    color: "#101014"
}
