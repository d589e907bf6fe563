#pragma once

#include <QObject>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The state of a list that takes no focus by itself while its host holds the
// focus elsewhere (a downloads tab while the tab chips have it):
// `suppressFirstItemFocus` follows the host's flag, and its change from set
// to clear asks the view to focus the first item after the next frame, if
// that item can take focus (`firstItemFocusRequested`). UI thread only.
class FirstItemFocusList : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the base of the lists that hold their first item's focus back")
    Q_PROPERTY(bool suppressFirstItemFocus READ suppressFirstItemFocus NOTIFY suppressFirstItemFocusChanged)

public:
    using QObject::QObject;

    bool suppressFirstItemFocus() const { return m_suppressFirstItemFocus; }
    void setSuppressFirstItemFocus(bool suppress);

Q_SIGNALS:
    void suppressFirstItemFocusChanged();
    void firstItemFocusRequested();

private:
    bool m_suppressFirstItemFocus = false;
};

} // namespace zorvan
