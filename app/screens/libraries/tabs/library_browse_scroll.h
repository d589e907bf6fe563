#pragma once

#include "app/screens/libraries/alpha_jump_helper.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/clock.h"

#include <QObject>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>
#include <utility>

namespace zorvan {

// Where the browse tab's inner list is scrolled and how its rows turn item
// indices into offsets: the position, viewport and largest offset QML
// reports, the row geometry, whether the user scrolls, the item at the top
// right of the view and the scrolls the tab asks for (a letter jump over
// 300 ms, a focused row revealed at once, the top after a new load).
// LibraryBrowseTabContent.qml reads it as the tab's `scroll`. UI thread only.
class LibraryBrowseScroll : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")
    Q_PROPERTY(bool isScrolling READ isScrolling NOTIFY isScrollingChanged)
    Q_PROPERTY(double contentStartScrollOffset READ contentStartScrollOffset CONSTANT)

public:
    // What the scroll reads of the tab and asks of it.
    struct Hooks
    {
        // The number of cells.
        std::function<int()> count;
        // Phones and tablets show no chips bar above the rows.
        std::function<bool()> usesMobileBrowseOptions;
        std::function<bool()> isMounted;
        // Runs `callback` after the next frame has been drawn.
        std::function<void(std::function<void()>)> addPostFrameCallback;
        // Scrolls the screen's outer header back to 0.
        std::function<void()> resetOuterScroll;
    };

    explicit LibraryBrowseScroll(Hooks hooks, QObject *parent = nullptr);
    ~LibraryBrowseScroll() override;

    bool isScrolling() const { return m_isScrolling; }
    const LibraryAlphaScrollMetrics &scrollMetrics() const { return m_scrollMetrics; }
    // The item at the end of the first row in view (a jump sets it at once).
    int visibleIndex() const { return m_visibleIndex; }
    // The last reported position, none before the first report.
    const std::optional<double> &pixels() const { return m_scrollPixels; }
    double contentStartScrollOffset() const;
    int itemIndexFromScrollOffset(double offset) const;
    // The first item in view and how many cells a view holds.
    std::optional<std::pair<int, int>> computeVisibleRange() const;
    // The items whose artwork is worth decoding ahead: the view and two rows below it.
    std::optional<std::pair<int, int>> artworkWindow() const;

    Q_INVOKABLE void onScrollStarted();
    Q_INVOKABLE void onScrollEnded();
    // The scroll animation asked by scrollRequested ended.
    Q_INVOKABLE void onScrollAnimationFinished(int requestId);
    Q_INVOKABLE void setGridGeometry(int columns, double rowExtent, double itemWidth, double itemHeight);
    // The list layout's geometry, or a row height measured in it.
    void setMetrics(const LibraryAlphaScrollMetrics &metrics);
    void clearMetrics() { m_scrollMetrics = LibraryAlphaScrollMetrics{}; }
    // A position report of the inner list.
    void setPosition(double pixels, double viewportHeight, double maxScrollExtent);
    // Follows the reported position with the visible index, at most every 20 ms
    // and once more after the last report.
    void followVisibleIndex();
    // Scrolls over 300 ms to the row of `index` (a letter of the alpha bar).
    void jumpToIndex(int index);
    // Scrolls, at once, just far enough that the row of `index` is on screen
    // below the chips bar.
    void revealRowOf(int index);
    // After the next frame, the list and the screen's header go back to the top.
    void scheduleTopReset();
    // A full reload: no scroll, jump or animation under way, the first item in view.
    void reset();
    void setVisibleIndex(int index);
    void stopTimers();

Q_SIGNALS:
    void isScrollingChanged();
    void visibleIndexChanged();
    // QML scrolls its list: at once (animate false) or over 300 ms.
    void scrollRequested(double offset, bool animate, int requestId);

private:
    void setIsScrolling(bool scrolling);
    void scrollToItemIndex(int index);
    void updateVisibleIndex();

    Hooks m_hooks;
    LibraryAlphaScrollMetrics m_scrollMetrics;
    double m_topPadding = 6;
    // The last reported position of the inner scroll view.
    std::optional<double> m_scrollPixels;
    double m_viewportHeight = qInf();
    double m_maxScrollExtent = qInf();
    int m_visibleIndex = 0;
    bool m_jumpInProgress = false;
    bool m_scrollAnimating = false;
    int m_scrollRequestCounter = 0;
    bool m_isScrolling = false;
    bool m_topScrollResetScheduled = false;
    ClockTimer m_scrollEndTimer;
    ClockTimer m_visibleIndexTimer;
    std::optional<qint64> m_lastVisibleIndexUpdate;
    LifeGuard m_life;
};

} // namespace zorvan
