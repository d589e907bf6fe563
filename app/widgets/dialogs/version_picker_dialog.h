#pragma once

#include "app/media/items/media_version.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QCoroTask>
#include <QList>
#include <QString>

#include <optional>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

// One option per version, in order: its display label, its index as the value.
QList<DialogOption> versionPickerOptions(const i18n::Translations &texts, const QList<MediaVersion> &versions);

// A list of the versions by their display labels; the chosen index, or none
// when dismissed.
QCoro::Task<std::optional<int>> showVersionPickerDialog(QQuickItem *context, const i18n::Translations &texts,
                                                        QList<MediaVersion> versions, QString title);

} // namespace zorvan
