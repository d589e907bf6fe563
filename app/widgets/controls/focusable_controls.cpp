/*
 * Handles key input for a slider, a row of actions and a back button, and picks the colours of tab
 * chips and the back button. The key classes install a handler on a focusable wrapper, and its
 * result says whether the key was used up or goes on to whatever handles it next. The action row
 * keeps its actions and wrappers in slots by index, which the arrow keys search for an enabled
 * neighbour. The colour classes compute from their current inputs when read, so their signals must
 * announce each input change.
 */
#include "app/widgets/controls/focusable_controls.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"
#include "app/navigation/navigator.h"
#include "app/utils/enum_names.h"

#include <QMetaMethod>
#include <QQuickWindow>

#include <algorithm>

namespace zorvan {

// With the range 0 to 10, 4 divisions give 2.5 and 0 divisions give 0.5. Testing for at least 1
// also keeps a zero count out of the division.
qreal sliderStep(qreal min, qreal max, int divisions)
{
    return divisions >= 1 ? (max - min) / divisions : 0.05 * (max - min);
}

void FocusableSliderKeys::setTarget(FocusableWrapperState *target)
{
    if (m_target == target)
        return;
    // The handler captures this object, so the old wrapper is released before the new one is
    // taken; otherwise both would send keys here.
    if (m_target)
        m_target->setKeyEventHandler({});
    m_target = target;
    if (m_target)
        m_target->setKeyEventHandler([this](const AppKeyEvent &event) { return handleKey(event); });
    Q_EMIT targetChanged();
}

KeyResult FocusableSliderKeys::handleKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    if (isLeftKey(key) || isRightKey(key)) {
        // Key-up is used up without a move, so a press counts one step on its way down.
        if (event.isUp())
            return KeyResult::handled;
        const qreal step = sliderStep(m_from, m_to, m_divisions);
        // The bounds are sorted because std::clamp needs low before high. With a range from 0 to 1
        // and a step of 0.05, Right at 0.98 gives 1.03, clamped to 1. In a reversed range the step
        // is negative, so Right still heads for `to`.
        const qreal next =
                std::clamp(m_value + (isRightKey(key) ? step : -step), std::min(m_from, m_to), std::max(m_from, m_to));
        // The owner sets the new value (it may refuse it).
        Q_EMIT moved(next);
        return KeyResult::handled;
    }
    if (isSelectKey(key) && event.isDown() && m_handlesSelect) {
        Q_EMIT selectPressed();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

bool FocusableAction::isEnabled() const
{
    // Connecting a handler emits no enabledChanged, which is why componentComplete announces it
    // once QML has made its connections.
    return m_enabled && isSignalConnected(QMetaMethod::fromSignal(&FocusableAction::pressed));
}

void FocusableAction::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    Q_EMIT enabledChanged();
}

FocusableActionBarState::FocusableActionBarState(QQuickItem *parent) : QQuickItem(parent) {}

bool FocusableActionBarState::Slot::enabled() const
{
    // Both pointers turn null when their object is deleted, so a gap or a dead entry counts as
    // disabled.
    return action && wrapper && action->isEnabled();
}

FocusManager *FocusableActionBarState::manager() const
{
    return window() ? FocusManager::of(*window()) : nullptr;
}

bool FocusableActionBarState::given(void (FocusableActionBarState::*signal)()) const
{
    return isSignalConnected(QMetaMethod::fromSignal(signal));
}

void FocusableActionBarState::attachAction(int index, FocusableAction *action, FocusableWrapperState *wrapper)
{
    if (index < 0 || !action || !wrapper)
        return;
    // Indices may arrive out of order: attaching 2 first makes three slots, with 0 and 1 empty
    // until their turn.
    if (std::size_t(index) >= m_slots.size())
        m_slots.resize(index + 1);
    m_slots[index] = {action, wrapper};
    // The handler keeps the index, not a reference to the slot, since a later resize can move the
    // slots in memory.
    wrapper->setKeyEventHandler([this, index](const AppKeyEvent &event) { return handleKey(index, event); });
    connect(wrapper, &FocusableWrapperState::focusedChanged, this, &FocusableActionBarState::updateRowFocus,
            Qt::UniqueConnection);
    // The initial row focus is taken without telling anyone.
    m_rowFocused = m_rowFocused || wrapper->isFocused();
}

void FocusableActionBarState::detachAction(int index)
{
    if (index < 0 || std::size_t(index) >= m_slots.size())
        return;
    if (m_slots[index].wrapper) {
        m_slots[index].wrapper->setKeyEventHandler({});
        disconnect(m_slots[index].wrapper, nullptr, this, nullptr);
    }
    // The slot is emptied, not erased, because the other wrappers' handlers hold their own
    // indices.
    m_slots[index] = {};
}

void FocusableActionBarState::updateRowFocus()
{
    const bool focused = std::any_of(m_slots.begin(), m_slots.end(),
                                     [](const Slot &slot) { return slot.wrapper && slot.wrapper->isFocused(); });
    if (focused == m_rowFocused)
        return;
    // Stored before the signals, so a listener that reads `rowFocused` sees the new state.
    m_rowFocused = focused;
    Q_EMIT rowFocusedChanged();
    Q_EMIT rowFocusChanged(focused);
}

std::optional<int> FocusableActionBarState::nextEnabledIndex(int index) const
{
    // Starting at -1 searches from slot 0.
    for (int i = index + 1; i < int(m_slots.size()); ++i) {
        if (m_slots[i].enabled())
            return i;
    }
    return std::nullopt;
}

std::optional<int> FocusableActionBarState::previousEnabledIndex(int index) const
{
    // An index beyond the end is brought back: 9 with three slots starts at slot 2.
    for (int i = std::min(index, int(m_slots.size())) - 1; i >= 0; --i) {
        if (m_slots[i].enabled())
            return i;
    }
    return std::nullopt;
}

bool FocusableActionBarState::requestFocusOnFirst()
{
    const std::optional<int> first = nextEnabledIndex(-1);
    return first && m_slots[*first].wrapper->requestFocus();
}

KeyResult FocusableActionBarState::handleKey(int index, const AppKeyEvent &event)
{
    FocusManager *focus = manager();
    if (!focus || index >= int(m_slots.size()))
        return KeyResult::ignored;
    // Back is tried first, and only with a listener; without one the key runs on through the tests
    // below.
    if (given(&FocusableActionBarState::back)) {
        const KeyResult result = handleBackKeyAction(focus->guards(), event, [this] { Q_EMIT back(); });
        if (result != KeyResult::ignored)
            return result;
    }
    const int key = event.logicalKey;
    // Select comes before the key-up filter because handleOneShotSelect is given all phases of the
    // press.
    if (isSelectKey(key)) {
        QPointer<FocusableAction> action = m_slots[index].action;
        return handleOneShotSelect(event, [action] {
            // Checked when the callback runs: the action may have been deleted or disabled since
            // the key arrived.
            if (action && action->isEnabled())
                Q_EMIT action->pressed();
        });
    }
    if (!event.isDown() && !event.isRepeat())
        return KeyResult::ignored;
    if (isUpKey(key) || isDownKey(key)) {
        const auto signal =
                isUpKey(key) ? &FocusableActionBarState::navigateUp : &FocusableActionBarState::navigateDown;
        // Ignoring the key here leaves it to the default traversal.
        if (!given(signal))
            return KeyResult::ignored;
        Q_EMIT(this->*signal)();
        return KeyResult::handled;
    }
    // With slots enabled, disabled, enabled, Left on 2 focuses 0. The key is used up even when
    // nothing moves.
    if (isLeftKey(key)) {
        if (const std::optional<int> previous = previousEnabledIndex(index))
            m_slots[*previous].wrapper->requestFocus();
        else if (given(&FocusableActionBarState::navigateLeft))
            Q_EMIT navigateLeft();
        return KeyResult::handled;
    }
    if (isRightKey(key)) {
        if (const std::optional<int> next = nextEnabledIndex(index))
            m_slots[*next].wrapper->requestFocus();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

TabChipColors::TabChipColors(QObject *parent) : QObject(parent)
{
    // `background` and `label` notify through colorsChanged alone, so an input missing from this
    // list would leave bindings with stale colours.
    for (auto input : {
                 &TabChipColors::selectedChanged,
                 &TabChipColors::focusedInKeyboardModeChanged,
                 &TabChipColors::tvChanged,
                 &TabChipColors::primaryChanged,
                 &TabChipColors::onPrimaryChanged,
                 &TabChipColors::surfaceChanged,
                 &TabChipColors::onSurfaceChanged,
                 &TabChipColors::secondaryContainerChanged,
                 &TabChipColors::onSecondaryContainerChanged,
         })
        connect(this, input, this, &TabChipColors::colorsChanged);
}

QColor TabChipColors::background() const
{
    // Must precede the next test, which is also true for a focused chip and would drop the mix.
    if (m_selected && m_focused)
        return mixColors(m_primary, m_surface, 0.25);
    if (m_focused || (m_selected && m_tv))
        return m_primary;
    if (m_selected)
        return withAlpha(m_onSurface, 0.22);
    if (!m_tv)
        return withAlpha(m_onSurface, 0.08);
    return withAlpha(m_secondaryContainer, 0.38);
}

QColor TabChipColors::label() const
{
    // Pairs with the primary backgrounds, the mixed one included, since m_focused covers selected
    // and focused.
    if (m_focused || (m_selected && m_tv))
        return m_onPrimary;
    if (m_selected)
        return m_onSurface;
    if (!m_tv)
        return withAlpha(m_onSurface, 0.7);
    return m_onSecondaryContainer;
}

BackButtonColors::BackButtonColors(QObject *parent) : QObject(parent)
{
    connect(this, &BackButtonColors::styleChanged, this, &BackButtonColors::colorsChanged);
    connect(this, &BackButtonColors::darkChanged, this, &BackButtonColors::colorsChanged);
}

void BackButtonColors::setStyle(BackButtonStyle style)
{
    if (m_style == style)
        return;
    m_style = style;
    Q_EMIT styleChanged();
}

QString BackButtonColors::styleName() const
{
    return enumName(m_style);
}

void BackButtonColors::setStyleName(const QString &name)
{
    // An unknown name also replaces a style set earlier: `video` followed by a misspelt name ends
    // as circular.
    setStyle(enumFromName<BackButtonStyle>(name).value_or(BackButtonStyle::circular));
}

QColor BackButtonColors::icon() const
{
    if (m_style == BackButtonStyle::plain)
        return m_dark ? QColor(Qt::white) : QColor(Qt::black);
    return QColor(Qt::white);
}

QColor BackButtonColors::rest() const
{
    return m_style == BackButtonStyle::circular ? withAlpha(Qt::black, 0.3) : QColor(Qt::transparent);
}

QColor BackButtonColors::hover() const
{
    switch (m_style) {
    case BackButtonStyle::circular:
        return withAlpha(Qt::black, 0.5);
    case BackButtonStyle::plain:
        // Follows the theme through icon(): white at 0.2 when dark, black at 0.2 when light.
        return withAlpha(icon(), 0.2);
    case BackButtonStyle::video:
        // The video style takes the shared return below.
        break;
    }
    return withAlpha(Qt::black, 0.3);
}

void AppBarBackButtonAction::setTarget(FocusableWrapperState *target)
{
    if (m_target == target)
        return;
    if (m_target)
        m_target->setKeyEventHandler({});
    m_target = target;
    if (m_target) {
        m_target->setKeyEventHandler([this](const AppKeyEvent &event) {
            if (event.logicalKey != Qt::Key_Space)
                return KeyResult::ignored;
            // Repeats and key-up are used up without pressing again, so holding Space presses
            // once.
            if (event.isDown())
                press();
            return KeyResult::handled;
        });
    }
    Q_EMIT targetChanged();
}

void AppBarBackButtonAction::press()
{
    if (!m_popsRoute) {
        Q_EMIT pressed();
        return;
    }
    // The target doubles as the starting point for finding the navigator; without either, nothing
    // is popped. `pressed` is not emitted on this path.
    if (Navigator *navigator = m_target ? Navigator::of(m_target) : nullptr)
        navigator->maybePop();
}

} // namespace zorvan
