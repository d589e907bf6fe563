/*
 * Runs the guide's two linked menus as coroutines: choosing a day moves the guide and leads on to
 * the time slots, whose heading leads back to the days. Both go through showGuideMenu(), which
 * anchors the menu at the day chip and returns focus to the guide on dismissal. After a choice,
 * the calling picker decides where focus goes. Each wait passes through the tab's life guard,
 * because the code after it uses the tab again.
 */
#include "app/live_tv/screens/tabs/guide_day_menus.h"

#include "app/focus/focus_node.h"
#include "app/focus/input_mode.h"
#include "app/i18n/translations.h"
#include "app/live_tv/screens/tabs/guide_tab_state.h"
#include "app/navigation/navigator.h"

#include <QQuickWindow>

namespace zorvan {

QCoro::Task<std::optional<QVariant>> GuideDayMenus::showGuideMenu(AppMenuRequest request)
{
    Navigator *navigator = rootNavigatorOf(&m_tab);
    const std::optional<QRectF> anchor = menuAnchorRect();
    if (!navigator || !anchor)
        co_return std::nullopt;
    request.anchorRect = anchor;
    InputModeTracker *mode = m_tab.inputMode();
    // The first entry takes focus only in keyboard mode; without an input mode tracker it doesn't.
    request.focusFirstItem = mode && mode->isKeyboardMode();
    const LifeGuard::Token life = m_tab.life().token();
    std::optional<QVariant> choice = co_await life.guard(showAppMenu(*navigator, std::move(request)));
    // Only a menu closed without a choice returns focus here, as a chosen day opens another menu
    // straight away.
    if (!choice && m_tab.guideFocusNode())
        m_tab.guideFocusNode()->requestFocus();
    co_return choice;
}

QCoro::Task<void> GuideDayMenus::showDayPicker()
{
    const i18n::Translations *texts = m_tab.inputs().texts;
    if (!texts || !menuAnchorRect())
        co_return;
    const QDateTime current = m_tab.now();
    // Calendar days: the eight entries stay eight dates on a 23- or 25-hour day.
    const QDate today = current.toLocalTime().date();
    AppMenuRequest request;
    request.entries.push_back(AppMenuItem{.value = QStringLiteral("now"), .label = texts->liveTv()->now()});
    for (int i = 0; i < 8; ++i) {
        // Starting on 29 March, i runs from 0 to 7 and gives 29 March to 5 April.
        const QDate date = today.addDays(i);
        request.entries.push_back(AppMenuItem{.value = date,
                                              .label = GuideTimeWindow::dayLabel(*texts, date, current),
                                              .selected = date == m_tab.timeWindow().gridStart().date()});
    }
    const LifeGuard::Token life = m_tab.life().token();
    const std::optional<QVariant> choice = co_await life.guard(showGuideMenu(std::move(request)));
    if (!choice)
        co_return;
    // The type of the value tells the entries apart: "now" is a string, the days are dates.
    if (choice->typeId() == QMetaType::QString) {
        m_tab.jumpToNow();
        if (m_tab.guideFocusNode())
            m_tab.guideFocusNode()->requestFocus();
        co_return;
    }
    const QDate day = choice->toDate();
    // Applied before the slots are offered, so dismissing the second menu still leaves the guide
    // on the chosen day.
    m_tab.applyDay(day);
    co_await life.guard(showTimeSlotPicker(day));
}

QCoro::Task<void> GuideDayMenus::showTimeSlotPicker(QDate day)
{
    const i18n::Translations *texts = m_tab.inputs().texts;
    if (!texts || !menuAnchorRect())
        co_return;
    AppMenuRequest request;
    // The heading is an entry too. Its value of -1 can't be mistaken for an hour of the day, and
    // choosing it reopens the day picker below.
    request.entries.push_back(
            AppMenuItem{.value = -1, .label = GuideTimeWindow::dayLabel(*texts, day, m_tab.now()).toUpper()});
    request.entries.push_back(AppMenuDivider{});
    for (const GuideTimeSlot &slot : m_tab.timeSlots())
        request.entries.push_back(AppMenuItem{.value = slot.hour, .label = slot.label});
    const LifeGuard::Token life = m_tab.life().token();
    const std::optional<QVariant> choice = co_await life.guard(showGuideMenu(std::move(request)));
    if (!choice)
        co_return;
    const int hour = choice->toInt();
    if (hour < 0) {
        co_await life.guard(showDayPicker());
        co_return;
    }
    m_tab.applyTimeSlot(day, hour);
    if (m_tab.guideFocusNode())
        m_tab.guideFocusNode()->requestFocus();
}

std::optional<QRectF> GuideDayMenus::menuAnchorRect() const
{
    // A chip that is gone, outside a window or without a size gives no anchor, and then no menu
    // opens.
    if (!m_dayChip || !m_dayChip->window() || m_dayChip->width() <= 0 || m_dayChip->height() <= 0)
        return std::nullopt;
    return m_dayChip->mapRectToScene(QRectF(0, 0, m_dayChip->width(), m_dayChip->height()));
}

} // namespace zorvan
