#pragma once

#include "app/keys/key_event.h"

#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class FocusManager;

// The search keys of the IPTV screens: "/" typed (whatever the layout and
// Shift), the slash key without Shift, the keypad's divide key, or Ctrl+F
// without Shift; never with Alt or Meta held.
bool isIptvSearchKey(const AppKeyEvent &event);

// The key layer of an IPTV screen, around the screen's content. Keys the
// focused control inside leaves reach it: Back pops the screen while it is
// the current route of a navigator that can pop (the shared Back action:
// down and repeats consumed, the pop on the key-up); with a sheet or dialog
// above, or nothing to pop, Back is left to others. A search key opens the
// search (`search`), when QML connected to it and no text field has focus.
// Its focus node is skipped by the traversal; with `autofocus` it takes the
// focus once shown unless something inside has it, so the keys work before
// the first arrow; an arrow while the layer itself has the focus moves it to
// the first target inside. Off the desktop it adds no behaviour.
// It lies inside the screen's root item (whose node is the route's), never
// is that item itself.
//   Item { IptvDesktopKeys { anchors.fill: parent; autofocus: true; onSearch: openSearch(); Content {} } }
class IptvDesktopKeys : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool autofocus READ autofocus WRITE setAutofocus NOTIFY autofocusChanged)
    Q_PROPERTY(bool desktop READ isDesktop WRITE setDesktop NOTIFY desktopChanged)
    // QML connected `onSearch`: the screen has a search to open.
    Q_PROPERTY(bool searchEnabled READ searchEnabled NOTIFY searchEnabledChanged)

public:
    explicit IptvDesktopKeys(QQuickItem *parent = nullptr);

    bool autofocus() const { return m_autofocus; }
    void setAutofocus(bool value);
    bool isDesktop() const { return m_desktop; }
    void setDesktop(bool value);
    bool searchEnabled() const;

    // Gives the layer itself the focus (the home screen's own focus node).
    Q_INVOKABLE bool requestFocus();
    KeyResult handleKey(const AppKeyEvent &event);

Q_SIGNALS:
    void autofocusChanged();
    void desktopChanged();
    // QML connected `onSearch`.
    void searchEnabledChanged();
    void search();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;
    void connectNotify(const QMetaMethod &signal) override;

private:
    FocusManager *manager() const;
    void autofocusOnce();

    bool m_autofocus = false;
    bool m_autofocusAsked = false;
    bool m_desktop = true;
};

} // namespace zorvan
