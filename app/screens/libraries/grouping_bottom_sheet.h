#pragma once

#include "app/widgets/keyed_list_model.h"

#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

struct GroupingBottomSheetInputs
{
    // The offered groupings in their order, with their labels.
    QStringList groupings;
    QStringList labels;
    QString current;
    // A row was chosen: the whole sheet closes with that grouping.
    std::function<void(const QString &grouping)> onSelected;
    // The header's back action when the page was pushed; none hides the arrow.
    std::function<void()> onBack;
};

// The grouping choice of a library's browse tab: one row per offered grouping
// with a radio mark on the current one. GroupingBottomSheet.qml draws it.
// UI thread only.
class GroupingBottomSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")
    // Each row: "name", "label", "checked".
    Q_PROPERTY(zorvan::KeyedListModel *rows READ rowModel CONSTANT)
    Q_PROPERTY(bool hasBack READ hasBack CONSTANT)
    // The row that takes the first focus: the current grouping's, else 0.
    Q_PROPERTY(int initialFocusIndex READ initialFocusIndex CONSTANT)

public:
    explicit GroupingBottomSheetState(GroupingBottomSheetInputs inputs, QObject *parent = nullptr);

    QVariantList rows() const;

    KeyedListModel *rowModel() const { return m_rowModel; }
    bool hasBack() const { return bool(m_inputs.onBack); }
    int initialFocusIndex() const;
    const QStringList &groupings() const { return m_inputs.groupings; }

    Q_INVOKABLE void select(int index);
    Q_INVOKABLE void back();

private:
    GroupingBottomSheetInputs m_inputs;
    KeyedListModel *m_rowModel = nullptr;
};

} // namespace zorvan
