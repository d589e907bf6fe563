#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class FocusableWrapperState;

// The card focus scope of an element: the nearest FocusableWrapper above it
// that lets a card inside draw its focus border (`delegateFocusBorder`); its
// focused flag is the wrapper's `showFocus`. Null outside every such wrapper.
namespace CardFocusScope {
FocusableWrapperState *maybeOf(const QQuickItem *item);
}

// The state of CardFocusBorder.qml: whether it sits in a card focus scope and
// that scope's focused flag, followed as the scope or the tree changes.
class CardFocusBorderState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool inScope READ inScope NOTIFY scopeChanged)
    Q_PROPERTY(bool focused READ isFocused NOTIFY focusedChanged)

public:
    explicit CardFocusBorderState(QQuickItem *parent = nullptr);

    bool inScope() const { return !m_scope.isNull(); }
    bool isFocused() const;

Q_SIGNALS:
    void scopeChanged();
    void focusedChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void findScope();

    QPointer<FocusableWrapperState> m_scope;
    QMetaObject::Connection m_focusConnection;
    QMetaObject::Connection m_optionsConnection;
};

} // namespace zorvan
