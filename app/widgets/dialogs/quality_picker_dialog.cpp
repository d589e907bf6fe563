/*
 * Builds the quality choices as picker options and turns the picked one back into a preset. The
 * two functions share one convention: an option's value is the preset's enum name, written by the
 * first and parsed by the second, so both sides must change together.
 */
#include "app/widgets/dialogs/quality_picker_dialog.h"

#include "app/i18n/translations.h"
#include "app/services/tracks/transcode_quality_preset.h"
#include "app/utils/enum_names.h"

namespace zorvan {

QList<DialogOption> qualityPickerOptions(const i18n::Translations &texts, std::optional<qint64> sourceBitrateKbps,
                                         std::optional<qint64> durationMs, std::optional<qint64> sourceSizeBytes)
{
    QList<DialogOption> options;
    for (const TranscodeQualityPreset preset : transcodeQualityDisplayOrder()) {
        QString label = qualityPresetLabel(texts, preset);
        // Without an estimate the label stays the bare preset name, with no dangling separator.
        if (const std::optional<QString> estimate =
                    qualityPresetSizeEstimate(preset, sourceBitrateKbps, durationMs, sourceSizeBytes))
            label += QStringLiteral(" · ") + *estimate;
        // The name travels as a plain string in the QVariant, so the enum type itself need not
        // pass through the picker.
        options.push_back({.icon = 0, .label = label, .value = QVariant::fromValue(enumName(preset))});
    }
    return options;
}

QCoro::Task<std::optional<TranscodeQualityPreset>>
showQualityPickerDialog(QQuickItem *context, const i18n::Translations &texts, std::optional<qint64> sourceBitrateKbps,
                        std::optional<qint64> durationMs, std::optional<qint64> sourceSizeBytes)
{
    OptionPickerRequest request{
            .title = texts.videoControls()->qualityColumnHeader(),
            .options = qualityPickerOptions(texts, sourceBitrateKbps, durationMs, sourceSizeBytes),
    };
    const QVariant chosen = co_await showOptionPickerDialog(context, std::move(request));
    // A null value means the picker was dismissed; it must be told apart before parsing, since its
    // string form would be empty.
    if (chosen.isNull())
        co_return std::nullopt;
    co_return enumFromName<TranscodeQualityPreset>(chosen.toString());
}

} // namespace zorvan
