/*
 * Turns the scroll positions QML reports into item indices, and item indices into offsets for QML
 * to scroll to. setPosition() only stores a report; the range, artwork and index calculations read
 * it later and give nothing, or index 0, until the row geometry and a position are known. Scrolls
 * go the other way: a method raises the request counter and emits scrollRequested with it, and an
 * animation end counts only with the newest number. While a letter jump animates, position reports
 * do not move the visible index.
 */
#include "app/screens/libraries/tabs/library_browse_scroll.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

namespace {

constexpr qint64 kScrollEndMs = 100;
constexpr qint64 kVisibleIndexMs = 20;

} // namespace

LibraryBrowseScroll::LibraryBrowseScroll(Hooks hooks, QObject *parent) : QObject(parent), m_hooks(std::move(hooks)) {}

LibraryBrowseScroll::~LibraryBrowseScroll() = default;

double LibraryBrowseScroll::contentStartScrollOffset() const
{
    // With the chips bar the rows start at 38 (32 + 6), without it at 6.
    return (m_hooks.usesMobileBrowseOptions() ? 0.0 : 32.0) + m_topPadding;
}

int LibraryBrowseScroll::itemIndexFromScrollOffset(double offset) const
{
    if (m_scrollMetrics.columnCount <= 0 || m_scrollMetrics.rowExtent <= 0)
        return 0;
    // Offsets above the first row count as row 0. With a start of 38, rows of 200 and 5 columns,
    // offset 450 gives row 2 and so index 10.
    const int row = int(std::floor(std::max(0.0, offset - contentStartScrollOffset()) / m_scrollMetrics.rowExtent));
    return std::clamp(m_scrollMetrics.columnCount * row, 0, std::max(m_hooks.count() - 1, 0));
}

std::optional<std::pair<int, int>> LibraryBrowseScroll::computeVisibleRange() const
{
    if (m_scrollMetrics.columnCount <= 0 || m_scrollMetrics.rowExtent <= 0 || !m_scrollPixels
        || !std::isfinite(m_viewportHeight))
        return std::nullopt;
    // The extra row covers a view that begins in the middle of one: a viewport of 900 with rows of
    // 200 and 5 columns gives 5 * (5 + 1) = 30 cells.
    const int count = m_scrollMetrics.columnCount * (int(std::ceil(m_viewportHeight / m_scrollMetrics.rowExtent)) + 1);
    if (count <= 0)
        return std::nullopt;
    return std::pair{itemIndexFromScrollOffset(*m_scrollPixels), count};
}

std::optional<std::pair<int, int>> LibraryBrowseScroll::artworkWindow() const
{
    if (!m_scrollPixels || m_scrollMetrics.columnCount <= 0 || m_scrollMetrics.rowExtent <= 0
        || !std::isfinite(m_viewportHeight) || m_scrollMetrics.itemWidth <= 0 || m_scrollMetrics.itemHeight <= 0)
        return std::nullopt;
    const int first = itemIndexFromScrollOffset(*m_scrollPixels);
    const int count = m_scrollMetrics.visibleItemCount(m_viewportHeight);
    // The second value is an end index here, not a count as in computeVisibleRange().
    return std::pair{first, first + count + 2 * m_scrollMetrics.columnCount};
}

void LibraryBrowseScroll::setIsScrolling(bool scrolling)
{
    if (m_isScrolling == scrolling)
        return;
    m_isScrolling = scrolling;
    Q_EMIT isScrollingChanged();
}

void LibraryBrowseScroll::onScrollStarted()
{
    m_scrollEndTimer.stop();
    setIsScrolling(true);
}

void LibraryBrowseScroll::onScrollEnded()
{
    m_scrollEndTimer.start(kScrollEndMs, [this] { setIsScrolling(false); });
}

void LibraryBrowseScroll::onScrollAnimationFinished(int requestId)
{
    // The end of an animation that a newer request replaced carries an older number and must not
    // release the newer one.
    if (m_hooks.isMounted() && requestId == m_scrollRequestCounter)
        m_scrollAnimating = false;
}

void LibraryBrowseScroll::setGridGeometry(int columns, double rowExtent, double itemWidth, double itemHeight)
{
    const LibraryAlphaScrollMetrics next{columns, rowExtent, itemWidth, itemHeight};
    if (next == m_scrollMetrics)
        return;
    setMetrics(next);
}

void LibraryBrowseScroll::setMetrics(const LibraryAlphaScrollMetrics &metrics)
{
    m_scrollMetrics = metrics;
    updateVisibleIndex();
}

void LibraryBrowseScroll::setPosition(double pixels, double viewportHeight, double maxScrollExtent)
{
    m_scrollPixels = pixels;
    m_viewportHeight = viewportHeight;
    m_maxScrollExtent = maxScrollExtent;
}

