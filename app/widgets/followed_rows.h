#pragma once

#include "app/widgets/keyed_list_model.h"
#include "app/widgets/positional_rows.h"

#include <QObject>
#include <QVariantList>

namespace zorvan {

// A keyed list model, owned by `owner`, holding what `rows` gives now and
// refilled each time `changed` fires (a null signal: never again): a view
// over it hears only of the rows that changed. Rows are keyed by `keyField`,
// or by their place when it is empty. Made where `rows` can first be asked,
// or, with `firstFill` at firstChange, where they cannot yet (a base class's
// constructor whose rows come from an override): empty until `changed` fires.
enum class FirstFill { now, firstChange };

// The key of a row that shows `object` as `name`: an object made again under
// the same name is a new row, whose view starts afresh.
inline QString objectRowKey(const QString &name, const QObject *object)
{
    return name + u':' + QString::number(quintptr(object), 16);
}

template <typename Owner>
KeyedListModel *followedRows(Owner *owner, QVariantList (Owner::*rows)() const, void (Owner::*changed)() = nullptr,
                             const QString &keyField = {}, FirstFill firstFill = FirstFill::now)
{
    auto *model = keyField.isEmpty() ? new KeyedListModel(owner) : new KeyedListModel(keyField, {}, owner);
    const bool positional = keyField.isEmpty();
    auto refill = [owner, rows, model, positional] {
        QVariantList items = (owner->*rows)();
        model->setItems(positional ? keyedByPosition(std::move(items)) : items);
    };
    if (changed)
        QObject::connect(owner, changed, model, refill);
    if (firstFill == FirstFill::now)
        refill();
    return model;
}

} // namespace zorvan
