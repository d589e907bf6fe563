#pragma once

#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// Marks the nearest focus node at or above its parent Item (the node of the
// FocusableWrapper whose content it is) as one that takes some arrow keys as
// shortcuts of its own (a seek bar's Left and Right). Such an arrow is no
// focus-navigation request: it does not switch to keyboard mode and the
// default traversal leaves it alone, so it stays with the node's own handlers.
//     FocusableWrapper { DirectionalShortcutFocusNode { keys: [Qt.Key_Left, Qt.Key_Right] } }
// C++ sets the same through `FocusNode::setDirectionalKeys`.
class DirectionalShortcutFocusNode : public QObject, public QQmlParserStatus
{
    Q_OBJECT
    QML_ELEMENT
    Q_INTERFACES(QQmlParserStatus)
    // The arrow keys claimed (Qt.Key_Left, Qt.Key_Right, Qt.Key_Up, Qt.Key_Down).
    Q_PROPERTY(QList<int> keys READ keys WRITE setKeys NOTIFY keysChanged)

public:
    explicit DirectionalShortcutFocusNode(QObject *parent = nullptr);

    QList<int> keys() const { return m_keys; }
    void setKeys(const QList<int> &keys);

    void classBegin() override {}
    void componentComplete() override;

Q_SIGNALS:
    void keysChanged();

private:
    void install();

    QList<int> m_keys;
    bool m_complete = false;
};

} // namespace zorvan
