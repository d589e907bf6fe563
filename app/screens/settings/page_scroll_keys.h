#pragma once

#include "app/keys/key_event.h"

#include <QPointer>

class QPropertyAnimation;
class QQuickItem;

namespace zorvan {

// The keys of a settings page that is mostly text to read (the logs, a
// licence): whatever inside has the focus, Down and Up (their key downs and
// repeats) scroll the page's Flickable (the page's `flickable` property) by
// 80 logical pixels, clamped to its range and animated over 100 ms with an
// ease-out curve, and the back key leaves the page. The handler sits on the
// page's own node, its route's, which holds the focus when nothing inside the
// page can take it. UI thread only.
class PageScrollKeys
{
public:
    static constexpr qreal step = 80;
    static constexpr int durationMs = 100;

    PageScrollKeys() = default;
    PageScrollKeys(const PageScrollKeys &) = delete;
    PageScrollKeys &operator=(const PageScrollKeys &) = delete;
    ~PageScrollKeys();

    // Puts the key handler on `page`'s focus node.
    void attach(QQuickItem *page);
    KeyResult handleKey(const AppKeyEvent &event);
    // Where the page's Flickable is heading (its offset when it is still).
    qreal targetOffset() const;

private:
    void scrollBy(qreal delta);

    QPointer<QQuickItem> m_page;
    QPointer<QPropertyAnimation> m_scroll;
};

} // namespace zorvan
