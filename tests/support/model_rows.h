#pragma once

#include "app/widgets/keyed_list_model.h"

#include <QVariantList>

namespace zorvan::test {

// A keyed list model's rows, each its whole map, in order.
inline QVariantList rowsOf(const KeyedListModel *model)
{
    QVariantList rows;
    for (int i = 0; i < model->count(); ++i)
        rows.append(model->at(i));
    return rows;
}

} // namespace zorvan::test
