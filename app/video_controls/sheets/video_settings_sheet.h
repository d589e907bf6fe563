#pragma once

#include "app/models/shader_preset.h"
#include "app/mpv/player_types.h"
#include "app/services/settings/preference_keys.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/base_notifier.h"
#include "app/utils/notify_sections.h"
#include "app/video_controls/track_controls_state.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class FilePickerService;
class Player;
class SettingsService;
class ShaderProvider;
class SleepTimerService;
class SleepTimerContentState;
class VersionQualityPickerState;
namespace i18n {
class Translations;
}

// The rates of the speed view and the scales of the zoom view.
const QList<double> &playbackSpeedChoices();
const QList<double> &zoomScaleChoices();
// round(scale × 100) and "%".
QString formatZoomScale(double scale);

// The playback settings sheet of the player (VideoSettingsSheet.qml): one
// menu of every adjustment of the running playback, with sub-views for the
// speed, zoom, version and quality, sleep timer, audio output and shaders,
// and the audio and subtitle sync bars in its place. Switches that change the
// running player apply first and persist afterwards; a failed write puts the
// old value back on both sides.
class VideoSettingsSheetState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    Q_MOC_INCLUDE("app/i18n/translations.h")
    Q_MOC_INCLUDE("app/video_controls/widgets/sleep_timer_content.h")
    Q_MOC_INCLUDE("app/video_controls/sheets/version_quality_picker.h")
    Q_PROPERTY(zorvan::i18n::Translations *texts MEMBER m_texts NOTIFY textsChanged)
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    Q_PROPERTY(QString title READ title NOTIFY headerChanged)
    Q_PROPERTY(int icon READ icon NOTIFY headerChanged)
    // The title and icon follow the view; the highlight follows the adjustments too.
    Q_PROPERTY(bool iconHighlighted READ iconHighlighted NOTIFY iconHighlightedChanged)
    // [{id, kind (a RowKind), icon, title, value, highlighted, checked, enabled, elide}], keyed by id
    Q_PROPERTY(zorvan::KeyedListModel *menuRows READ menuRowModel CONSTANT)
    // [{label, selected}]
    Q_PROPERTY(zorvan::KeyedListModel *speedRows READ speedRowModel CONSTANT)
    // [{label, selected}], the Reset row first
    Q_PROPERTY(zorvan::KeyedListModel *zoomRows READ zoomRowModel CONSTANT)
    // [{header} | {label, selected}]
    Q_PROPERTY(zorvan::KeyedListModel *audioDeviceRows READ audioDeviceRowModel CONSTANT)
    // [{title, subtitle, current, deletable}]
    Q_PROPERTY(zorvan::KeyedListModel *shaderRows READ shaderRowModel CONSTANT)

public:
    // The views of the sheet.
    enum class View { menu, speed, zoom, versionQuality, sleep, audioDevice, shader };
    Q_ENUM(View)
    // A menu row: one with a value (it opens a view or acts), a stored toggle,
    // or a switch of the running playback alone (the ambient lighting).
    enum class RowKind { item, toggle, switchRow };
    Q_ENUM(RowKind)

    struct Inputs
    {
        Player *player = nullptr;
        TrackControlsState state;
        SettingsService *settings = nullptr;
        SleepTimerService *sleepTimer = nullptr;
        ShaderProvider *shaderProvider = nullptr;
        FilePickerService *filePicker = nullptr;
    };

    explicit VideoSettingsSheetState(QQuickItem *parent = nullptr);
    ~VideoSettingsSheetState() override;
    // The first call takes the offsets and the zoom; later ones (the controls
    // rebuilt) take a changed zoom only.
    void setInputs(Inputs inputs);

    View view() const { return m_view; }
    QString title() const;
    int icon() const;
    bool iconHighlighted() const;
    QVariantList menuRows() const;
    QVariantList speedRows() const;
    QVariantList zoomRows() const;
    QVariantList audioDeviceRows() const;
    QVariantList shaderRows() const;
    KeyedListModel *menuRowModel() const { return m_menuRowModel; }
    KeyedListModel *speedRowModel() const { return m_speedRowModel; }
    KeyedListModel *zoomRowModel() const { return m_zoomRowModel; }
    KeyedListModel *audioDeviceRowModel() const { return m_audioDeviceRowModel; }
    KeyedListModel *shaderRowModel() const { return m_shaderRowModel; }
    double zoomScale() const { return m_zoomScale; }
    qint64 audioSyncOffset() const { return m_audioSyncOffset; }
    qint64 subtitleSyncOffset() const { return m_subtitleSyncOffset; }
    double currentRate() const { return m_rate; }
    // The value a toggle row shows: its pending value while a write runs, else the stored one.
    bool toggleValue(const QString &key) const;
    bool togglePending(const QString &key) const;

    Q_INVOKABLE void activateMenuRow(const QString &id);
    // The switch of a toggle row set to `value` (a row tap asks for the opposite).
    Q_INVOKABLE void setToggle(const QString &id, bool value);
    Q_INVOKABLE void navigateBack();
    Q_INVOKABLE void selectSpeed(int row);
    // Row 0 is Reset.
    Q_INVOKABLE void selectZoomRow(int row);
    Q_INVOKABLE void selectAudioDevice(int row);
    Q_INVOKABLE void selectShader(int row);
    Q_INVOKABLE void importShader();
    Q_INVOKABLE void deleteShader(int row);
    Q_INVOKABLE void attachSleepContent(zorvan::SleepTimerContentState *content);
    Q_INVOKABLE void attachVersionPicker(zorvan::VersionQualityPickerState *picker);

    void navigateTo(View view);
    QCoro::Task<void> writeToggle(const BoolPref &pref, bool value);
    QCoro::Task<void> openSyncBar(bool subtitle);
    QCoro::Task<void> setHdrEnabled(bool enabled);
    bool anyAdjustmentInEffect() const;

