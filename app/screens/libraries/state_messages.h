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
    Q_PROPERTY(QString title MEMBER m_title NOTIFY changed)
    Q_PROPERTY(QString message MEMBER m_message NOTIFY changed)
    Q_PROPERTY(int icon MEMBER m_icon NOTIFY changed)
    Q_PROPERTY(qreal iconSize MEMBER m_iconSize NOTIFY changed)
    // Invalid (the default): the theme's colour for the line.
    Q_PROPERTY(QColor iconColor MEMBER m_iconColor NOTIFY changed)
    Q_PROPERTY(QColor titleColor MEMBER m_titleColor NOTIFY changed)
    Q_PROPERTY(QJSValue actionCallback READ actionCallback WRITE setActionCallback NOTIFY changed)
    Q_PROPERTY(QString actionLabel MEMBER m_actionLabel NOTIFY changed)
    // 0: the default glyph of the variant (`defaultActionIcon`).
    Q_PROPERTY(int actionIcon MEMBER m_actionIcon NOTIFY changed)
    Q_PROPERTY(int defaultActionIcon MEMBER m_defaultActionIcon NOTIFY changed)
    Q_PROPERTY(QJSValue navigateUpCallback READ navigateUpCallback WRITE setNavigateUpCallback NOTIFY changed)
    Q_PROPERTY(QJSValue navigateLeftCallback READ navigateLeftCallback WRITE setNavigateLeftCallback NOTIFY changed)
    Q_PROPERTY(QJSValue backCallback READ backCallback WRITE setBackCallback NOTIFY changed)
    Q_PROPERTY(bool autofocus MEMBER m_autofocus NOTIFY changed)
    Q_PROPERTY(bool useBackgroundFocus MEMBER m_useBackgroundFocus NOTIFY changed)
    Q_PROPERTY(bool showsAction READ showsAction NOTIFY changed)
    Q_PROPERTY(int effectiveActionIcon READ effectiveActionIcon NOTIFY changed)
    // The view's button; its keys go through the rules above.
    Q_PROPERTY(zorvan::FocusableWrapperState *actionButton READ actionButton WRITE setActionButton NOTIFY
                       actionButtonChanged)

public:
    static constexpr int refreshIcon = 0xE5D5;
    static constexpr int addIcon = 0xE145;
    static constexpr int errorIcon = 0xE000;

    explicit StateMessageState(QQuickItem *parent = nullptr);

    QJSValue actionCallback() const { return m_action; }
    void setActionCallback(const QJSValue &callback);
    QJSValue navigateUpCallback() const { return m_navigateUp; }
    void setNavigateUpCallback(const QJSValue &callback)
    {
        m_navigateUp = callback;
        Q_EMIT changed();
    }
    QJSValue navigateLeftCallback() const { return m_navigateLeft; }
    void setNavigateLeftCallback(const QJSValue &callback)
    {
        m_navigateLeft = callback;
        Q_EMIT changed();
    }
    QJSValue backCallback() const { return m_back; }
    void setBackCallback(const QJSValue &callback)
    {
        m_back = callback;
        Q_EMIT changed();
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
    void changed();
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
