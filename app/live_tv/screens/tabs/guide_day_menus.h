#pragma once

#include "app/widgets/menus/app_menu.h"

#include <QCoroTask>
#include <QDate>
#include <QPointer>
#include <QQuickItem>
#include <QRectF>
#include <QVariant>

#include <optional>

namespace zorvan {

class GuideTabState;

// The guide's day and time-slot menus, anchored under the day chip: "Now"
// and the next eight days, then the day's time slots; each choice moves the
// guide's window. A dismissed menu gives the focus back to the guide. Owned
// by its guide tab. UI thread only.
class GuideDayMenus
{
public:
    // The tab must outlive this object (it owns it).
    explicit GuideDayMenus(GuideTabState &tab) : m_tab(tab) {}

    // The day chip, which anchors the menus.
    void setDayChip(QQuickItem *chip) { m_dayChip = chip; }
    QCoro::Task<void> showDayPicker();
    QCoro::Task<void> showTimeSlotPicker(QDate day);

private:
    // Opens a menu under the day chip; none when dismissed or when it cannot open.
    QCoro::Task<std::optional<QVariant>> showGuideMenu(AppMenuRequest request);
    std::optional<QRectF> menuAnchorRect() const;

    GuideTabState &m_tab;
    QPointer<QQuickItem> m_dayChip;
};

} // namespace zorvan
