#pragma once

#include "app/keys/key_event.h"
#include "app/widgets/keyed_list_model.h"

#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QSizeF>
#include <QString>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

class FocusManager;
class FocusNode;
struct MediaRole;

// One person of a cast strip: photo (a server artwork path or an image URL),
// name and an optional second line (the role).
struct CastMember
{
    std::optional<QString> imagePath;
    QString name;
    std::optional<QString> secondary;
    friend bool operator==(const CastMember &, const CastMember &) = default;
};

// The cast members of an item's roles: thumbnail, name (tag) and role text.
QList<CastMember> castMembersOf(const QList<MediaRole> &roles);

struct CastMemberStripInputs
{
    QList<CastMember> members;
    // The server whose client resolves the photos' paths; none for URLs alone.
    QString serverId;
    // Receives the member's index; without it the cards cannot be activated.
    std::function<void(int index)> onMemberSelected;
    std::function<void()> onNavigateUp;
    std::function<void()> onNavigateDown;
    // The debug label of the strip's one focus node.
    QString focusLabel = QStringLiteral("cast_row");
};

// The card width of a cast strip: 0.8 of the library grid's cell at this
// screen width and "library_density".
double castCardWidth(QSizeF screenSize, int density);
double responsiveCardWidth(QSizeF screenSize, int density);

// A horizontal row of people that is one focus stop: Left and Right move a
// highlighted card (no wrap), select activates it, Up and Down go to the
// sections around it; Back is left to the page. CastMemberStrip.qml draws it.
// UI thread only.
class CastMemberStripState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // Maps of "name", "secondary" and "imagePath".
    Q_PROPERTY(zorvan::KeyedListModel *members READ memberModel CONSTANT)
    Q_PROPERTY(int memberCount READ memberCount NOTIFY membersChanged)
    Q_PROPERTY(QString serverId READ serverId NOTIFY membersChanged)
    Q_PROPERTY(bool clickable READ clickable NOTIFY membersChanged)
    Q_PROPERTY(int focusedIndex READ focusedIndex NOTIFY focusedIndexChanged)
    Q_PROPERTY(bool hasFocus READ hasFocusNow NOTIFY hasFocusNowChanged)
    Q_PROPERTY(bool keyboardMode READ isKeyboardMode NOTIFY keyboardModeChanged)
    // The screen's size and "library_density", from the host.
    Q_PROPERTY(QSizeF screenSize READ screenSize WRITE setScreenSize NOTIFY layoutChanged)
    Q_PROPERTY(int density READ density WRITE setDensity NOTIFY layoutChanged)
    Q_PROPERTY(double cardWidth READ cardWidth NOTIFY layoutChanged)
    // One card's extent along the row: the card and 10 pixels.
    Q_PROPERTY(double cardExtent READ cardExtent NOTIFY layoutChanged)
    Q_PROPERTY(double stripHeight READ stripHeight NOTIFY layoutChanged)
    // The row list (a horizontal ListView), set by QML.
    Q_PROPERTY(QQuickItem *row READ row WRITE setRow NOTIFY rowChanged)

public:
    explicit CastMemberStripState(QQuickItem *parent = nullptr);

    void setInputs(CastMemberStripInputs inputs);
    const CastMemberStripInputs &inputs() const { return m_inputs; }

    QVariantList memberList() const;

    KeyedListModel *memberModel() const { return m_memberModel; }
    int memberCount() const { return int(m_inputs.members.size()); }
    QString serverId() const { return m_inputs.serverId; }
    bool clickable() const { return bool(m_inputs.onMemberSelected); }
    int focusedIndex() const { return m_focusedIndex; }
    bool hasFocusNow() const;
    bool isKeyboardMode() const;
    QSizeF screenSize() const { return m_screenSize; }
    void setScreenSize(QSizeF size);
    int density() const { return m_density; }
    void setDensity(int density);
    double cardWidth() const { return castCardWidth(m_screenSize, m_density); }
    double cardExtent() const { return cardWidth() + 10; }
    double stripHeight() const { return cardWidth() + 82; }
    QQuickItem *row() const { return m_row; }
    void setRow(QQuickItem *row);
    FocusNode *focusNode() const { return m_focusNode; }

    // Moves the focus into the strip and scrolls the focused card into view;
    // nothing without members.
    Q_INVOKABLE void requestFocus();
    // A tap or click on a card: it becomes the focused one, the strip takes
    // the focus, then the member is selected. Nothing without a callback.
    Q_INVOKABLE void activateMember(int index);

    KeyResult _handleKeyEvent(const AppKeyEvent &event);
    // The row's offset that centres the focused card, limited to the row's range.
    double focusedScrollTarget(double visibleWidth, double maxOffset) const;

Q_SIGNALS:
    void membersChanged();
    void focusedIndexChanged();
    void hasFocusNowChanged();
    void keyboardModeChanged();
    void layoutChanged();
    void rowChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void start();
    void _moveFocus(int step);
    void _activateMember(int index);
    void _scrollToFocusedMember();
    void _handleFocusChange();
    void setFocusedIndex(int index);
    FocusManager *focusManager() const;
    void listenToInputMode();

    CastMemberStripInputs m_inputs;
    bool m_mounted = false;
    int m_focusedIndex = 0;
    FocusNode *m_focusNode = nullptr;
    QPointer<QQuickItem> m_row;
    QSizeF m_screenSize{1280, 720};
    int m_density = 5;
    QMetaObject::Connection m_inputModeConnection;
    KeyedListModel *m_memberModel = nullptr;
};

} // namespace zorvan
