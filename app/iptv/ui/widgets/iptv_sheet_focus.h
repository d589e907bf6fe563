#pragma once

#include "app/keys/key_event.h"

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class FocusManager;
class FocusNode;

// The focus of an open IptvSheet (the content item of its popup): while
// `open` it is a focus route that takes the keys (the first control in
// keyboard mode, the sheet itself with the pointer), so arrows stay inside
// and nothing reaches the screen below; Back asks for `backRequested`. Once
// closed, the focus goes back to where it was when the sheet opened, unless
// it has moved elsewhere meanwhile.
class IptvSheetFocus : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool open READ isOpen WRITE setOpen NOTIFY openChanged)

public:
    explicit IptvSheetFocus(QQuickItem *parent = nullptr);

    bool isOpen() const { return m_open; }
    void setOpen(bool open);

    KeyResult handleKey(const AppKeyEvent &event);

Q_SIGNALS:
    void openChanged();
    void backRequested();

protected:
    void componentComplete() override;

private:
    FocusManager *manager() const;
    FocusNode &node();
    void takeFocus();
    void giveFocusBack();

    QPointer<FocusNode> m_focusBefore;
    bool m_open = false;
};

} // namespace zorvan
