#pragma once

#include "app/widgets/keyed_list_model.h"

#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

// One row of the browse options sheet: the page it opens ("grouping",
// "filters" or "sort"), its icon, its title and the line below it.
struct BrowseOptionsRow
{
    QString page;
    int icon = 0;
    QString title;
    QString subtitle;
    bool operator==(const BrowseOptionsRow &) const = default;
};

struct BrowseOptionsSheetInputs
{
    // The rows as they are now; asked again whenever `refresh` is called.
    std::function<QList<BrowseOptionsRow>()> rows;
    // Opens the page of a row on the same sheet.
    std::function<void(const QString &page)> onOpen;
};

// The handheld layout's "Library options" sheet of the browse tab: a row per
// option (grouping, and filters and sort when they are offered), each opening
// its page on the same sheet. BrowseOptionsSheet.qml draws it. UI thread only.
class BrowseOptionsSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the browse tab")
    // Each row: "page", "icon", "title", "subtitle".
    Q_PROPERTY(zorvan::KeyedListModel *rows READ rowModel CONSTANT)

public:
    explicit BrowseOptionsSheetState(BrowseOptionsSheetInputs inputs, QObject *parent = nullptr);

    const QList<BrowseOptionsRow> &rows() const { return m_rows; }
    QVariantList rowsForView() const;
    KeyedListModel *rowModel() const { return m_rowModel; }
    // The tab's choices changed: the rows follow.
    void refresh();

    Q_INVOKABLE void open(int index);

Q_SIGNALS:
    void changed();

private:
    BrowseOptionsSheetInputs m_inputs;
    QList<BrowseOptionsRow> m_rows;
    KeyedListModel *m_rowModel = nullptr;
};

} // namespace zorvan
