#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The guide's time axis: 180 pixels per 30 minutes.
namespace guide_geometry {
inline constexpr double pixelsPerMinute = 6;
inline constexpr double channelColumnWidth = 132;
inline constexpr double headerHeight = 40;
inline constexpr double sourceRowHeight = 40;
inline constexpr double channelRowHeight = 64;
inline constexpr double minimumBlockWidth = 6;
inline constexpr double cullMargin = 180;
inline constexpr double gap = 2;

// Where a programme block lies on the axis of a window, in pixels from its
// start; none when it lies outside the window or has no length in it.
struct BlockSpan
{
    double left = 0;
    double width = 0;
};
std::optional<BlockSpan> blockSpan(std::optional<qint64> beginsAt, std::optional<qint64> endsAt, qint64 windowStart,
                                   qint64 windowEnd);
// Whether a block is built for a grid scrolled to `offset` in a view `viewWidth` wide.
bool blockIsBuilt(const BlockSpan &span, double offset, double viewWidth);
// How far a block's text moves in while its start is scrolled out to the left.
double blockTextInset(const BlockSpan &span, double offset, double gap = guide_geometry::gap);
} // namespace guide_geometry

// A named start hour offered after a day is picked.
struct GuideTimeSlot
{
    QString label;
    int hour = 0;
};

// The guide's six-hour window in local time, and whether it follows the
// present. Pure value logic; the tab loads after each move.
class GuideTimeWindow
{
public:
    static constexpr qint64 windowSecs = 6 * 3600;

    // The window around `now`: from the last full or half hour, one hour earlier.
    void initTimeRange(const QDateTime &now);
    void shiftTimeRange(int hours, const QDateTime &now);
    // The same hour and minute on another local date.
    void applyDay(QDate date, const QDateTime &now);
    void applyTimeSlot(QDate day, int hour, const QDateTime &now);

    const QDateTime &gridStart() const { return m_start; }
    const QDateTime &gridEnd() const { return m_end; }
    bool followsNow() const { return m_followsNow; }
    bool nowInWindow(const QDateTime &time) const { return time >= m_start && time < m_end; }
    qint64 startSecs() const { return m_start.toSecsSinceEpoch(); }
    qint64 endSecs() const { return m_end.toSecsSinceEpoch(); }

    // Whole minutes from the window start (toward zero) at 6 pixels each.
    double xForTime(const QDateTime &time) const;
    double xForEpochSeconds(double seconds) const;
    double totalGridWidth() const { return xForTime(m_end); }
    // The now line's position over the header and body, the channel column
    // included; none when it would not show.
    std::optional<double> nowLineX(const QDateTime &now, double offset) const;

    // "Today", "Tomorrow" or the full weekday name.
    static QString dayLabel(const i18n::Translations &texts, QDate date, const QDateTime &now);
    static QList<GuideTimeSlot> timeSlots(const i18n::Translations &texts);

private:
    void setRange(QDateTime start, const QDateTime &now);

    QDateTime m_start;
    QDateTime m_end;
    bool m_followsNow = true;
};

} // namespace zorvan
