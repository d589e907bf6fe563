/*
 * Turns key events for the guide's single focus node into focus moves, scrolling and tab actions.
 * Suppressed releases and Back are handled first, then the TV long press and the context-menu key,
 * and only presses and repeats that remain reach the time bar or grid handler. The handlers hold
 * no focus of their own: they read the tab's focus record, change it through updateFocus, and then
 * ask the scroller to bring the target into view. The one state kept here is the long-press
 * controller for Select, so paths that end or replace a hold must reset it.
 */
#include "app/live_tv/screens/tabs/guide_keys.h"

#include "app/focus/focus_manager.h"
#include "app/keys/key_classification.h"
#include "app/live_tv/core/live_tv_matching.h"
#include "app/live_tv/screens/tabs/guide_tab_state.h"

#include <QPointer>

namespace zorvan {

namespace {

constexpr int kFavoriteKey = Qt::Key_F; // the letter key "f"

} // namespace

// The order of the checks matters: each stage returns as soon as it takes the event, so a later
// one sees only what the earlier ones left. Without a focus manager there are no press guards, and
// every key is ignored.
KeyResult GuideKeys::handleKeyEvent(const AppKeyEvent &event)
{
    const GuideFocusRecord &focus = m_tab.focusRecord();
    FocusManager *manager = m_tab.focusManager();
    if (!manager)
        return KeyResult::ignored;
    KeyPressGuards &guards = manager->guards();
    const int key = event.logicalKey;
    // An event the guard consumes never reaches the long-press controller, so when it is the
    // Select release the controller is reset here; otherwise it would still believe the key is
    // held.
    if (guards.selectKeyUp.consumeIfSuppressed(event)) {
        if (event.isUp() && isSelectKey(key))
            m_longPress.reset();
        return KeyResult::handled;
    }
    if (isBackKey(key)) {
        if (guards.backKeyUp.consumeIfSuppressed(event))
            return KeyResult::handled;
        // In the grid, Back acts on the release, but its press and repeats are also reported as
        // handled so that nothing outside the guide reacts to them. Focus lands on the day chip,
        // index 1.
        if (focus.zone == GuideZone::grid) {
            if (event.isUp())
                m_tab.updateFocus([](GuideFocusRecord &f) {
                    f.zone = GuideZone::timeNav;
                    f.timeNavIndex = 1;
                });
            return KeyResult::handled;
        }
        return handleBackKeyAction(guards, event, [this] {
            if (m_tab.inputs().onBack)
                m_tab.inputs().onBack();
        });
    }
    // On TV a focused programme's Select must wait to learn whether it is a tap or a hold, so it
    // is taken before the grid handler, which acts on the press itself. With the channel column or
    // time bar focused there is no target, the result is ignored, and Select falls through.
    if (m_tab.inputs().tvMode) {
        const KeyResult result = handleFocusedProgramSelectKey(event);
        if (result != KeyResult::ignored)
            return result;
    }
    const KeyResult menu = handleFocusedProgramContextMenuKey(event);
    if (menu != KeyResult::ignored)
        return menu;
    // Everything below acts on press and repeat, so a held arrow keeps moving; releases are left
    // to others.
    if (!event.isDown() && !event.isRepeat())
        return KeyResult::ignored;
    return focus.zone == GuideZone::timeNav ? handleTimeNavKey(key) : handleGridKey(key);
}

// The index stays within 0 to 2: Left at 0 calls onBack instead of decrementing, and Right at 2 is
// handled without moving.
KeyResult GuideKeys::handleTimeNavKey(int key)
{
    const GuideFocusRecord &focus = m_tab.focusRecord();
    if (isLeftKey(key)) {
        if (focus.timeNavIndex == 0) {
            if (m_tab.inputs().onBack)
                m_tab.inputs().onBack();
        } else {
            m_tab.updateFocus([](GuideFocusRecord &f) { --f.timeNavIndex; });
        }
        return KeyResult::handled;
    }
    if (isRightKey(key)) {
        if (focus.timeNavIndex < 2)
            m_tab.updateFocus([](GuideFocusRecord &f) { ++f.timeNavIndex; });
        return KeyResult::handled;
    }
    if (isDownKey(key)) {
        // With no channels there is no row to enter, so Down is swallowed and the bar keeps the
        // focus. Otherwise the grid is entered in the channel column at the remembered
        // channelIndex, and the programme is cleared because that column has none.
        if (!m_tab.inputs().channels.isEmpty()) {
            m_tab.updateFocus([](GuideFocusRecord &f) {
                f.zone = GuideZone::grid;
                f.gridColumn = 0;
                f.program.reset();
            });
            m_tab.scroller().scrollToChannel(m_tab.rows()->rows(), focus.channelIndex);
        }
        return KeyResult::handled;
    }
    if (isUpKey(key)) {
        if (m_tab.inputs().onNavigateUp)
            m_tab.inputs().onNavigateUp();
        return KeyResult::handled;
    }
    if (isSelectKey(key)) {
        switch (focus.timeNavIndex) {
        case 0:
            m_tab.shiftTimeRange(-2);
            break;
        case 1:
            // The day picker opens on the press while Select is still down. Suppressing it until
            // key-up lets the guard in handleKeyEvent swallow the rest of this press instead of
            // treating it as a new action.
            if (FocusManager *manager = m_tab.focusManager())
                manager->guards().selectKeyUp.suppressUntilKeyUp();
            m_tab.openDayPicker();
            break;
        default:
            m_tab.shiftTimeRange(2);
            break;
        }
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

KeyResult GuideKeys::handleGridKey(int key)
{
    const GuideFocusRecord &focus = m_tab.focusRecord();
    const bool programColumn = focus.gridColumn == 1;
    if (isUpKey(key) || isDownKey(key)) {
        // Up and Down follow the displayed order, which differs from the channel indexes when
        // sources are grouped. If channels 0 and 2 share one source and 1 has another, the order
        // is 0, 2, 1, so Down from 0 goes to 2.
        const QList<int> order = guideChannelOrder(m_tab.rows()->rows());
        const qsizetype pos = order.indexOf(focus.channelIndex);
        std::optional<int> target;
        if (isUpKey(key)) {
            // Position 0 is the top row and -1 means the focused channel is not among the rows;
            // both leave for the day chip, which also keeps order[pos - 1] in range.
            if (pos <= 0) {
                m_tab.updateFocus([](GuideFocusRecord &f) {
                    f.zone = GuideZone::timeNav;
                    f.timeNavIndex = 1;
                });
                return KeyResult::handled;
            }
            target = order[pos - 1];
        } else if (pos >= 0 && pos < order.size() - 1) {
            target = order[pos + 1];
        }
        if (target) {
            m_tab.updateFocus([this, target](GuideFocusRecord &f) {
                f.channelIndex = *target;
                // In the programme column the old programme belongs to the row being left, so the
                // new row's current one replaces it.
                if (f.gridColumn == 1)
                    f.program = m_tab.findCurrentProgram(*target);
            });
            m_tab.scroller().scrollToChannel(m_tab.rows()->rows(), *target);
        }
        return KeyResult::handled;
    }
    if (isRightKey(key)) {
        if (!programColumn) {
            // A channel with no programme to focus keeps the focus in the channel column, though
            // Right still counts as handled.
            if (const GuideProgram p = m_tab.findCurrentProgram(focus.channelIndex)) {
                m_tab.updateFocus([p](GuideFocusRecord &f) {
                    f.gridColumn = 1;
                    f.program = p;
                });
                m_tab.scroller().scrollToProgramTime(m_tab.timeWindow(), *p);
            }
        } else {
            navigateToAdjacentProgram(focus.channelIndex, true);
        }
        return KeyResult::handled;
    }
    if (isLeftKey(key)) {
        if (!programColumn) {
            // Left steps back one programme at a time; when there is no earlier one, or the
            // focused record is not in the channel's list, focus returns to the channel column.
            if (m_tab.inputs().onBack)
                m_tab.inputs().onBack();
        } else if (!navigateToAdjacentProgram(focus.channelIndex, false)) {
            m_tab.updateFocus([](GuideFocusRecord &f) {
                f.gridColumn = 0;
                f.program.reset();
            });
        }
        return KeyResult::handled;
    }
    if (isSelectKey(key)) {
        // The index is checked because it is remembered in the focus record apart from the channel
        // list it points into.
        if (m_tab.channelInRange(focus.channelIndex)) {
            const LiveTvChannel &channel = m_tab.inputs().channels[focus.channelIndex];
            if (!programColumn) {
                m_tab.tune(channel);
            } else if (focus.program) {
                m_tab.activateProgram(channel, focus.program);
            }
        }
        return KeyResult::handled;
    }
    if (key == kFavoriteKey) {
        if (programColumn)
            return KeyResult::ignored;
        if (m_tab.channelInRange(focus.channelIndex) && m_tab.inputs().onToggleFavorite)
            m_tab.inputs().onToggleFavorite(m_tab.inputs().channels[focus.channelIndex]);
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

std::optional<std::pair<LiveTvChannel, GuideProgram>> GuideKeys::focusedProgramTarget() const
{
    const GuideFocusRecord &focus = m_tab.focusRecord();
    if (focus.zone != GuideZone::grid || focus.gridColumn != 1 || !focus.program
        || !m_tab.channelInRange(focus.channelIndex))
        return std::nullopt;
    return std::make_pair(m_tab.inputs().channels[focus.channelIndex], focus.program);
}

namespace {

// What names one airing across reloads: the channel, the times and the
// first id the programme has.
struct AiringIdentity
{
    QString scope;
    std::optional<qint64> beginsAt;
    std::optional<qint64> endsAt;
    std::optional<std::pair<QString, QString>> id;
    bool operator==(const AiringIdentity &) const = default;
};

// The kind of id is stored beside its value, so a guid "5" and a key "5" do not compare equal. A
// programme with no usable id is identified by its channel scope and times alone.
AiringIdentity guideAiringIdentity(const LiveTvChannel &channel, const LiveTvProgram &program)
{
    AiringIdentity identity{liveTvChannelScopeKey(channel), program.beginsAt, program.endsAt, std::nullopt};
    if (program.ratingKey && !program.ratingKey->isEmpty())
        identity.id = std::make_pair(QStringLiteral("ratingKey"), *program.ratingKey);
    else if (program.guid && !program.guid->isEmpty())
        identity.id = std::make_pair(QStringLiteral("guid"), *program.guid);
    else if (program.key && !program.key->isEmpty())
        identity.id = std::make_pair(QStringLiteral("key"), *program.key);
    return identity;
}

} // namespace

KeyResult GuideKeys::handleFocusedProgramSelectKey(const AppKeyEvent &event)
{
    const auto target = focusedProgramTarget();
    if (!target)
        return KeyResult::ignored;
    FocusManager *manager = m_tab.focusManager();
    if (!manager)
        return KeyResult::ignored;
    const int channelIndex = m_tab.focusRecord().channelIndex;
    const AiringIdentity identity = guideAiringIdentity(target->first, *target->second);
    // The tab owns this object: while the tab lives, so does it.
    QPointer<GuideTabState> tab(&m_tab);
    // Yields the focused pair only while it is still the airing on which this event arrived.
    // Comparing identities rather than record pointers lets a hold survive a reload that replaces
    // the records, and the caller then gets the new record.
    const auto current = [tab, this, channelIndex,
                          identity]() -> std::optional<std::pair<LiveTvChannel, GuideProgram>> {
        // The tab test must come first, since focusedProgramTarget reads members of an object that
        // dies with the tab.
        if (!tab || !tab->isMounted() || tab->focusRecord().channelIndex != channelIndex)
            return std::nullopt;
        const auto now = focusedProgramTarget();
        if (!now || !(guideAiringIdentity(now->first, *now->second) == identity))
            return std::nullopt;
        return now;
    };
    return m_longPress.handleKeyEvent(
            manager->guards(), event, [current] { return current().has_value(); },
            [tab, this, current] {
                if (!tab)
                    return;
                // The hold is cleared before the focus is checked again, so it ends even when the
                // airing has changed and no details open.
                m_longPress.reset();
                if (const auto now = current())
                    tab->showProgramDetails(now->first, now->second);
            },
            [tab, target] {
                if (tab)
                    tab->activateProgram(target->first, target->second);
            });
}

KeyResult GuideKeys::handleFocusedProgramContextMenuKey(const AppKeyEvent &event)
{
    if (!isContextMenuKey(event.logicalKey) || !(event.isDown() || event.isRepeat()))
        return KeyResult::ignored;
    const auto target = focusedProgramTarget();
    if (!target)
        return KeyResult::ignored;
    // Ends any Select hold in progress, so that it cannot go on to open the details a second time.
    m_longPress.reset();
    m_tab.showProgramDetails(target->first, target->second);
    return KeyResult::handled;
}

bool GuideKeys::navigateToAdjacentProgram(int channelIndex, bool forward)
{
    const GuideFocusRecord &focus = m_tab.focusRecord();
    if (!m_tab.channelInRange(channelIndex) || !focus.program)
        return false;
    const GuideProgramList &list = m_tab.programsForChannel(m_tab.inputs().channels[channelIndex]);
    // The search compares record pointers, so a focused record from before a reload is not found
    // and no move is made.
    const qsizetype i = list.indexOf(focus.program);
    if (i < 0)
        return false;
    // In a list of three, forward from 2 gives 3 and back from 0 gives -1; both return false,
    // which Left in handleGridKey takes as the cue to leave the column.
    const qsizetype j = forward ? i + 1 : i - 1;
    if (j < 0 || j >= list.size())
        return false;
    const GuideProgram next = list[j];
    m_tab.updateFocus([next](GuideFocusRecord &f) { f.program = next; });
    m_tab.scroller().scrollToProgramTime(m_tab.timeWindow(), *next);
    return true;
}

} // namespace zorvan
