#pragma once

#include "app/services/settings/settings_enums.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QCoroTask>
#include <QList>

#include <optional>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

// One option per preset in display order: its label, and " · " with the data
// a playback at it needs when that can be told.
QList<DialogOption> qualityPickerOptions(const i18n::Translations &texts, std::optional<qint64> sourceBitrateKbps,
                                         std::optional<qint64> durationMs, std::optional<qint64> sourceSizeBytes);

// The transcode quality picker under "Quality": the chosen preset, none when dismissed.
QCoro::Task<std::optional<TranscodeQualityPreset>>
showQualityPickerDialog(QQuickItem *context, const i18n::Translations &texts, std::optional<qint64> sourceBitrateKbps,
                        std::optional<qint64> durationMs, std::optional<qint64> sourceSizeBytes);

} // namespace zorvan
