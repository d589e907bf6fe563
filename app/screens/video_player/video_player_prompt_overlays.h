#pragma once

#include <QList>
#include <QMarginsF>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include "app/video_controls/player_chrome_controller.h"

namespace zorvan {

class FocusNode;
class PlayerChromeController;

// Keeps the player chrome from auto-hiding while the user is at a prompt
// card: hovered or any of the prompt's focus nodes focused holds the chrome
// (`PlayerChromeHold::promptInteraction`). Going away takes the hold out
// silently, without restarting the auto-hide. UI thread only.
class VideoPlayerPromptInteractionHold : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(zorvan::PlayerChromeController *chromeController READ chromeController WRITE setChromeController NOTIFY
                       chromeControllerChanged)
    Q_PROPERTY(QVariantList focusNodes READ focusNodeList WRITE setFocusNodeList NOTIFY focusNodesChanged)
    Q_PROPERTY(bool hovered READ hovered NOTIFY heldChanged)
    Q_PROPERTY(bool focused READ focused NOTIFY heldChanged)

public:
    explicit VideoPlayerPromptInteractionHold(QObject *parent = nullptr);
    ~VideoPlayerPromptInteractionHold() override;

    PlayerChromeController *chromeController() const { return m_chrome; }
    void setChromeController(PlayerChromeController *controller);
    QList<QObject *> focusNodes() const;
    void setFocusNodes(const QList<QObject *> &nodes);
    QVariantList focusNodeList() const;
    void setFocusNodeList(const QVariantList &nodes);
    bool hovered() const { return m_hovered; }
    bool focused() const { return m_focused; }

    Q_INVOKABLE void setHovered(bool hovered);
    // The pointer moved over the card.
    Q_INVOKABLE void pointerMoved();

Q_SIGNALS:
    void chromeControllerChanged();
    void focusNodesChanged();
    void heldChanged();

private:
    void syncFocusState();
    void syncHold();
    void addFocusListeners();
    void removeFocusListeners();

    QPointer<PlayerChromeController> m_chrome;
    QList<QPointer<FocusNode>> m_nodes;
    QList<QMetaObject::Connection> m_connections;
    bool m_hovered = false;
    bool m_focused = false;
};

} // namespace zorvan