void LibraryBrowseScroll::followVisibleIndex()
{
    if (!m_scrollMetrics.isUsable() || m_scrollAnimating)
        return;
    m_jumpInProgress = false;
    const qint64 now = appClock().steadyMs();
    // The first report after a pause updates at once; the timer below catches the position where
    // the reports stop.
    if (!m_lastVisibleIndexUpdate || now - *m_lastVisibleIndexUpdate > kVisibleIndexMs) {
        m_lastVisibleIndexUpdate = now;
        updateVisibleIndex();
    }
    m_visibleIndexTimer.start(kVisibleIndexMs, [this] { updateVisibleIndex(); });
}

void LibraryBrowseScroll::jumpToIndex(int index)
{
    ++m_scrollRequestCounter;
    // Set before the index changes, so that reports of the rows passed on the way cannot overwrite
    // the letter's target.
    m_scrollAnimating = true;
    m_jumpInProgress = true;
    setVisibleIndex(std::clamp(index, 0, std::max(m_hooks.count() - 1, 0)));
    scrollToItemIndex(index);
}

void LibraryBrowseScroll::scrollToItemIndex(int index)
{
    if (m_scrollMetrics.columnCount < 1 || m_scrollMetrics.rowExtent <= 0 || !m_scrollPixels) {
        // No animation will start, so no end would ever clear the flag and the visible index would
        // stop following.
        m_scrollAnimating = false;
        return;
    }
    const double target =
            contentStartScrollOffset() + double(index / m_scrollMetrics.columnCount) * m_scrollMetrics.rowExtent;
    if (!std::isfinite(m_maxScrollExtent)) {
        m_scrollAnimating = false;
        return;
    }
    Q_EMIT scrollRequested(std::clamp(target, 0.0, m_maxScrollExtent), true, m_scrollRequestCounter);
}

void LibraryBrowseScroll::revealRowOf(int index)
{
    if (m_scrollMetrics.columnCount < 1 || m_scrollMetrics.rowExtent <= 0 || !m_scrollPixels
        || !std::isfinite(m_viewportHeight) || !std::isfinite(m_maxScrollExtent))
        return;
    const double top =
            contentStartScrollOffset() + double(index / m_scrollMetrics.columnCount) * m_scrollMetrics.rowExtent;
    const double bottom = top + m_scrollMetrics.rowExtent;
    double target = *m_scrollPixels;
    // A row under the chips bar counts as hidden: with a start of 38 and position 420, a row at
    // 438 scrolls the list to 400.
    if (top < *m_scrollPixels + contentStartScrollOffset())
        target = top - contentStartScrollOffset();
    else if (bottom > *m_scrollPixels + m_viewportHeight)
        target = bottom - m_viewportHeight;
    target = std::clamp(target, 0.0, m_maxScrollExtent);
    if (target == *m_scrollPixels)
        return;
    // The new number outdates a letter jump still running, whose flag is therefore dropped here.
    ++m_scrollRequestCounter;
    m_scrollAnimating = false;
    Q_EMIT scrollRequested(target, false, m_scrollRequestCounter);
}

void LibraryBrowseScroll::scheduleTopReset()
{
    if (m_topScrollResetScheduled)
        return;
    m_topScrollResetScheduled = true;
    const LifeGuard::Token life = m_life.token();
    m_hooks.addPostFrameCallback([this, life] {
        if (!life.alive())
            return;
        // Cleared before the mount check, so that a later reset can be scheduled again.
        m_topScrollResetScheduled = false;
        if (!m_hooks.isMounted())
            return;
        if (m_scrollPixels && *m_scrollPixels != 0) {
            ++m_scrollRequestCounter;
            Q_EMIT scrollRequested(0, false, m_scrollRequestCounter);
            // Set without waiting for QML's report, so that calculations made before it already
            // use the top.
            m_scrollPixels = 0;
        }
        if (m_hooks.resetOuterScroll)
            m_hooks.resetOuterScroll();
    });
}

void LibraryBrowseScroll::reset()
{
    m_scrollEndTimer.stop();
    setIsScrolling(false);
    m_jumpInProgress = false;
    m_scrollAnimating = false;
    ++m_scrollRequestCounter;
    setVisibleIndex(0);
}

void LibraryBrowseScroll::setVisibleIndex(int index)
{
    if (m_visibleIndex == index)
        return;
    m_visibleIndex = index;
    Q_EMIT visibleIndexChanged();
}

void LibraryBrowseScroll::updateVisibleIndex()
{
    if (!m_scrollPixels || m_scrollAnimating)
        return;
    const int first = itemIndexFromScrollOffset(*m_scrollPixels);
    // The end of the first row in view: with 5 columns and first item 10 this is 14, or the last
    // item if that comes earlier.
    setVisibleIndex(std::clamp(first + m_scrollMetrics.columnCount - 1, 0, std::max(m_hooks.count() - 1, 0)));
}

void LibraryBrowseScroll::stopTimers()
{
    m_scrollEndTimer.stop();
    m_visibleIndexTimer.stop();
}

} // namespace zorvan
