#pragma once

#include "app/live_tv/screens/tabs/guide_programs.h"
#include "app/utils/listenable_selector.h"

#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

class GuideTabState;

// The guide's two focus zones: the time navigation bar and the grid.
enum class GuideZone { timeNav, grid };

// Which element of the guide is highlighted. The guide holds one focus node;
// its elements follow this record instead of taking focus themselves.
struct GuideFocusRecord
{
    int channelIndex = 0;
    int gridColumn = 0; // 0 channel column, 1 programme column
    bool hasFocus = false;
    GuideProgram program; // compared as the same record
    int timeNavIndex = 1; // 0 previous, 1 day chip, 2 next
    GuideZone zone = GuideZone::timeNav;

    friend bool operator==(const GuideFocusRecord &, const GuideFocusRecord &) = default;

    bool isTimeNavSelected(int index) const { return hasFocus && zone == GuideZone::timeNav && timeNavIndex == index; }
    bool isChannelSelected(int index) const
    {
        return hasFocus && zone == GuideZone::grid && gridColumn == 0 && channelIndex == index;
    }
    bool isProgramSelected(int index, const GuideProgram &candidate) const
    {
        return hasFocus && zone == GuideZone::grid && gridColumn == 1 && channelIndex == index && program
                && program == candidate;
    }
};

// The published focus record; notifies only when a different one is published.
class GuideFocusSnapshot : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("owned by the guide tab: GuideTabState.focusSnapshot")
public:
    using QObject::QObject;
    const GuideFocusRecord &record() const { return m_record; }
    void publish(const GuideFocusRecord &record);

Q_SIGNALS:
    void changed();

private:
    GuideFocusRecord m_record;
};

// One highlighted element's flag: a time navigation element, a channel cell
// or a programme block. It follows the guide's focus record and reports only
// when its own flag changes, so a focus move touches two or three elements.
class GuideFocusSelector : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/live_tv/screens/tabs/guide_tab_state.h")
    Q_PROPERTY(zorvan::GuideTabState *tab READ tab WRITE setTab NOTIFY tabChanged)
    Q_PROPERTY(Kind kind READ kind WRITE setKind NOTIFY kindChanged)
    // The time navigation index, or the channel index of a cell or block.
    Q_PROPERTY(int index READ index WRITE setIndex NOTIFY indexChanged)
    // A block's position in its channel's programmes.
    Q_PROPERTY(int programIndex READ programIndex WRITE setProgramIndex NOTIFY programIndexChanged)
    Q_PROPERTY(bool selected READ isSelected NOTIFY selectedChanged)

public:
    enum Kind { timeNav, channel, program };
    Q_ENUM(Kind)

    explicit GuideFocusSelector(QObject *parent = nullptr);
    ~GuideFocusSelector() override;

    GuideTabState *tab() const { return m_tab; }
    void setTab(GuideTabState *tab);
    Kind kind() const { return m_kind; }
    void setKind(Kind kind);
    int index() const { return m_index; }
    void setIndex(int index);
    int programIndex() const { return m_programIndex; }
    void setProgramIndex(int index);
    bool isSelected() const { return m_selected.value(); }

Q_SIGNALS:
    void tabChanged();
    void kindChanged();
    void indexChanged();
    void programIndexChanged();
    void selectedChanged();

private:
    bool select() const;
    void relisten();

    QPointer<GuideTabState> m_tab;
    Kind m_kind = timeNav;
    int m_index = -1;
    int m_programIndex = -1;
    ListenableSelector<bool> m_selected;
};

} // namespace zorvan
