#pragma once

#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class FocusManager;

// The key and close rules of a sheet page (BottomSheetPageScaffold.qml,
// BottomSheetHeader.qml): with a back action (QML connected to `back`), Back
// goes to the sheet's previous page through the shared Back action instead of
// closing the sheet; the close button closes the whole stack.
class SheetPageState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // QML connected `onBack`: the page has a previous page to go back to.
    Q_PROPERTY(bool hasBack READ hasBack NOTIFY hasBackChanged)

public:
    explicit SheetPageState(QQuickItem *parent = nullptr);

    // Closes the stack of the nearest sheet host (or the modal sheet route).
    Q_INVOKABLE void closeSheet();
    bool hasBack() const { return m_hasBack; }

Q_SIGNALS:
    void back();
    void hasBackChanged();

protected:
    void componentComplete() override;

private:
    bool m_hasBack = false;
};

// The frame of a scrolling page: in keyboard mode it places the first focus
// once, after the frame, when nothing inside has it (opened with the mouse, it
// waits for the first switch to keyboard mode); until then its app bar, back
// button included, stays out of focus, afterwards it takes part when
// `appBarFocusable`. When the focused control inside goes (the content
// swapped under it), keys would reach nothing: in keyboard mode the page
// places its first focus again. Back runs `back` when QML connected to it,
// else pops the route when the page is the current one.
class FocusedScrollScaffoldState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool appBarFocusable MEMBER m_appBarFocusable NOTIFY appBarFocusableChanged)
    Q_PROPERTY(bool appBarInFocus READ appBarInFocus NOTIFY appBarInFocusChanged)

public:
    explicit FocusedScrollScaffoldState(QQuickItem *parent = nullptr);
    ~FocusedScrollScaffoldState() override;
    bool appBarInFocus() const { return m_firstFocusPlaced && m_appBarFocusable; }
    bool firstFocusPlaced() const { return m_firstFocusPlaced; }
    // The back button and Back: `back` when QML connected to it, else a pop of
    // the page while it is the current route.
    Q_INVOKABLE void goBack();

Q_SIGNALS:
    void back();
    void appBarFocusableChanged();
    // With the first focus placed, and with each change of appBarFocusable.
    void appBarInFocusChanged();

protected:
    void componentComplete() override;
    void itemChange(ItemChange change, const ItemChangeData &value) override;

private:
    void placeFirstFocusOnce();
    // Follows the window's focus: whether it is inside this page, and its loss
    // with the control that held it.
    void watchFocus(FocusManager &focus);
    void primaryFocusChanged();
    FocusManager *manager() const;
    bool hasBackAction() const;
    // The page is the current route of a navigator that can pop.
    bool isPoppable() const;
    QMetaObject::Connection m_modeListener;
    QMetaObject::Connection m_focusListener;
    QPointer<FocusManager> m_watched;
    bool m_focusInside = false;
    bool m_appBarFocusable = false;
    bool m_firstFocusPlaced = false;
    bool m_firstFocusAsked = false;
};

} // namespace zorvan
