/*
 * Lets the user move through a sorted list by first letter, with a letter bar for keys and pointer
 * and a scroll handle with a draggable thumb. Both build an AlphaJumpHelper from the first
 * characters and turn a chosen letter into an item index for the onJump callback. The bar may
 * display fewer letters than the helper holds; its highlight is an index into the displayed ones
 * and is clamped whenever they change. Arrow keys jump after a debounce, the pointer at once. The
 * handle hides after a delay, but not during a drag.
 */
#include "app/screens/libraries/alpha_jump_bar.h"

#include "app/focus/focus_node.h"
#include "app/focus/key_actions.h"
#include "app/keys/key_classification.h"

#include <algorithm>
#include <cmath>

namespace zorvan {

// ---- jump bar ----

AlphaJumpBarState::AlphaJumpBarState(FocusNode *focusNode, KeyPressGuards *guards, QObject *parent)
    : QObject(parent), m_focusNode(focusNode), m_guards(guards)
{
    if (m_focusNode) {
        m_focusNode->setKeyHandler([this](const AppKeyEvent &event) { return handleKey(event); });
        connect(m_focusNode, &FocusNode::hasFocusChanged, this,
                [this] { setHasFocus(m_focusNode && m_focusNode->hasFocus()); });
    }
}

AlphaJumpBarState::~AlphaJumpBarState()
{
    // The debounce and the key handler both capture this object, and the focus node may outlive
    // it, so both are cut off here. The focus connection ends by itself with its context object.
    m_debounce.stop();
    if (m_focusNode)
        m_focusNode->setKeyHandler({});
}

void AlphaJumpBarState::setInputs(AlphaJumpBarInputs inputs)
{
    // Compares storage, not contents: a copy of the same list counts as unchanged, while an equal
    // list built separately causes a rebuild. Two empty lists count as the same.
    const bool sameLetters = inputs.characters.isSharedWith(m_inputs.characters)
            || (inputs.characters.isEmpty() && m_inputs.characters.isEmpty());
    const bool rebuild = !sameLetters || inputs.descending != m_inputs.descending || m_helper.letters().isEmpty();
    m_inputs = std::move(inputs);
    if (rebuild)
        rebuildHelper();
    // Notifies even without a rebuild, since the current letter may have changed.
    m_sections.notify();
}

void AlphaJumpBarState::rebuildHelper()
{
    m_helper = AlphaJumpHelper(m_inputs.characters, m_inputs.descending);
    // No layout with a height of zero or more gives -1 slots, so the next one recomputes the
    // displayed letters. Until then the full list is displayed.
    m_lastSlotCount = -1;
    m_displayed = m_helper.letters();
    clampHighlight();
}

void AlphaJumpBarState::layout(double height)
{
    m_height = height;
    const int before = m_lastSlotCount;
    updateDisplayed(height);
    if (before != m_lastSlotCount)
        m_sections.notify();
}

void AlphaJumpBarState::updateDisplayed(double height)
{
    const int slots = int(std::floor(height / slotExtent));
    if (slots == m_lastSlotCount)
        return;
    m_lastSlotCount = slots;
    // Only lists longer than fixedAlphabetSize are thinned to the slots; shorter ones stay whole
    // and their letters get less height each.
    if (m_helper.letters().size() > fixedAlphabetSize)
        m_displayed = m_helper.displayLetters(slots);
    else
        m_displayed = m_helper.letters();
    clampHighlight();
}

void AlphaJumpBarState::clampHighlight()
{
    if (m_displayed.isEmpty())
        m_highlight = 0;
    else
        m_highlight = std::clamp(m_highlight, 0, int(m_displayed.size()) - 1);
}

double AlphaJumpBarState::slotHeight() const
{
    return m_displayed.isEmpty() ? 0 : m_height / double(m_displayed.size());
}

double AlphaJumpBarState::circleDiameter() const
{
    // At a slot height of 15 the circle is 13 and the font 8.7; at 10 both stop at their lower
    // bounds, 10 and 7.
    return std::clamp(slotHeight() - 2, 10.0, 18.0);
}

double AlphaJumpBarState::fontSize() const
{
    return std::clamp(slotHeight() * 0.58, 7.0, 10.0);
}

// Maps a letter to the last displayed one at or before it. With A to F in the list and A, D, F
// displayed, C gives A and E gives D. A letter the list does not have gives the first displayed
// one.
QString AlphaJumpBarState::nearestDisplayed(const QString &letter) const
{
    if (letter.isEmpty())
        return {};
    if (m_displayed.isEmpty() || m_displayed.contains(letter))
        return letter;
    const QStringList &all = m_helper.letters();
    const qsizetype position = all.indexOf(letter);
    if (position < 0)
        return m_displayed.first();
    QString best;
    for (const QString &shown : m_displayed) {
        if (all.indexOf(shown) <= position)
            best = shown;
    }
    return best.isEmpty() ? m_displayed.first() : best;
}

int AlphaJumpBarState::letterIndexFromDy(double dy, double height) const
{
    if (m_displayed.isEmpty() || height <= 0)
        return 0;
    const int count = int(m_displayed.size());
    // With 27 letters over a height of 270, dy 95 gives 9.5 and so index 9. The clamp covers a
    // pointer dragged past either end, and dy 270, which would give 27.
    return std::clamp(int(std::floor(dy / height * count)), 0, count - 1);
}

void AlphaJumpBarState::setHighlight(int index)
{
    if (index == m_highlight)
        return;
    m_highlight = index;
    m_sections.notify();
}

void AlphaJumpBarState::jumpToLetter(const QString &letter)
{
    if (const auto index = m_helper.indexForLetter(letter); index && m_inputs.onJump)
        m_inputs.onJump(*index);
}

void AlphaJumpBarState::debouncedJump()
{
    // The letter is read when the timer fires, so a run of key presses lands on the final
    // highlight. The bound is tested then because the displayed letters may have shrunk meanwhile.
    m_debounce.start(debounceMs, [this] {
        if (m_highlight < m_displayed.size())
            jumpToLetter(m_displayed.at(m_highlight));
    });
}

KeyResult AlphaJumpBarState::handleKey(const AppKeyEvent &event)
{
    // Select and back come before the filter on press and repeat because their handling also needs
    // the release event.
    if (isSelectKey(event.logicalKey)) {
        return handleOneShotSelect(event, [this] {
            if (m_highlight < m_displayed.size())
                jumpToLetter(m_displayed.at(m_highlight));
        });
    }
    if (isBackKey(event.logicalKey)) {
        const auto back = [this] {
            if (m_inputs.onBack)
                m_inputs.onBack();
        };
        if (m_guards)
            return handleBackKeyAction(*m_guards, event, back);
        // Without guards, back acts on release, but the press is consumed too so that no other
        // handler takes it.
        if (event.kind == KeyEventKind::up)
            back();
        return KeyResult::handled;
    }
    if (event.kind != KeyEventKind::down && event.kind != KeyEventKind::repeat)
        return KeyResult::ignored;
    switch (event.logicalKey) {
    case Qt::Key_Up:
        if (m_highlight > 0) {
            setHighlight(m_highlight - 1);
            debouncedJump();
        }
        // Handled even at the first letter, so holding the key does not move focus out of the bar.
        return KeyResult::handled;
    case Qt::Key_Down:
        if (m_highlight < int(m_displayed.size()) - 1) {
            setHighlight(m_highlight + 1);
            debouncedJump();
        }
        return KeyResult::handled;
    case Qt::Key_Left:
        if (m_inputs.onNavigateLeft)
            m_inputs.onNavigateLeft();
        return KeyResult::handled;
    default:
        return KeyResult::ignored;
    }
}

void AlphaJumpBarState::setHasFocus(bool focused)
{
    if (focused == m_hasFocus)
        return;
    m_hasFocus = focused;
    if (focused) {
        // Focus enters at the letter nearest the list's position. The highlight is set directly
        // because the notify below covers both changes.
        const qsizetype at = m_displayed.indexOf(nearestDisplayed(m_inputs.currentLetter));
        if (at >= 0)
            m_highlight = int(at);
    }
    m_sections.notify();
}

void AlphaJumpBarState::pointerAt(double dy, double height, bool dragging)
{
    const int index = letterIndexFromDy(dy, height);
    // Moving within one letter during a drag does not repeat the jump, while a plain press jumps
    // even on the highlighted letter.
    if (dragging && index == m_highlight)
        return;
    setHighlight(index);
    if (index < m_displayed.size())
        jumpToLetter(m_displayed.at(index));
}

void AlphaJumpBarState::activateLetter(int index)
{
    if (index < 0 || index >= m_displayed.size())
        return;
    setHighlight(index);
    jumpToLetter(m_displayed.at(index));
}

// ---- scroll handle ----

AlphaScrollHandleState::AlphaScrollHandleState(QObject *parent) : QObject(parent) {}

AlphaScrollHandleState::~AlphaScrollHandleState()
{
    m_hideTimer.stop();
}

void AlphaScrollHandleState::setInputs(const QList<LibraryFirstCharacter> &letters, bool descending,
                                       const QString &currentLetter, bool show, std::function<void(int)> onJump)
{
    // The first call builds the helper even if the letters and direction equal the defaults.
    const bool rebuild = !m_hasInputs || !letters.isSharedWith(m_letters) || descending != m_descending;
    const bool wasShown = m_showFlag;
    m_letters = letters;
    m_descending = descending;
    m_currentLetter = currentLetter;
    m_onJump = std::move(onJump);
    m_showFlag = show;
    m_hasInputs = true;
    if (rebuild)
        m_helper = AlphaJumpHelper(m_letters, m_descending);
    // Only a change of the flag acts, so repeated updates do not reveal a handle that has already
    // hidden. The method needs this-> because the parameter has the same name.
    if (show && !wasShown)
        this->show();
    else if (!show && wasShown)
        scheduleHide();
    m_sections.notify();
}

void AlphaScrollHandleState::setShown(bool shown)
{
    if (m_shown == shown)
        return;
    m_shown = shown;
    Q_EMIT visibilityChanged();
}

void AlphaScrollHandleState::show()
{
    m_hideTimer.stop();
    setShown(true);
}

void AlphaScrollHandleState::scheduleHide()
{
    if (m_dragging)
        return;
    m_hideTimer.stop();
    m_hideTimer.start(hideDelayMs, [this] {
        if (!m_dragging)
            setShown(false);
    });
}

void AlphaScrollHandleState::setTrackHeight(double height)
{
    if (height == m_trackHeight)
        return;
    m_trackHeight = height;
    m_sections.notify();
}

double AlphaScrollHandleState::thumbTop() const
{
    // During a drag the thumb follows the pointer's own fraction rather than the list's current
    // letter, which may lag behind.
    const double fraction =
            m_dragging && m_dragFraction ? *m_dragFraction : m_helper.fractionForLetter(m_currentLetter);
    const double span = m_trackHeight - thumbHeight;
    // With 400 of free track, a fraction of 0.25 puts the thumb at 100. A track no taller than the
    // thumb keeps it at 0.
    return span > 0 ? fraction * span : 0;
}

void AlphaScrollHandleState::dragStarted()
{
    m_dragging = true;
    // Starts at the fraction where the thumb already stands, so grabbing it does not move it.
    m_dragFraction = m_helper.fractionForLetter(m_currentLetter);
    m_dragLetter = m_currentLetter;
    m_hideTimer.stop();
    show();
    m_sections.notify();
}

void AlphaScrollHandleState::dragMoved(double dy)
{
    const double span = m_trackHeight - thumbHeight;
    if (span <= 0 || !m_dragFraction)
        return;
    // dy is the movement since the last call and adds up: 20 over a span of 400 adds 0.05.
    m_dragFraction = std::clamp(*m_dragFraction + dy / span, 0.0, 1.0);
    const QString letter = m_helper.letterAtFraction(*m_dragFraction);
    if (letter == m_dragLetter)
        return;
    m_dragLetter = letter;
    m_sections.notify();
    if (m_onJump)
        m_onJump(m_helper.indexForLetter(letter).value_or(0));
}

void AlphaScrollHandleState::dragEnded()
{
    // Cleared before scheduleHide, which returns at once while a drag is on.
    m_dragging = false;
    m_dragLetter.reset();
    m_dragFraction.reset();
    scheduleHide();
    m_sections.notify();
}

QString AlphaScrollHandleState::accessibleValue() const
{
    return m_dragLetter.value_or(m_currentLetter);
}

int AlphaScrollHandleState::letterPosition() const
{
    const QStringList &letters = m_helper.letters();
    if (letters.isEmpty())
        return -1;
    const qsizetype at = letters.indexOf(accessibleValue());
    // A letter missing from the list counts as the first one; only an empty list gives -1.
    return at < 0 ? 0 : int(at);
}

bool AlphaScrollHandleState::canIncrease() const
{
    const int position = letterPosition();
    return position >= 0 && position < int(m_helper.letters().size()) - 1;
}

bool AlphaScrollHandleState::canDecrease() const
{
    return letterPosition() >= 1;
}

void AlphaScrollHandleState::step(int delta)
{
    const int position = letterPosition();
    if (position < 0)
        return;
    // At position 24 of 26 letters a step of 5 stops at 25. A step that cannot move neither shows
    // the handle nor jumps.
    const int target = std::clamp(position + delta, 0, int(m_helper.letters().size()) - 1);
    if (target == position)
        return;
    // Makes the handle visible and starts its hide delay afresh.
    show();
    scheduleHide();
    if (m_onJump)
        m_onJump(m_helper.indexForLetter(m_helper.letters().at(target)).value_or(0));
}

} // namespace zorvan
