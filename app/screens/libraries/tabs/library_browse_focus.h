#pragma once

#include "app/keys/key_event.h"

#include <QObject>
#include <QQuickItem>
#include <QSet>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorvan {

class FocusNode;
class LibraryBrowseOptions;

// The focus nodes of the browse tab's chrome: the three chips and the alpha
// bar, whose anchors QML places, the keys of the chips, where the keys of a
// grid cell go, and a revision bumped whenever a watched node gains or loses
// the focus. LibraryBrowseTabContent.qml reads it as the tab's `focusNodes`.
// UI thread only.
class LibraryBrowseFocus : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")
    // Bumped whenever one of the tab's watched focus nodes gains or loses the focus.
    Q_PROPERTY(int focusRevision READ focusRevision NOTIFY focusRevisionChanged)

public:
    // Key targets of a cell: the cell index it moves to, -1 for the default
    // traversal (no handler), -2 for the chips (Up from the first row), -3
    // for the side rail (Left from the first column), -4 for the alpha bar.
    enum CellTarget { targetDefault = -1, targetChips = -2, targetSidebar = -3, targetAlphaBar = -4 };

    // What the chips' keys and the cell targets read of the tab and ask of it.
    struct Hooks
    {
        // The number of cells.
        std::function<int()> count;
        // The alpha bar is shown beside the grid (not on phones).
        std::function<bool()> alphaBarBeside;
        // Back, or Up on a chip.
        std::function<void()> back;
        // Down on a chip.
        std::function<void()> toGrid;
        // Left on the grouping chip.
        std::function<void()> toSidebar;
    };

    // The chips' visibility and select come from `options`, the tab's, which
    // outlives this.
    LibraryBrowseFocus(LibraryBrowseOptions &options, Hooks hooks, QObject *parent = nullptr);
    ~LibraryBrowseFocus() override;

    int focusRevision() const { return m_focusRevision; }
    // `label` is "grouping_chip", "filters_chip" or "sort_chip".
    FocusNode *chipFocusNode(const QString &label) const;
    Q_INVOKABLE QQuickItem *chipFocusAnchor(const QString &label) const;
    FocusNode *alphaBarFocusNode() const;
    Q_INVOKABLE QQuickItem *alphaBarFocusAnchor() const;
    Q_INVOKABLE bool isNodeFocused(QQuickItem *anchor) const;
    // Bumps the revision whenever `node` gains or loses the focus.
    void watchFocus(FocusNode *node);
    // The key rules of a chip.
    KeyResult handleChipKey(const QString &label, const AppKeyEvent &event);
    Q_INVOKABLE int cellUpTarget(int index, int columns) const;
    Q_INVOKABLE int cellDownTarget(int index, int columns) const;
    Q_INVOKABLE int cellLeftTarget(int index, int columns) const;
    Q_INVOKABLE int cellRightTarget(int index, int columns) const;
    // Takes the anchors out of the scene and drops them (the tab went away).
    void dropAnchors();

    static void requestFocusNow(FocusNode *node);

Q_SIGNALS:
    void focusRevisionChanged();

private:
    LibraryBrowseOptions &m_options;
    Hooks m_hooks;
    std::unique_ptr<QQuickItem> m_groupingChip;
    std::unique_ptr<QQuickItem> m_filtersChip;
    std::unique_ptr<QQuickItem> m_sortChip;
    std::unique_ptr<QQuickItem> m_alphaBar;
    QSet<FocusNode *> m_watchedNodes;
    int m_focusRevision = 0;
};

} // namespace zorvan