Q_SIGNALS:
    void textsChanged();
    void viewChanged();
    void headerChanged();
    void iconHighlightedChanged();
    void menuRowsChanged();
    void speedRowsChanged();
    void zoomRowsChanged();
    void audioDeviceRowsChanged();
    void shaderRowsChanged();

private:
    // Emits the signal of each list or header whose values the last change moved.
    void notifySections() { m_sections.notify(); }
    QVariantList viewSection() const { return {QVariant::fromValue(view())}; }
    QVariantList headerSection() const { return {title(), icon()}; }
    QVariantList iconHighlightedSection() const { return {iconHighlighted()}; }
    QVariantList menuRowsSection() const { return {menuRows()}; }
    QVariantList speedRowsSection() const { return {speedRows()}; }
    QVariantList zoomRowsSection() const { return {zoomRows()}; }
    QVariantList audioDeviceRowsSection() const { return {audioDeviceRows()}; }
    QVariantList shaderRowsSection() const { return {shaderRows()}; }

    struct ToggleRow
    {
        std::optional<bool> pending;
        int generation = 0;
    };
    struct Toggle
    {
        const BoolPref *pref;
        std::function<QCoro::Task<void>(bool)> apply;
    };

    std::optional<Toggle> toggleFor(const QString &id);
    QCoro::Task<void> commitToggle(Toggle toggle, bool value, int generation, int ticket);
    // Shows that the display cannot show HDR, while the sheet lives.
    std::function<void()> hdrUnsupportedNotice();
    QCoro::Task<void> selectShaderPreset(ShaderPreset preset);
    QCoro::Task<void> applySpeed(double rate);
    QCoro::Task<void> importShaderTask();
    QCoro::Task<void> deleteShaderTask(ShaderPreset preset);
    QList<AudioDevice> audioDevices() const;
    QString versionQualityTitle() const;
    bool hasVersionQuality() const;
    QString versionQualityValue() const;
    QString sleepTimerValue() const;
    bool sleepTimerActive() const;
    bool shaderInEffect() const;
    void closeSheet();

    Inputs m_inputs;
    bool m_opened = false;
    View m_view = View::menu;
    qint64 m_audioSyncOffset = 0;
    qint64 m_subtitleSyncOffset = 0;
    double m_zoomScale = 1.0;
    double m_rate = 1.0;
    AudioDevice m_audioDevice = AudioDevice::automatic();
    QList<AudioDevice> m_audioDevices;
    QHash<QString, ToggleRow> m_toggles;
    NotifierSubscription m_rateSubscription;
    NotifierSubscription m_deviceSubscription;
    NotifierSubscription m_devicesSubscription;
    QList<QMetaObject::Connection> m_connections;
    QPointer<i18n::Translations> m_texts;
    NotifySections<VideoSettingsSheetState> m_sections{
            *this,
            {{&VideoSettingsSheetState::viewSection, &VideoSettingsSheetState::viewChanged},
             {&VideoSettingsSheetState::headerSection, &VideoSettingsSheetState::headerChanged},
             {&VideoSettingsSheetState::iconHighlightedSection, &VideoSettingsSheetState::iconHighlightedChanged},
             {&VideoSettingsSheetState::menuRowsSection, &VideoSettingsSheetState::menuRowsChanged},
             {&VideoSettingsSheetState::speedRowsSection, &VideoSettingsSheetState::speedRowsChanged},
             {&VideoSettingsSheetState::zoomRowsSection, &VideoSettingsSheetState::zoomRowsChanged},
             {&VideoSettingsSheetState::audioDeviceRowsSection, &VideoSettingsSheetState::audioDeviceRowsChanged},
             {&VideoSettingsSheetState::shaderRowsSection, &VideoSettingsSheetState::shaderRowsChanged}}};
    KeyedListModel *m_menuRowModel = nullptr;
    KeyedListModel *m_speedRowModel = nullptr;
    KeyedListModel *m_zoomRowModel = nullptr;
    KeyedListModel *m_audioDeviceRowModel = nullptr;
    KeyedListModel *m_shaderRowModel = nullptr;
    LifeGuard m_life;
};

using SettingsView = VideoSettingsSheetState::View;

// The label of an audio output (its description, else its name), the backend
// a device name belongs to (the text before its first "/") and the backend's
// shown name ("wasapi" → "WASAPI").
QString audioDeviceLabel(const AudioDevice &device);
std::optional<QString> audioDeviceBackend(const QString &name);
QString formatAudioBackend(const QString &backend);

// The rows of the audio output view: flat in list order while no label
// repeats; else the ungrouped devices, then each backend's header and devices.
struct AudioDeviceRow
{
    std::optional<QString> header;
    std::optional<AudioDevice> device;
    bool operator==(const AudioDeviceRow &) const = default;
};
QList<AudioDeviceRow> audioDeviceRows(const QList<AudioDevice> &devices);

} // namespace zorvan
