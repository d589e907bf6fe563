#pragma once

#include "app/focus/key_actions.h"

#include <QColor>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QPropertyAnimation;

namespace zorvan {

class FocusManager;
class FocusNode;

// The scroll change that brings a focused element of top `top` and height
// `height` into a viewport of height `viewport`, or none when it is close
// enough already. By default the element is centred unless it lies within half
// its height of the centre; `onlyNearEdges` leaves it alone while it stays in
// the middle band (20 % to 80 %, margins of 8 included). An element too tall to
// centre keeps its top 16 pixels below the viewport's top.
std::optional<qreal> focusScrollChange(qreal top, qreal height, qreal viewport, bool onlyNearEdges);

// The state and key rules of a focusable element (FocusableWrapper.qml draws
// the chrome over it). Its focus node is attached to itself. Key events that
// reach the node go, in this order, to: the Select key-up suppressor, the
// element's own handler, Back, Select (once on key-down, or on key-up with a
// long press), the context-menu key, the arrows; an arrow without its handler
// is left to the default traversal. A handler counts as given when QML
// connected to its signal (`onNavigateRight: ...`).
class FocusableWrapperState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool focused READ isFocused NOTIFY focusedChanged)
    Q_PROPERTY(bool keyboardMode READ isKeyboardMode NOTIFY keyboardModeChanged)
    // The window's form factor is a TV's (its focus manager's answer).
    Q_PROPERTY(bool tvMode READ isTvMode NOTIFY tvModeChanged)
    // Focused and in keyboard mode: the chrome shows.
    Q_PROPERTY(bool showFocus READ showFocus NOTIFY showFocusChanged)
    // Select or long press is given: the pointer shows the click cursor. Read
    // again once the component is complete, when QML's handlers are connected.
    Q_PROPERTY(bool clickable READ isClickable NOTIFY clickableChanged)
    Q_PROPERTY(bool canRequestFocus READ canRequestFocus WRITE setCanRequestFocus NOTIFY canRequestFocusChanged)
    Q_PROPERTY(bool autofocus MEMBER m_autofocus NOTIFY autofocusChanged)
    Q_PROPERTY(bool selectLongPress MEMBER m_selectLongPress NOTIFY selectLongPressChanged)
    Q_PROPERTY(bool autoScroll MEMBER m_autoScroll NOTIFY autoScrollChanged)
    Q_PROPERTY(bool scrollOnlyNearEdges MEMBER m_scrollOnlyNearEdges NOTIFY scrollOnlyNearEdgesChanged)
    Q_PROPERTY(qreal borderRadius MEMBER m_borderRadius NOTIFY borderRadiusChanged)
    Q_PROPERTY(QColor focusColor MEMBER m_focusColor NOTIFY focusColorChanged)
    Q_PROPERTY(bool useBackgroundFocus MEMBER m_useBackgroundFocus NOTIFY useBackgroundFocusChanged)
    Q_PROPERTY(bool delegateFocusBorder MEMBER m_delegateFocusBorder NOTIFY delegateFocusBorderChanged)
    Q_PROPERTY(bool useFocusGlow MEMBER m_useFocusGlow NOTIFY useFocusGlowChanged)
    Q_PROPERTY(bool disableScale MEMBER m_disableScale NOTIFY disableScaleChanged)
    Q_PROPERTY(qreal focusScale MEMBER m_focusScale NOTIFY focusScaleChanged)
    Q_PROPERTY(QString semanticLabel MEMBER m_semanticLabel NOTIFY semanticLabelChanged)
    Q_PROPERTY(QString semanticValue MEMBER m_semanticValue NOTIFY semanticValueChanged)

public:
    explicit FocusableWrapperState(QQuickItem *parent = nullptr);
    ~FocusableWrapperState() override;

    FocusNode &node() const { return *ensureNode(); }
    bool isFocused() const { return m_focused; }
    bool isKeyboardMode() const { return m_keyboardMode; }
    bool isTvMode() const { return m_tvMode; }
    bool showFocus() const { return m_focused && m_keyboardMode; }
    bool isClickable() const;
    bool canRequestFocus() const;
    void setCanRequestFocus(bool value);
    // A handler of the element's own, asked before every built-in rule.
    void setKeyEventHandler(KeyHandler handler) { m_keyEventHandler = std::move(handler); }

    // The key rules above, answered for one event.
    KeyResult handleKey(const AppKeyEvent &event);
    Q_INVOKABLE bool requestFocus();

Q_SIGNALS:
    void focusedChanged();
    void keyboardModeChanged();
    void tvModeChanged();
    void showFocusChanged();
    void canRequestFocusChanged();
    void clickableChanged();
    void autofocusChanged();
    void selectLongPressChanged();
    void autoScrollChanged();
    void scrollOnlyNearEdgesChanged();
    void borderRadiusChanged();
    void focusColorChanged();
    void useBackgroundFocusChanged();
    void delegateFocusBorderChanged();
    void useFocusGlowChanged();
    void disableScaleChanged();
    void focusScaleChanged();
    void semanticLabelChanged();
    void semanticValueChanged();
    void select();
    void longPress();
    void back();
    void navigateUp();
    void navigateDown();
    void navigateLeft();
    void navigateRight();
    void focusChange(bool focused);

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    template <typename Signal>
    bool isGiven(Signal signal) const;
    void bindNode(FocusNode *node);
    FocusNode *ensureNode() const;
    void handleFocusChange(bool focused);
    void windowChanged();
    void scrollIntoView();
    void autofocusOnce();
    void labelNode();

    FocusNode *m_node = nullptr;
    QPointer<FocusManager> m_manager;
    QMetaObject::Connection m_modeConnection;
    DpadSelectLongPressController m_longPress;
    KeyHandler m_keyEventHandler;
    QPointer<QPropertyAnimation> m_scrollAnimation;
    bool m_focused = false;
    bool m_keyboardMode = false;
    bool m_tvMode = false;
    bool m_autofocus = false;
    bool m_autofocusAsked = false;
    bool m_selectLongPress = false;
    bool m_autoScroll = false;
    bool m_scrollOnlyNearEdges = false;
    qreal m_borderRadius = 8;
    QColor m_focusColor = Qt::transparent;
    bool m_useBackgroundFocus = false;
    bool m_delegateFocusBorder = false;
    bool m_useFocusGlow = false;
    bool m_disableScale = false;
    qreal m_focusScale = 1.02;
    QString m_semanticLabel;
    QString m_semanticValue;
};

// Focuses an item that is a focusable wrapper or carries a focus node; false
// for any other item.
bool requestFocusOnItem(QQuickItem *item);

} // namespace zorvan
