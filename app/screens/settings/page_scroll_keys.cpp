/*
 * Scrolls a page of text by keys: attach puts handleKey on the page's focus node, and handleKey
 * passes Up and Down to scrollBy, which replaces a running animation with one towards the new
 * target.
 */
#include "app/screens/settings/page_scroll_keys.h"

#include "app/focus/focus_node.h"
#include "app/keys/key_classification.h"
#include "app/navigation/navigator.h"

#include <QPropertyAnimation>
#include <QQuickItem>

#include <algorithm>

namespace zorvan {

namespace {

QObject *scrollKeysFlickable(QQuickItem *page)
{
    return page ? page->property("flickable").value<QObject *>() : nullptr;
}

} // namespace

PageScrollKeys::~PageScrollKeys()
{
    // The animation belongs to the Flickable, which may outlive this object, so it is stopped
    // here.
    if (m_scroll)
        m_scroll->stop();
}

void PageScrollKeys::attach(QQuickItem *page)
{
    m_page = page;
    if (page)
        FocusNode::of(page, true)->setKeyHandler([this](const AppKeyEvent &event) { return handleKey(event); });
}

KeyResult PageScrollKeys::handleKey(const AppKeyEvent &event)
{
    if (isBackKey(event.logicalKey))
        return handleBackKeyNavigation(m_page, event);
    if (event.logicalKey != Qt::Key_Up && event.logicalKey != Qt::Key_Down)
        return KeyResult::ignored;
    // A release does not scroll but still counts as handled.
    if (!event.isUp())
        scrollBy(event.logicalKey == Qt::Key_Down ? step : -step);
    return KeyResult::handled;
}

qreal PageScrollKeys::targetOffset() const
{
    // A Down pressed while scrolling from 100 to 180 thus aims at 260.
    if (m_scroll && m_scroll->state() == QAbstractAnimation::Running)
        return m_scroll->endValue().toReal();
    QObject *flickable = scrollKeysFlickable(m_page);
    return flickable ? flickable->property("contentY").toReal() : 0;
}

void PageScrollKeys::scrollBy(qreal delta)
{
    QObject *flickable = scrollKeysFlickable(m_page);
    if (!flickable)
        return;
    const qreal originY = flickable->property("originY").toReal();
    // Content of 1000 in a height of 400 ends at 600; content shorter than the view gives originY,
    // so the clamp's bounds cannot cross.
    const qreal maxY = std::max(
            originY, originY + flickable->property("contentHeight").toReal() - flickable->property("height").toReal());
    // A held key goes on from where the running scroll is heading.
    const qreal target = std::clamp(targetOffset() + delta, originY, maxY);
    if (m_scroll)
        m_scroll->stop();
    m_scroll = new QPropertyAnimation(flickable, "contentY", flickable);
    m_scroll->setDuration(durationMs);
    m_scroll->setEasingCurve(QEasingCurve::OutCubic);
    m_scroll->setEndValue(target);
    m_scroll->start(QAbstractAnimation::DeleteWhenStopped);
}

} // namespace zorvan
