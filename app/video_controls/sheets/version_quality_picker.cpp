/*
 * Turns the playing item's versions and the transcode presets into two row lists, and a pick in
 * either into a request for a switch. `setInputs` stores the inputs before it signals anything,
 * because the header and column getters read `m_inputs` directly. It then rebuilds both lists, as
 * a change of the texts does too. The selected version's bitrate and size feed the size estimate
 * of each preset, so a new version index changes the quality rows as well.
 */
#include "app/video_controls/sheets/version_quality_picker.h"

#include "app/i18n/translations.h"
#include "app/services/tracks/transcode_quality_preset.h"
#include "app/utils/async/task_helpers.h"
#include "app/widgets/positional_rows.h"
#include "app/widgets/sheets/overlay_sheet.h"

#include <QVariantMap>

namespace zorvan {

QString versionQualityPickerTitle(const i18n::Translations &texts, bool serverSupportsTranscoding,
                                  bool hasMultipleVersions)
{
    if (!serverSupportsTranscoding)
        return texts.videoControls()->versionColumnHeader();
    if (hasMultipleVersions)
        return texts.videoControls()->versionQualityButton();
    return texts.videoControls()->qualityColumnHeader();
}

std::optional<qint64> versionSourceBitrateKbps(const QList<MediaVersion> &versions, int selectedIndex)
{
    if (selectedIndex < 0 || selectedIndex >= versions.size())
        return std::nullopt;
    const std::optional<qint64> bitrate = versions[selectedIndex].bitrate;
    // A bitrate of 0 or less counts as unknown, so the size estimate is given no value rather than
    // a zero to work with.
    return bitrate && *bitrate > 0 ? bitrate : std::nullopt;
}

std::optional<qint64> versionSourceSizeBytes(const QList<MediaVersion> &versions, int selectedIndex)
{
    if (selectedIndex < 0 || selectedIndex >= versions.size() || versions[selectedIndex].parts.isEmpty())
        return std::nullopt;
    qint64 total = 0;
    for (const MediaPart &part : versions[selectedIndex].parts) {
        // One part without a usable size makes the whole total unknown. Parts of 700 and 0 bytes
        // give none, not 700, since a partial sum would understate the version.
        if (!part.sizeBytes || *part.sizeBytes <= 0)
            return std::nullopt;
        total += *part.sizeBytes;
    }
    return total < 1 ? std::nullopt : std::optional<qint64>(total);
}

VersionQualityPickerState::VersionQualityPickerState(QQuickItem *parent)
    : QQuickItem(parent), m_versionRows(new KeyedListModel(this)), m_qualityRows(new KeyedListModel(this))
{
    connect(this, &VersionQualityPickerState::textsChanged, this, &VersionQualityPickerState::refreshRows);
}

void VersionQualityPickerState::setInputs(Inputs inputs)
{
    m_inputs = std::move(inputs);
    Q_EMIT columnsChanged();
    Q_EMIT headersChanged();
    refreshRows();
}

void VersionQualityPickerState::refreshRows()
{
    // The models are filled before the signals go out, so a view that reads the initial row on the
    // signal finds that row already in place.
    m_versionRows->setItems(keyedByPosition(versionRowItems()));
    m_qualityRows->setItems(keyedByPosition(qualityRowItems()));
    Q_EMIT versionRowsChanged();
    Q_EMIT qualityRowsChanged();
}

QVariantList VersionQualityPickerState::versionRowItems() const
{
    QVariantList rows;
    // The labels need the texts, so the list stays empty until they are set; `textsChanged` then
    // runs `refreshRows` again.
    if (!m_texts)
        return rows;
    for (qsizetype i = 0; i < m_inputs.versions.size(); ++i) {
        rows.append(QVariantMap{{QStringLiteral("label"), m_inputs.versions[i].displayLabel(*m_texts)},
                                {QStringLiteral("selected"), i == m_inputs.selectedMediaIndex}});
    }
    return rows;
}

QVariantList VersionQualityPickerState::qualityRowItems() const
{
    QVariantList rows;
    if (!m_texts)
        return rows;
    const std::optional<qint64> bitrate = versionSourceBitrateKbps(m_inputs.versions, m_inputs.selectedMediaIndex);
    const std::optional<qint64> size = versionSourceSizeBytes(m_inputs.versions, m_inputs.selectedMediaIndex);
    for (const TranscodeQualityPreset preset : transcodeQualityDisplayOrder()) {
        const std::optional<QString> estimate = qualityPresetSizeEstimate(preset, bitrate, m_inputs.durationMs, size);
        rows.append(QVariantMap{
                {QStringLiteral("label"), qualityPresetLabel(*m_texts, preset)},
                {QStringLiteral("trailing"), estimate.value_or(QString())},
                {QStringLiteral("selected"), preset == m_inputs.selectedQualityPreset},
                {QStringLiteral("enabled"),
                 preset == TranscodeQualityPreset::original || m_inputs.serverSupportsTranscoding},
        });
    }
    return rows;
}

int VersionQualityPickerState::initialQualityRow() const
{
    // Gives -1 when the selected preset is not in the display order.
    return int(transcodeQualityDisplayOrder().indexOf(m_inputs.selectedQualityPreset));
}

void VersionQualityPickerState::selectVersion(int index)
{
    if (index < 0 || index >= m_inputs.versions.size())
        return;
    // Copied before the sheet closes, so the call below does not depend on `m_inputs` once closing
    // has begun.
    const auto action = m_inputs.onVersionSelected;
    OverlaySheetController::closeAdaptive(this);
    if (action)
        runDetached(action(index), QStringLiteral("Switching the version failed"));
}

void VersionQualityPickerState::selectQualityRow(int row)
{
    const QList<TranscodeQualityPreset> &order = transcodeQualityDisplayOrder();
    if (row < 0 || row >= order.size())
        return;
    const TranscodeQualityPreset preset = order[row];
    // The same condition as the row's `enabled` value, so a press on a dimmed row ends here with
    // the sheet still open. The original quality needs no transcoding and passes on any server.
    if (preset != TranscodeQualityPreset::original && !m_inputs.serverSupportsTranscoding)
        return;
    const auto action = m_inputs.onQualitySelected;
    OverlaySheetController::closeAdaptive(this);
    if (action)
        runDetached(action(preset), QStringLiteral("Switching the quality failed"));
}

} // namespace zorvan
