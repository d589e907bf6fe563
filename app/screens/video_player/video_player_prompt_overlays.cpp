/*
 * Folds two inputs, pointer hover and the focus of a set of nodes, into one hold on the chrome
 * controller. The hover setter and the focus signals each update their own flag and then go
 * through syncHold(), which holds while either flag is true and releases when both are false.
 * Connections to the nodes are kept in a list, because they must be cut before the node list is
 * replaced. The controller and the nodes are weak pointers, so each is tested before use.
 */
#include "app/screens/video_player/video_player_prompt_overlays.h"

#include "app/focus/focus_node.h"
#include "app/video_controls/player_chrome_controller.h"

namespace zorvan {

VideoPlayerPromptInteractionHold::VideoPlayerPromptInteractionHold(QObject *parent) : QObject(parent) {}

VideoPlayerPromptInteractionHold::~VideoPlayerPromptInteractionHold()
{
    removeFocusListeners();
    if (m_chrome)
        m_chrome->release(PlayerChromeHold::promptInteraction, {.notify = false, .restartAutoHide = false});
}

void VideoPlayerPromptInteractionHold::setChromeController(PlayerChromeController *controller)
{
    if (controller == m_chrome)
        return;
    // The old controller is released while it is still reachable; once the pointer moves on,
    // nothing here could take its hold out again.
    if (m_chrome)
        m_chrome->release(PlayerChromeHold::promptInteraction);
    m_chrome = controller;
    syncHold();
    Q_EMIT chromeControllerChanged();
}

QList<QObject *> VideoPlayerPromptInteractionHold::focusNodes() const
{
    QList<QObject *> nodes;
    for (const QPointer<FocusNode> &node : m_nodes)
        nodes.append(node.data());
    return nodes;
}

void VideoPlayerPromptInteractionHold::setFocusNodes(const QList<QObject *> &nodes)
{
    // An object that is not a FocusNode becomes a null entry. It keeps its place in the list, and
    // the loops over the nodes skip it.
    QList<QPointer<FocusNode>> next;
    for (QObject *object : nodes)
        next.append(QPointer<FocusNode>(qobject_cast<FocusNode *>(object)));
    if (next == m_nodes)
        return;
    removeFocusListeners();
    m_nodes = next;
    addFocusListeners();
    // A new node may already have the focus, and no change signal would tell of that, so the flag
    // is worked out again here.
    syncFocusState();
    Q_EMIT focusNodesChanged();
}

QVariantList VideoPlayerPromptInteractionHold::focusNodeList() const
{
    QVariantList list;
    for (QObject *node : focusNodes())
        list.append(QVariant::fromValue(node));
    return list;
}

void VideoPlayerPromptInteractionHold::setFocusNodeList(const QVariantList &nodes)
{
    QList<QObject *> objects;
    for (const QVariant &node : nodes)
        objects.append(node.value<QObject *>());
    setFocusNodes(objects);
}

void VideoPlayerPromptInteractionHold::setHovered(bool hovered)
{
    // Activity is recorded before the equality test, so a repeated hover report still counts
    // although the hold stays as it is.
    if (hovered && m_chrome)
        m_chrome->recordPointerActivity();
    if (hovered == m_hovered)
        return;
    m_hovered = hovered;
    syncHold();
    Q_EMIT heldChanged();
}

void VideoPlayerPromptInteractionHold::pointerMoved()
{
    if (m_chrome)
        m_chrome->recordPointerActivity();
}

void VideoPlayerPromptInteractionHold::syncFocusState()
{
    bool focused = false;
    for (const QPointer<FocusNode> &node : m_nodes)
        focused = focused || (node && node->hasFocus());
    if (focused == m_focused)
        return;
    m_focused = focused;
    syncHold();
    Q_EMIT heldChanged();
}

void VideoPlayerPromptInteractionHold::syncHold()
{
    if (!m_chrome)
        return;
    if (m_hovered || m_focused)
        m_chrome->hold(PlayerChromeHold::promptInteraction);
    else
        m_chrome->release(PlayerChromeHold::promptInteraction);
}

void VideoPlayerPromptInteractionHold::addFocusListeners()
{
    for (const QPointer<FocusNode> &node : m_nodes)
        if (node)
            m_connections.append(connect(node, &FocusNode::hasFocusChanged, this, [this] { syncFocusState(); }));
}

void VideoPlayerPromptInteractionHold::removeFocusListeners()
{
    for (const QMetaObject::Connection &connection : m_connections)
        disconnect(connection);
    m_connections.clear();
}

} // namespace zorvan
