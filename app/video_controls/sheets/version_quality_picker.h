#pragma once

#include "app/media/items/media_version.h"
#include "app/services/settings/settings_enums.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// "Version" when the server cannot transcode, else "Version & Quality" with
// several versions, else "Quality".
QString versionQualityPickerTitle(const i18n::Translations &texts, bool serverSupportsTranscoding,
                                  bool hasMultipleVersions);

// The playing version's bitrate (kbps, above 0) and total size (every part's
// size known and above 0); none for an index outside the list.
std::optional<qint64> versionSourceBitrateKbps(const QList<MediaVersion> &versions, int selectedIndex);
std::optional<qint64> versionSourceSizeBytes(const QList<MediaVersion> &versions, int selectedIndex);

// The version and quality view of the playback settings
// (VersionQualityPicker.qml): the versions of the item and the transcode
// presets in one or two columns. A pick closes the sheet first, then asks for
// the switch; the current row is not checked (it ends as an unchanged switch).
class VersionQualityPickerState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/i18n/translations.h")
    // The texts word both columns' rows (their signals follow it).
    Q_PROPERTY(zorvan::i18n::Translations *texts MEMBER m_texts NOTIFY textsChanged)
    Q_PROPERTY(bool showVersions READ showVersions NOTIFY columnsChanged)
    Q_PROPERTY(bool showQuality READ showQuality NOTIFY columnsChanged)
    Q_PROPERTY(bool versionHeader READ versionHeader NOTIFY headersChanged)
    Q_PROPERTY(bool qualityHeader READ qualityHeader NOTIFY headersChanged)
    // {label, selected} per version
    Q_PROPERTY(zorvan::KeyedListModel *versionRows READ versionRows CONSTANT)
    Q_PROPERTY(int initialVersionRow READ initialVersionRow NOTIFY versionRowsChanged)
    // {label, trailing, selected, enabled} per preset
    Q_PROPERTY(zorvan::KeyedListModel *qualityRows READ qualityRows CONSTANT)
    Q_PROPERTY(int initialQualityRow READ initialQualityRow NOTIFY qualityRowsChanged)

public:
    struct Inputs
    {
        QList<MediaVersion> versions;
        int selectedMediaIndex = 0;
        TranscodeQualityPreset selectedQualityPreset = TranscodeQualityPreset::original;
        bool serverSupportsTranscoding = false;
        std::optional<qint64> durationMs;
        std::function<QCoro::Task<void>(int)> onVersionSelected;
        std::function<QCoro::Task<void>(TranscodeQualityPreset)> onQualitySelected;
    };

    explicit VersionQualityPickerState(QQuickItem *parent = nullptr);
    void setInputs(Inputs inputs);

    bool hasMultipleVersions() const { return m_inputs.versions.size() > 1; }
    // Two columns with headers; the versions alone; else the quality column alone.
    bool showVersions() const { return hasMultipleVersions(); }
    bool showQuality() const { return !hasMultipleVersions() || m_inputs.serverSupportsTranscoding; }
    bool versionHeader() const { return m_inputs.serverSupportsTranscoding && showQuality(); }
    bool qualityHeader() const { return hasMultipleVersions() && showQuality(); }
    KeyedListModel *versionRows() const { return m_versionRows; }
    KeyedListModel *qualityRows() const { return m_qualityRows; }
    int initialVersionRow() const { return m_inputs.selectedMediaIndex; }
    int initialQualityRow() const;

    Q_INVOKABLE void selectVersion(int index);
    // Rows of `transcodeQualityDisplayOrder`; a dimmed row does nothing.
    Q_INVOKABLE void selectQualityRow(int row);

Q_SIGNALS:
    void textsChanged();
    void columnsChanged();
    void headersChanged();
    void versionRowsChanged();
    void qualityRowsChanged();

private:
    QVariantList versionRowItems() const;
    QVariantList qualityRowItems() const;
    // Both columns' rows again, after new inputs or texts.
    void refreshRows();

    KeyedListModel *m_versionRows;
    KeyedListModel *m_qualityRows;
    Inputs m_inputs;
    QPointer<i18n::Translations> m_texts;
};

} // namespace zorvan
