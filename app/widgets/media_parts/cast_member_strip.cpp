/*
 * Keeps the highlight of a row of people and turns keys and clicks into changes of it. The row has
 * a single focus node, made in start once the QML component is complete, and m_focusedIndex tells
 * which card is highlighted within it. Left and Right reach it through _handleKeyEvent, clicks
 * through activateMember, and both store the index before the list is scrolled or the callback
 * runs. setInputs may come before or after start; it replaces members and callbacks as a whole and
 * brings the index back into range.
 */
#include "app/widgets/media_parts/cast_member_strip.h"
#include "app/widgets/followed_rows.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/input_mode.h"
#include "app/keys/key_classification.h"
#include "app/media/items/media_version.h"
#include "app/utils/grid_size_calculator.h"
#include "app/utils/scroll_utils.h"

#include <QQuickWindow>
#include <QVariantMap>

#include <algorithm>

namespace zorvan {

QList<CastMember> castMembersOf(const QList<MediaRole> &roles)
{
    QList<CastMember> members;
    members.reserve(roles.size());
    for (const MediaRole &role : roles)
        members << CastMember{.imagePath = role.thumbPath, .name = role.tag, .secondary = role.role};
    return members;
}

double responsiveCardWidth(QSizeF screenSize, int density)
{
    return GridSizeCalculator::getCellWidth({.windowSize = screenSize}, density, screenSize.width());
}

double castCardWidth(QSizeF screenSize, int density)
{
    return 0.8 * responsiveCardWidth(screenSize, density);
}

CastMemberStripState::CastMemberStripState(QQuickItem *parent) : QQuickItem(parent)
{
    m_memberModel = followedRows(this, &CastMemberStripState::memberList, &CastMemberStripState::membersChanged);
}

void CastMemberStripState::setInputs(CastMemberStripInputs inputs)
{
    // The old label is read before the new inputs are moved over it, since the node is renamed
    // further down just when the two differ.
    const QString oldLabel = m_inputs.focusLabel;
    m_inputs = std::move(inputs);
    const int count = memberCount();
    // The index is corrected before membersChanged goes out, so that listeners of that signal find
    // it in range: with index 7 focused and five members left it becomes 4, with none left 0.
    if (count == 0)
        setFocusedIndex(0);
    else if (m_focusedIndex > count - 1)
        setFocusedIndex(count - 1);
    if (m_focusNode && oldLabel != m_inputs.focusLabel)
        m_focusNode->setDebugLabel(m_inputs.focusLabel);
    Q_EMIT membersChanged();
}

void CastMemberStripState::componentComplete()
{
    QQuickItem::componentComplete();
    start();
}

void CastMemberStripState::start()
{
    // A second run would connect the node's focus signal twice.
    if (m_mounted)
        return;
    m_focusNode = FocusNode::of(this, true);
    m_focusNode->setDebugLabel(m_inputs.focusLabel);
    m_focusNode->setKeyHandler([this](const AppKeyEvent &event) { return _handleKeyEvent(event); });
    connect(m_focusNode, &FocusNode::hasFocusChanged, this, [this] { _handleFocusChange(); });
    m_mounted = true;
    listenToInputMode();
}

void CastMemberStripState::itemChange(ItemChange change, const ItemChangeData &value)
{
    QQuickItem::itemChange(change, value);
    // The focus manager is looked up by window, so a move to another scene needs a connection to
    // the input mode of the new window.
    if (change == ItemSceneChange)
        listenToInputMode();
}

void CastMemberStripState::listenToInputMode()
{
    // Dropping the previous connection first keeps the strip from following two windows. The
    // signal at the end goes out even without a manager, because isKeyboardMode may answer
    // differently from now on.
    disconnect(m_inputModeConnection);
    if (FocusManager *manager = focusManager())
        m_inputModeConnection = connect(&manager->inputMode(), &InputModeTracker::modeChanged, this,
                                        [this] { Q_EMIT keyboardModeChanged(); });
    Q_EMIT keyboardModeChanged();
}

FocusManager *CastMemberStripState::focusManager() const
{
    return window() ? FocusManager::of(*window()) : nullptr;
}

QVariantList CastMemberStripState::memberList() const
{
    QVariantList list;
    for (const CastMember &member : m_inputs.members)
        list << QVariantMap{{QStringLiteral("name"), member.name},
                            {QStringLiteral("secondary"), member.secondary.value_or(QString())},
                            {QStringLiteral("imagePath"), member.imagePath.value_or(QString())}};
    return list;
}

bool CastMemberStripState::hasFocusNow() const
{
    return m_focusNode && m_focusNode->hasFocus();
}

bool CastMemberStripState::isKeyboardMode() const
{
    FocusManager *manager = focusManager();
    return manager && manager->inputMode().isKeyboardMode();
}

void CastMemberStripState::setScreenSize(QSizeF size)
{
    if (size == m_screenSize)
        return;
    m_screenSize = size;
    Q_EMIT layoutChanged();
}

void CastMemberStripState::setDensity(int density)
{
    if (density == m_density)
        return;
    m_density = density;
    Q_EMIT layoutChanged();
}

void CastMemberStripState::setRow(QQuickItem *row)
{
    if (row == m_row)
        return;
    m_row = row;
    Q_EMIT rowChanged();
}

void CastMemberStripState::setFocusedIndex(int index)
{
    if (index == m_focusedIndex)
        return;
    m_focusedIndex = index;
    Q_EMIT focusedIndexChanged();
}

void CastMemberStripState::requestFocus()
{
    if (m_inputs.members.isEmpty() || !m_focusNode)
        return;
    m_focusNode->requestFocus();
    _scrollToFocusedMember();
}

void CastMemberStripState::activateMember(int index)
{
    // The index is checked here because _activateMember stores it and hands it to the callback
    // without a check.
    if (!m_inputs.onMemberSelected || index < 0 || index >= memberCount())
        return;
    _activateMember(index);
}

void CastMemberStripState::_activateMember(int index)
{
    setFocusedIndex(index);
    if (m_focusNode)
        m_focusNode->requestFocus();
    if (m_inputs.onMemberSelected)
        m_inputs.onMemberSelected(index);
}

KeyResult CastMemberStripState::_handleKeyEvent(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    // Back and the empty strip are passed on first, so the steps below can rely on at least one
    // member.
    if (isBackKey(key) || m_inputs.members.isEmpty())
        return KeyResult::ignored;
    // The callback runs on the key-down event; the key's other events are still taken so that they
    // do not reach the page. Without a callback the key falls through and is ignored.
    if (m_inputs.onMemberSelected && isSelectKey(key)) {
        if (event.isDown())
            m_inputs.onMemberSelected(m_focusedIndex);
        return KeyResult::handled;
    }
    if (event.isUp())
        return KeyResult::ignored;
    // Left on the first card and Right on the last also count as handled, which keeps the focus
    // from leaving the strip sideways.
    if (isLeftKey(key)) {
        _moveFocus(-1);
        return KeyResult::handled;
    }
    if (isRightKey(key)) {
        _moveFocus(1);
        return KeyResult::handled;
    }
    if (isUpKey(key) && m_inputs.onNavigateUp) {
        m_inputs.onNavigateUp();
        return KeyResult::handled;
    }
    if (isDownKey(key) && m_inputs.onNavigateDown) {
        m_inputs.onNavigateDown();
        return KeyResult::handled;
    }
    return KeyResult::ignored;
}

void CastMemberStripState::_moveFocus(int step)
{
    if (m_inputs.members.isEmpty())
        return;
    const int next = std::clamp(m_focusedIndex + step, 0, memberCount() - 1);
    if (next == m_focusedIndex)
        return;
    setFocusedIndex(next);
    _scrollToFocusedMember();
}

double CastMemberStripState::focusedScrollTarget(double visibleWidth, double maxOffset) const
{
    const double extent = cardExtent();
    // With an extent of 200 and a view of 600, index 4 gives 4 * 200 + 100 - 300 = 600, which a
    // maxOffset of 500 cuts to 500; index 0 gives -200 and so 0. The inner max keeps the upper
    // bound from falling below 0, which std::clamp does not allow.
    return std::clamp(m_focusedIndex * extent + extent / 2 - visibleWidth / 2, 0.0, std::max(0.0, maxOffset));
}

void CastMemberStripState::_scrollToFocusedMember()
{
    if (m_row)
        scrollListToIndex(m_row, m_focusedIndex, cardExtent(), 0);
}

void CastMemberStripState::_handleFocusChange()
{
    if (m_mounted)
        Q_EMIT hasFocusNowChanged();
}

} // namespace zorvan
