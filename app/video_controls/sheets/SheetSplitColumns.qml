import QtQuick

// Two columns of equal width side by side, aligned to the top, with a 1-px
// line between them over the full height.
Item {
    id: root

    property Item left
    property Item right

    implicitHeight: Math.max(left ? left.implicitHeight : 0, right ? right.implicitHeight : 0)
    onLeftChanged: if (left) {
        left.parent = root;
        left.x = 0;
        left.y = 0;
        left.width = Qt.binding(() => (root.width - 1) / 2);
    }
    onRightChanged: if (right) {
        right.parent = root;
        right.x = Qt.binding(() => (root.width + 1) / 2);
        right.y = 0;
        right.width = Qt.binding(() => (root.width - 1) / 2);
    }

    Rectangle {
        x: (root.width - 1) / 2
        width: 1
        height: root.height
        color: FocusTheme.outline
    }
}
