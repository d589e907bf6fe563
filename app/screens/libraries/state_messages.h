#pragma once

#include "app/focus/focusable_wrapper.h"

#include <QColor>
#include <QJSValue>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The centred icon, title, message and optional action button of a loading,
// empty or error state (StateMessageWidget.qml draws it; EmptyStateWidget,
// ErrorStateWidget and the two fill-the-rest variants are made from it). The
// button shows only when both its action and its label are given. Its key
// rules: Select runs the action; Up, Left and Back run their callbacks when
// given and are otherwise left to the default traversal. Callbacks are QML
// functions. UI thread only.
class StateMessageState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title MEMBER m_title NOTIFY titleChanged)
    Q_PROPERTY(QString message MEMBER m_message NOTIFY messageChanged)
    Q_PROPERTY(int icon MEMBER m_icon NOTIFY iconChanged)
    Q_PROPERTY(qreal iconSize MEMBER m_iconSize NOTIFY iconSizeChanged)
    // Invalid (the default): the theme's colour for the line.
    Q_PROPERTY(QColor iconColor MEMBER m_iconColor NOTIFY iconColorChanged)
    Q_PROPERTY(QColor titleColor MEMBER m_titleColor NOTIFY titleColorChanged)
    Q_PROPERTY(QJSValue actionCallback READ actionCallback WRITE setActionCallback NOTIFY actionCallbackChanged)
    Q_PROPERTY(QString actionLabel MEMBER m_actionLabel NOTIFY actionLabelChanged)
    // 0: the default glyph of the variant (`defaultActionIcon`).
    Q_PROPERTY(int actionIcon MEMBER m_actionIcon NOTIFY actionIconChanged)
    Q_PROPERTY(int defaultActionIcon MEMBER m_defaultActionIcon NOTIFY defaultActionIconChanged)
    Q_PROPERTY(QJSValue navigateUpCallback READ navigateUpCallback WRITE setNavigateUpCallback NOTIFY
                       navigateUpCallbackChanged)
    Q_PROPERTY(QJSValue navigateLeftCallback READ navigateLeftCallback WRITE setNavigateLeftCallback NOTIFY
                       navigateLeftCallbackChanged)
    Q_PROPERTY(QJSValue backCallback READ backCallback WRITE setBackCallback NOTIFY backCallbackChanged)
    Q_PROPERTY(bool autofocus MEMBER m_autofocus NOTIFY autofocusChanged)
    Q_PROPERTY(bool useBackgroundFocus MEMBER m_useBackgroundFocus NOTIFY useBackgroundFocusChanged)
    Q_PROPERTY(bool showsAction READ showsAction NOTIFY showsActionChanged)
    Q_PROPERTY(int effectiveActionIcon READ effectiveActionIcon NOTIFY effectiveActionIconChanged)
    // The view's button; its keys go through the rules above.
    Q_PROPERTY(zorvan::FocusableWrapperState *actionButton READ actionButton WRITE setActionButton NOTIFY
                       actionButtonChanged)

public:
    static constexpr int refreshIcon = 0xE5D5;
    static constexpr int addIcon = 0xE145;
    static constexpr int errorIcon = 0xE000;

    // The inputs' signals also tell showsActionChanged and effectiveActionIconChanged.
    explicit StateMessageState(QQuickItem *parent = nullptr);

    QJSValue actionCallback() const { return m_action; }
    void setActionCallback(const QJSValue &callback);
    QJSValue navigateUpCallback() const { return m_navigateUp; }
    void setNavigateUpCallback(const QJSValue &callback)
    {
        if (m_navigateUp.strictlyEquals(callback))
            return;
        m_navigateUp = callback;
        Q_EMIT navigateUpCallbackChanged();
    }
    QJSValue navigateLeftCallback() const { return m_navigateLeft; }
    void setNavigateLeftCallback(const QJSValue &callback)
    {
        if (m_navigateLeft.strictlyEquals(callback))
            return;
        m_navigateLeft = callback;
        Q_EMIT navigateLeftCallbackChanged();
    }
    QJSValue backCallback() const { return m_back; }
    void setBackCallback(const QJSValue &callback)
    {
        if (m_back.strictlyEquals(callback))
            return;
        m_back = callback;
        Q_EMIT backCallbackChanged();
    }
    bool showsAction() const { return m_action.isCallable() && !m_actionLabel.isEmpty(); }
    int effectiveActionIcon() const { return m_actionIcon > 0 ? m_actionIcon : m_defaultActionIcon; }
    FocusableWrapperState *actionButton() const { return m_button; }
    void setActionButton(FocusableWrapperState *button);

    // Runs the action when the button is shown.
    Q_INVOKABLE void runAction();
    // Focuses the action button; false without one.
    Q_INVOKABLE bool focusAction();

Q_SIGNALS:
    void titleChanged();
    void messageChanged();
    void iconChanged();
    void iconSizeChanged();
    void iconColorChanged();
    void titleColorChanged();
    void actionCallbackChanged();
    void actionLabelChanged();
    void actionIconChanged();
    void defaultActionIconChanged();
    void navigateUpCallbackChanged();
    void navigateLeftCallbackChanged();
    void backCallbackChanged();
    void autofocusChanged();
    void useBackgroundFocusChanged();
    void showsActionChanged();
    void effectiveActionIconChanged();
    void actionButtonChanged();

private:
    static bool call(QJSValue callback);

    QString m_title;
    QString m_message;
    int m_icon = 0;
    qreal m_iconSize = 64;
    QColor m_iconColor;
    QColor m_titleColor;
    QJSValue m_action;
    QString m_actionLabel;
    int m_actionIcon = 0;
    int m_defaultActionIcon = refreshIcon;
    QJSValue m_navigateUp;
    QJSValue m_navigateLeft;
    QJSValue m_back;
    bool m_autofocus = false;
    bool m_useBackgroundFocus = false;
    QPointer<FocusableWrapperState> m_button;
};

} // namespace zorvan
