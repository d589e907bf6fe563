#pragma once

#include "app/keys/key_event.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

class QQuickItem;

namespace zorvan {

class FocusManager;

// A node of the focus tree, attached to an Item (`FocusNode.route: true` in
// QML, `FocusNode::of(item, true)` in C++; never in an Item's constructor: the
// QML engine gives the objects it creates their QML data after construction,
// and a node attached before would be lost). Its parent is the node of the
// nearest ancestor Item that has one. The window's FocusManager keeps one
// primary focus node; key events go to it first and then to its ancestors.
// Giving a node the primary focus gives its Item Qt's active focus.
class FocusNode : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("FocusNode is attached to an Item: FocusNode.route, FocusNode.canRequestFocus, ...")
    QML_ATTACHED(FocusNode)
    // Whether this node can take the focus (a scope or route never does itself).
    Q_PROPERTY(bool canRequestFocus READ canRequestFocus WRITE setCanRequestFocus NOTIFY canRequestFocusChanged)
    // A group of nodes: never a focus target itself.
    Q_PROPERTY(bool scope READ isScope WRITE setScope NOTIFY scopeChanged)
    // A route: the default traversal never leaves it.
    Q_PROPERTY(bool route READ isRoute WRITE setRoute NOTIFY routeChanged)
    // Arrow traversal wraps around inside this route (dialogs).
    Q_PROPERTY(bool loops READ loops WRITE setLoops NOTIFY loopsChanged)
    // Off for covered routes and hidden tabs; inherited by every node below.
    Q_PROPERTY(bool active READ isSelfActive WRITE setActive NOTIFY activeChanged)
    Q_PROPERTY(bool hasFocus READ hasFocus NOTIFY hasFocusChanged)
    Q_PROPERTY(bool hasPrimaryFocus READ hasPrimaryFocus NOTIFY hasPrimaryFocusChanged)
    Q_PROPERTY(QString debugLabel READ debugLabel WRITE setDebugLabel NOTIFY debugLabelChanged)
    // A target the default traversal never lands on (the player's surface,
    // which takes the focus only when asked); the nodes below it still take part.
    Q_PROPERTY(bool skipTraversal READ skipTraversal WRITE setSkipTraversal NOTIFY skipTraversalChanged)
    // A group floating beside the routes of its own route (the mini player
    // over the pages): an arrow or Tab that finds nothing more inside the
    // focused route, unless that route loops, goes on to the targets below it.
    Q_PROPERTY(bool adjoining READ isAdjoining WRITE setAdjoining NOTIFY adjoiningChanged)

public:
    using Handler = std::function<KeyResult(const AppKeyEvent &)>;

    explicit FocusNode(QQuickItem *item);
    ~FocusNode() override;

    static FocusNode *qmlAttachedProperties(QObject *object);
    // The node attached to `item`; made when `create` is set, else null without one.
    static FocusNode *of(QQuickItem *item, bool create = false);
    // The node of `item` or of its nearest ancestor that has one.
    static FocusNode *nearest(QQuickItem *item);
    // A focus anchor: an Item with a node labelled `label`, owned by the C++
    // object that keeps it, which a QML row or cell places inside itself.
    // Its ownership is C++'s: an Item handed to QML from an invokable would
    // otherwise be the engine's to collect once no script holds it, even
    // while it sits in a row, and its keeper would hold a deleted Item.
    static std::unique_ptr<QQuickItem> makeAnchor(const QString &label = {});

    QQuickItem *item() const { return m_item; }
    FocusNode *parentNode() const;
    // The nearest route at or above this node; null outside every route.
    FocusNode *enclosingRoute() const;
    FocusManager *manager() const;

    bool canRequestFocus() const { return m_canRequestFocus; }
    void setCanRequestFocus(bool value);
    bool isScope() const { return m_scope; }
    void setScope(bool value);
    bool isRoute() const { return m_route; }
    void setRoute(bool value);
    bool loops() const { return m_loops; }
    void setLoops(bool value);
    bool isSelfActive() const { return m_active; }
    void setActive(bool value);
    // Active itself and every ancestor.
    bool isActive() const;
    // A node traversal and requestFocus may land on.
    bool isFocusTarget() const { return m_canRequestFocus && !m_scope && !m_route; }
    bool hasFocus() const { return m_hasFocus; }
    bool hasPrimaryFocus() const { return m_hasPrimaryFocus; }
    QString debugLabel() const { return m_debugLabel; }
    void setDebugLabel(const QString &label);
    bool skipTraversal() const { return m_skipTraversal; }
    void setSkipTraversal(bool value);
    bool isAdjoining() const { return m_adjoining; }
    void setAdjoining(bool value);
    // The nearest adjoining node at or above this one; null when none.
    FocusNode *enclosingAdjoining() const;

    // Moves the primary focus here (or, for a scope or route, to its first
    // focus target). False when the node cannot take it or has no window.
    Q_INVOKABLE bool requestFocus();

    // The node's own key handler, asked before its ancestors'.
    void setKeyHandler(Handler handler) { m_handler = std::move(handler); }
    const Handler &keyHandler() const { return m_handler; }
    KeyResult handleKey(const AppKeyEvent &event) const;
    // Arrow keys this node takes as shortcuts of its own (the player's
    // surface): they do not count as focus navigation.
    void setDirectionalKeys(std::function<bool(int)> owns) { m_directionalKeys = std::move(owns); }
    bool ownsDirectionalKey(int key) const { return m_directionalKeys && m_directionalKeys(key); }

Q_SIGNALS:
    void canRequestFocusChanged();
    void scopeChanged();
    void routeChanged();
    void loopsChanged();
    void activeChanged();
    void hasFocusChanged(bool hasFocus);
    void hasPrimaryFocusChanged();
    void debugLabelChanged();
    void skipTraversalChanged();
    void adjoiningChanged();

private:
    friend class FocusManager;
    void setFocusState(bool hasFocus, bool primary);

    QQuickItem *m_item;
    Handler m_handler;
    std::function<bool(int)> m_directionalKeys;
    QString m_debugLabel;
    bool m_canRequestFocus = true;
    bool m_scope = false;
    bool m_route = false;
    bool m_loops = false;
    bool m_active = true;
    bool m_skipTraversal = false;
    bool m_adjoining = false;
    bool m_hasFocus = false;
    bool m_hasPrimaryFocus = false;
};

// Whether `node` is `ancestor` or lies under it; false without a node.
inline bool isInside(const FocusNode *node, const FocusNode *ancestor)
{
    for (const FocusNode *n = node; n; n = n->parentNode()) {
        if (n == ancestor)
            return true;
    }
    return false;
}

// Whether `node` takes `key` as a directional shortcut of its own; false without a node.
inline bool ownsDirectionalKeys(const FocusNode *node, int key)
{
    return node && node->ownsDirectionalKey(key);
}

// Whether a key-down asks for D-pad focus navigation (the signal that switches
// to keyboard mode). `focused` is the node tested for directional shortcuts of
// its own; `tvMode` is the form factor's TV answer.
bool eventRequestsFocusNavigation(const AppKeyEvent &event, const FocusNode *focused, bool tvMode);

} // namespace zorvan
