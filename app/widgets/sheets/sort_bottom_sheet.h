#pragma once

#include "app/keys/key_event.h"
#include "app/media/loading/library_query.h"

#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

struct SortBottomSheetInputs
{
    QList<MediaSort> sortOptions;
    std::optional<MediaSort> selectedSort;
    bool isDescending = false;
    std::function<void(const MediaSort &, bool descending)> onSortChanged;
    std::function<void()> onClear;
    // The header's back action; none hides the back arrow.
    std::function<void()> onBack;
    // Closes the overlay sheet host the sheet is shown in.
    std::function<void()> close;
};

// The sort options of a list with a radio mark each; the selected row also
// shows an ascending/descending control. It reports every choice at once
// and closes itself after a direction change or "Clear"; the host applies
// the last reported choice once it has closed. SortBottomSheet.qml draws it.
// UI thread only.
class SortBottomSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by its host")
    Q_PROPERTY(QStringList titles READ titles CONSTANT)
    Q_PROPERTY(int selectedIndex READ selectedIndex NOTIFY selectedIndexChanged)
    Q_PROPERTY(bool descending READ isDescending NOTIFY descendingChanged)
    Q_PROPERTY(bool hasBack READ hasBack CONSTANT)
    Q_PROPERTY(int initialFocusIndex READ initialFocusIndex CONSTANT)
    Q_PROPERTY(int initialScrollIndex READ initialScrollIndex CONSTANT)

public:
    explicit SortBottomSheetState(SortBottomSheetInputs inputs, QObject *parent = nullptr);

    QStringList titles() const;
    // The row shown selected; -1 when none is.
    int selectedIndex() const;
    bool isDescending() const { return m_currentDescending; }
    bool hasBack() const { return bool(m_inputs.onBack); }
    // The row that takes the first focus: the selected sort's, the first
    // row without one, -1 when the selected sort is not offered.
    int initialFocusIndex() const;
    // The row to scroll to when the sheet opens; 0 for no scroll.
    int initialScrollIndex() const;
    const std::optional<MediaSort> &currentSort() const { return m_currentSort; }

    Q_INVOKABLE void handleSortSelect(int index);
    Q_INVOKABLE void handleDirectionChange(int index, bool descending);
    Q_INVOKABLE void handleClear();
    Q_INVOKABLE void back();
    // Arrow left and right on the selected row change the direction.
    KeyResult handleRowKey(int index, const AppKeyEvent &event);
    Q_INVOKABLE bool rowKey(int index, int key, bool isRepeat);

Q_SIGNALS:
    // Each only when it moved.
    void selectedIndexChanged();
    void descendingChanged();

private:
    int indexOfKey(const QString &key) const;

    SortBottomSheetInputs m_inputs;
    std::optional<MediaSort> m_currentSort;
    bool m_currentDescending;
};

} // namespace zorvan
