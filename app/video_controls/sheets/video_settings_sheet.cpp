/*
 * Drives the playback settings sheet: a menu and six sub-views, chosen by `m_view`, whose rows are
 * computed from `m_inputs`, the player's streams and the settings. A menu press enters through
 * `activateMenuRow`, which opens a sub-view, flips a toggle or replaces the sheet with a sync bar.
 * State changes end in `notifySections`, so the views read the new values. Slow work runs in
 * coroutines that copy what they need from `m_inputs` before they first suspend and ask a life
 * token before they touch the sheet again. The free coroutines at the top take no sheet pointer
 * and can finish without it.
 */
#include "app/video_controls/sheets/video_settings_sheet.h"
#include "app/widgets/followed_rows.h"

#include "app/i18n/formatters.h"
#include "app/i18n/translations.h"
#include "app/mpv/player.h"
#include "app/mpv/player_errors.h"
#include "app/services/platform/file_picker_service.h"
#include "app/services/playback/shader_asset_loader.h"
#include "app/services/playback/shader_service.h"
#include "app/services/playback/sleep_timer_service.h"
#include "app/services/playback/video_filter_manager.h"
#include "app/services/settings/scoped_player_prefs.h"
#include "app/services/settings/settings_service.h"
#include "app/services/tracks/transcode_quality_preset.h"
#include "app/utils/async/latest_async_write.h"
#include "app/utils/async/next_turn.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"
#include "app/video_controls/sheets/sheet_frame.h"
#include "app/video_controls/sheets/version_quality_picker.h"
#include "app/video_controls/video_controls_log.h"
#include "app/video_controls/widgets/sleep_timer_content.h"
#include "app/video_controls/widgets/sync_offset_control.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "app/widgets/snack_bar.h"

#include <QFileInfo>
#include <QVariantMap>

#include <cmath>

namespace zorvan {

namespace {

// Glyphs of the menu (Material Symbols).
constexpr int kSettingsIcon = 0xE8B8;
constexpr int kSpeedIcon = 0xE9E4;
constexpr int kZoomIcon = 0xE8FF;
constexpr int kVersionIcon = 0xE429;
constexpr int kSleepIcon = 0xE3A9;
constexpr int kAudioSyncIcon = 0xE050;
constexpr int kSubtitleSyncIcon = 0xE048;
constexpr int kAutoPlayIcon = 0xE037;
constexpr int kAudioOutputIcon = 0xE32D;
constexpr int kNormalizeIcon = 0xE429;
constexpr int kDownmixIcon = 0xE3A1;
constexpr int kShaderIcon = 0xE3AB;
constexpr int kAmbientIcon = 0xE0F0;
constexpr int kOverlayIcon = 0xE9E4;

// Compares with a tolerance, because a zoom that went through arithmetic may miss 1.0 by a tiny
// amount: 1.00005 counts as one, 1.01 does not.
bool nearOne(double v)
{
    return std::abs(v - 1.0) <= 0.0001;
}

// Fills the same nine keys as the toggle and ambient rows in `menuRows`. A key added to one of
// them has to be added to the others, or some rows of the menu lack it.
QVariantMap menuItem(const QString &id, int icon, const QString &title, const QString &value, bool highlighted,
                     bool elide = false)
{
    return {{QStringLiteral("id"), id},         {QStringLiteral("kind"), int(VideoSettingsSheetState::RowKind::item)},
            {QStringLiteral("icon"), icon},     {QStringLiteral("title"), title},
            {QStringLiteral("value"), value},   {QStringLiteral("highlighted"), highlighted},
            {QStringLiteral("checked"), false}, {QStringLiteral("enabled"), true},
            {QStringLiteral("elide"), elide}};
}

// A task that ends at once. `attachVersionPicker` returns it when there is no handler, so both
// branches of its lambdas yield a task that can be awaited.
QCoro::Task<void> noSourceSwitch()
{
    co_return;
}

// Gives an empty string for an error that is not a `PlayerChannelError`, so a comparison with a
// specific code simply fails for it.
QString errorCode(const std::exception_ptr &error)
{
    QString code;
    visitError<PlayerChannelError>(error, [&code](const PlayerChannelError &e) { code = e.code(); });
    return code;
}

// Puts the stored and the device's value back after a failed store; what
// fails of that is logged.
QCoro::Task<void> undoSettingWrite(SettingsService *settings, const BoolPref *pref,
                                   std::function<QCoro::Task<void>(bool)> apply, bool previous)
{
    const QString key = pref->key();
    // The two restores have a `try` block each: when the stored value cannot be put back, the
    // device still gets its old value.
    try {
        co_await settings->write(*pref, previous);
    } catch (...) {
        appLogger(lcVideoControls())
                .warning(QStringLiteral("Failed to restore the stored \"%1\"").arg(key),
                         errorText(std::current_exception()));
    }
    try {
        co_await apply(previous);
    } catch (...) {
        appLogger(lcVideoControls())
                .warning(QStringLiteral("Failed to restore \"%1\" on the device").arg(key),
                         errorText(std::current_exception()));
    }
}

// Applies `value` to the device, then stores it; a failed store is undone and
// passed on. With no `apply` the value is only stored. Touches no sheet: it
// may run after the sheet has gone.
QCoro::Task<void> applyThenPersist(SettingsService *settings, const BoolPref *pref,
                                   std::function<QCoro::Task<void>(bool)> apply, bool value)
{
    // With no device step there is nothing to roll back, so a failed write goes straight to the
    // caller.
    if (!apply) {
        co_await settings->write(*pref, value);
        co_return;
    }
    // Read before anything changes, because the undo needs the value that was in force before this
    // call.
    const bool previous = settings->read(*pref);
    // A failure here leaves before the store is touched, so the setting keeps its old value and no
    // undo is needed. `apply` is a by-value parameter and lives in this coroutine's frame, which
    // keeps the captures of its lambda alive while the call is suspended.
    co_await apply(value);
    // The error is carried out of the handler because `co_await` is not allowed inside a `catch`
    // block, and the undo has to be awaited.
    std::exception_ptr failure;
    try {
        co_await settings->write(*pref, value);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await undoSettingWrite(settings, pref, apply, previous);
        std::rethrow_exception(failure);
    }
}

// Turns HDR on or off on `player` (none: nothing happens); a display that
// cannot show HDR calls `unsupported` before the failure is passed on.
QCoro::Task<void> setPlayerHdr(Player *player, bool enabled, std::function<void()> unsupported)
{
    // No player counts as success, so `applyThenPersist` goes on to store the choice.
    if (!player)
        co_return;
    std::exception_ptr failure;
    try {
        co_await player->setProperty(QStringLiteral("hdr-enabled"),
                                     enabled ? QStringLiteral("yes") : QStringLiteral("no"));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure)
        co_return;
    // The notice is for this one code. Every failure is still rethrown below, which keeps
    // `applyThenPersist` from storing a value the player refused.
    if (errorCode(failure) == u"HDR_UNSUPPORTED" && unsupported)
        unsupported();
    std::rethrow_exception(failure);
}

// Stores a sync offset the bar applied for the item (nothing without settings).
std::function<QCoro::Task<void>(qint64)> syncOffsetStore(SettingsService *settings, MediaItem item, bool subtitle)
{
    // The captures of a coroutine lambda live in the closure and not in the coroutine frame, so
    // whoever calls this function has to keep it alive until the returned task has ended.
    return [settings, item = std::move(item), subtitle](qint64 offset) -> QCoro::Task<void> {
        if (!settings)
            co_return;
        co_await ScopedPlayerPrefs::write(
                *settings, subtitle ? ScopedPlayerPrefs::subtitleSyncOffset : ScopedPlayerPrefs::audioSyncOffset, item,
                offset);
    };
}

// The rate goes to the player and is remembered for the item, even when the
// sheet has gone meanwhile: the player and the settings outlive it.
QCoro::Task<void> setAndRememberSpeed(Player *player, SettingsService *settings, MediaItem item, double rate)
{
    // The player comes first: when it refuses the rate, the exception skips the write and the item
    // keeps its earlier remembered speed.
    co_await player->setRate(rate);
    if (settings)
        co_await ScopedPlayerPrefs::write(*settings, ScopedPlayerPrefs::playbackSpeed, item, rate);
}

// The preset goes on, is remembered for the item and becomes the provider's
// current one, even when the sheet has gone meanwhile.
QCoro::Task<void> applyAndRememberShader(ShaderService *service, ShaderProvider *provider, SettingsService *settings,
                                         MediaItem item, ShaderPreset preset)
{
    // Each step depends on the one before. A preset that fails to apply is neither remembered nor
    // made current, and a failed write leaves the provider's current preset as it was.
    co_await service->applyPreset(preset);
    if (settings)
        co_await ScopedPlayerPrefs::write(*settings, ScopedPlayerPrefs::shaderPreset, item, preset.id);
    if (provider)
        provider->setCurrentPreset(preset);
}

// Picks a shader file, imports it and puts it on while `context`, the page
// beneath the sheet (the player's, which owns the provider and the shader
// service), is there, and reports on that page. The open dialog may take the
// sheet with it. True once the shader is imported.
QCoro::Task<bool> importPickedShader(FilePickerService *picker, ShaderProvider *provider, SettingsService *settings,
                                     TrackControlsState s, QPointer<QQuickItem> context,
                                     QPointer<i18n::Translations> texts)
{
    const QStringList extensions{QStringLiteral("glsl")};
    const std::optional<std::vector<PickedFile>> files =
            co_await picker->pickFiles(FilePickerType::custom, extensions, false);
    // A page that has gone, a cancelled dialog, an empty choice and a file without a path all end
    // here quietly, with no message and no import.
    if (!context || !files || files->empty() || !files->front().path)
        co_return false;
    const QString path = *files->front().path;
    try {
        const ShaderPreset preset = co_await provider->importCustomShader(path, QFileInfo(path).completeBaseName());
        // The page owns the provider and the shader service, so it is tested again after an await
        // before either of them is used.
        if (!context)
            co_return false;
        // Without a shader service the file is still imported and reported as a success; it is
        // just not put on.
        if (s.shaderService) {
            // Ambient lighting is turned off before the shader goes on, the same order as in
            // `selectShaderPreset`. The callback is a toggle, so it must run only while the
            // lighting is on.
            if (s.isAmbientLightingEnabled && s.onToggleAmbientLighting)
                s.onToggleAmbientLighting();
            co_await s.shaderService->applyPreset(preset);
            if (settings && context)
                co_await ScopedPlayerPrefs::write(*settings, ScopedPlayerPrefs::shaderPreset, s.metadata, preset.id);
            if (!context)
                co_return false;
            provider->setCurrentPreset(preset);
            if (s.onShaderChanged)
                s.onShaderChanged();
        }
        if (texts && context)
            showSuccessSnackBar(context, texts->shaders()->shaderImported());
        co_return true;
    } catch (const CustomShaderTooLargeError &error) {
        // Caught apart from other errors because the message names the size limit. The integer
        // division gives whole units of 1024 * 1024 bytes: a limit of 2621440 bytes would be shown
        // as 2.
        appLogger(lcVideoControls()).warning(QStringLiteral("Failed to import shader"), error.message());
        if (texts && context)
            showErrorSnackBar(context,
                              texts->shaders()->shaderTooLarge(
                                      {.size = ShaderAssetLoader::kMaxCustomShaderBytes / (1024 * 1024)}));
    } catch (...) {
        appLogger(lcVideoControls())
                .warning(QStringLiteral("Failed to import shader"), errorText(std::current_exception()));
        if (texts && context)
            showErrorSnackBar(context, texts->shaders()->shaderImportFailed());
    }
    // Both handlers end up here. The failure has been logged and shown by then, so the caller
    // receives false and no exception.
    co_return false;
}

} // namespace

const QList<double> &playbackSpeedChoices()
{
    // The position in this list is the row number. `speedRows` lists it and `selectSpeed` indexes
    // it, so row 3 is 1.25 in both, and a change of order changes both together.
    static const QList<double> rates = {0.5,  0.75, 1.0, 1.25, 1.5, 1.75, 2.0, 2.25, 2.5,
                                        2.75, 3.0,  3.5, 4.0,  4.5, 5.0,  6.0, 7.0,  8.0};
    return rates;
}

const QList<double> &zoomScaleChoices()
{
    // These entries start at row 1 of the zoom view, since row 0 there is the reset.
    static const QList<double> scales = {0.5, 0.75, 0.9, 1.0, 1.1, 1.2, 1.3, 1.5, 1.75, 2.0};
    return scales;
}

QString formatZoomScale(double scale)
{
    // Rounds instead of cutting off, because a product can land just below the whole number: 1.15
    // * 100 may come out as 114.99999999999999 and still has to read 115%.
    return QString::number(std::llround(scale * 100)) + u'%';
}

QString audioDeviceLabel(const AudioDevice &device)
{
    return device.description.isEmpty() ? device.name : device.description;
}

std::optional<QString> audioDeviceBackend(const QString &name)
{
    // The backend is what stands before the first slash: "alsa/front" gives "alsa", and a name
    // without a slash, such as "auto", gives none. A name that begins with a slash is returned
    // whole, so the backend is not an empty string.
    const qsizetype slash = name.indexOf(u'/');
    if (slash < 0)
        return std::nullopt;
    return slash == 0 ? name : name.left(slash);
}

QString formatAudioBackend(const QString &backend)
{
    static const QHash<QString, QString> names = {
            {QStringLiteral("coreaudio"), QStringLiteral("CoreAudio")},
            {QStringLiteral("avfoundation"), QStringLiteral("AVFoundation")},
            {QStringLiteral("wasapi"), QStringLiteral("WASAPI")},
            {QStringLiteral("pulse"), QStringLiteral("PulseAudio")},
            {QStringLiteral("pipewire"), QStringLiteral("PipeWire")},
            {QStringLiteral("alsa"), QStringLiteral("ALSA")},
            {QStringLiteral("jack"), QStringLiteral("JACK")},
            {QStringLiteral("oss"), QStringLiteral("OSS")},
    };
    // A backend missing from the table is shown under its raw name.
    return names.value(backend, backend);
}

QList<AudioDeviceRow> audioDeviceRows(const QList<AudioDevice> &devices)
{
    // Headers appear only when two devices share a label, for example "Speakers" offered by two
    // backends; otherwise the list stays flat. The increment stands left of `||`, so it runs for
    // each device even after a repeat was found.
    QHash<QString, int> labels;
    bool repeats = false;
    for (const AudioDevice &d : devices)
        repeats = ++labels[audioDeviceLabel(d)] > 1 || repeats;
    QList<AudioDeviceRow> rows;
    if (!repeats) {
        for (const AudioDevice &d : devices)
            rows.append({std::nullopt, d});
        return rows;
    }
    // A `QHash` has no fixed order, so this list remembers in which order the backends first
    // appeared.
    QStringList order;
    QHash<QString, QList<AudioDevice>> groups;
    for (const AudioDevice &d : devices) {
        const std::optional<QString> backend = audioDeviceBackend(d.name);
        // Devices without a backend go straight into the result and so stand above all headers.
        // With a repeated label, the names auto, pipewire/a, alsa/b, pipewire/c give auto, the
        // PipeWire header, a, c, the ALSA header, b.
        if (!backend) {
            rows.append({std::nullopt, d});
            continue;
        }
        if (!groups.contains(*backend))
            order.append(*backend);
        groups[*backend].append(d);
    }
    for (const QString &backend : order) {
        rows.append({formatAudioBackend(backend), std::nullopt});
        for (const AudioDevice &d : groups.value(backend))
            rows.append({std::nullopt, d});
    }
    return rows;
}

VideoSettingsSheetState::VideoSettingsSheetState(QQuickItem *parent) : QQuickItem(parent)
{
    // The texts word every title and value the sheet shows.
    connect(this, &VideoSettingsSheetState::textsChanged, this, &VideoSettingsSheetState::notifySections);
    m_sections.remember();
    // The menu's rows are keyed by their id, because which of them exist depends on the inputs.
    // The other views' rows have no id and are picked by index.
    m_menuRowModel = followedRows(this, &VideoSettingsSheetState::menuRows, &VideoSettingsSheetState::menuRowsChanged,
                                  QStringLiteral("id"));
    m_speedRowModel =
            followedRows(this, &VideoSettingsSheetState::speedRows, &VideoSettingsSheetState::speedRowsChanged);
    m_zoomRowModel = followedRows(this, &VideoSettingsSheetState::zoomRows, &VideoSettingsSheetState::zoomRowsChanged);
    m_audioDeviceRowModel = followedRows(this, &VideoSettingsSheetState::audioDeviceRows,
                                         &VideoSettingsSheetState::audioDeviceRowsChanged);
    m_shaderRowModel =
            followedRows(this, &VideoSettingsSheetState::shaderRows, &VideoSettingsSheetState::shaderRowsChanged);
}

VideoSettingsSheetState::~VideoSettingsSheetState()
{
    // From here on the tokens handed to coroutines and callbacks report that the sheet has gone,
    // which is what keeps them from using `this` afterwards.
    m_life.end();
}

void VideoSettingsSheetState::setInputs(Inputs inputs)
{
    // Compared before the move below overwrites the old player.
    const bool newPlayer = inputs.player != m_inputs.player;
    m_inputs = std::move(inputs);
    const double zoom = VideoFilterManager::normalizeZoomScale(m_inputs.state.videoZoom);
    // The sync offsets and the connections to the sleep timer and the settings are taken on the
    // first call. Later calls leave them alone, so repeated inputs neither reset the offsets nor
    // connect a signal twice.
    if (!m_opened) {
        m_opened = true;
        m_audioSyncOffset = m_inputs.state.audioSyncOffset;
        m_subtitleSyncOffset = m_inputs.state.subtitleSyncOffset;
        for (const QMetaObject::Connection &c : m_connections)
            QObject::disconnect(c);
        m_connections.clear();
        if (m_inputs.sleepTimer)
            m_connections.append(connect(m_inputs.sleepTimer, &SleepTimerService::changed, this,
                                         &VideoSettingsSheetState::notifySections));
        if (m_inputs.settings) {
            for (const BoolPref *pref : {&SettingsService::enableHdr, &SettingsService::autoPlayNextEpisode,
                                         &SettingsService::audioNormalization, &SettingsService::audioDownmix,
                                         &SettingsService::showPerformanceOverlay}) {
                m_connections.append(connect(&m_inputs.settings->listenableOf(*pref), &ObservableValueBase::changed,
                                             this, &VideoSettingsSheetState::notifySections));
            }
        }
    }
    // Unlike the sync offsets, the zoom is taken over on every call, so it follows the host's
    // state and replaces what `selectZoomRow` set.
    m_zoomScale = zoom;
    if (newPlayer) {
        // The subscriptions are replaced before the new player is looked at, so this also happens
        // when there is none. In that case the last known rate and devices stay in the fields.
        m_rateSubscription = NotifierSubscription();
        m_deviceSubscription = NotifierSubscription();
        m_devicesSubscription = NotifierSubscription();
        if (Player *player = m_inputs.player) {
            // The fields start from the player's present state, so the rows are right before a
            // first event arrives on the streams.
            m_rate = player->state().rate;
            m_audioDevice = player->state().audioDevice;
            m_audioDevices = player->state().audioDevices;
            m_rateSubscription = player->streams().rate.listen([this](double rate) {
                m_rate = rate;
                notifySections();
            });
            m_deviceSubscription = player->streams().audioDevice.listen([this](const AudioDevice &device) {
                m_audioDevice = device;
                notifySections();
            });
            m_devicesSubscription = player->streams().audioDevices.listen([this](const QList<AudioDevice> &devices) {
                m_audioDevices = devices;
                notifySections();
            });
        }
    }
    notifySections();
}

QString VideoSettingsSheetState::versionQualityTitle() const
{
    return m_texts ? versionQualityPickerTitle(*m_texts, m_inputs.state.serverSupportsTranscoding,
                                               m_inputs.state.availableVersions.size() > 1)
                   : QString();
}

QString VideoSettingsSheetState::title() const
{
    if (!m_texts)
        return {};
    switch (m_view) {
    case SettingsView::menu:
        return m_texts->videoControls()->settingsButton();
    case SettingsView::speed:
        return m_texts->videoSettings()->playbackSpeed();
    case SettingsView::zoom:
        return m_texts->videoSettings()->zoom();
    case SettingsView::versionQuality:
        return versionQualityTitle();
    case SettingsView::sleep:
        return m_texts->videoSettings()->sleepTimer();
    case SettingsView::audioDevice:
        return m_texts->videoSettings()->audioOutput();
    case SettingsView::shader:
        return m_texts->shaders()->title();
    }
    return {};
}

int VideoSettingsSheetState::icon() const
{
    switch (m_view) {
    case SettingsView::menu:
        return kSettingsIcon;
    case SettingsView::speed:
        return kSpeedIcon;
    case SettingsView::zoom:
        return kZoomIcon;
    case SettingsView::versionQuality:
        return kVersionIcon;
    case SettingsView::sleep:
        return kSleepIcon;
    case SettingsView::audioDevice:
        return kAudioOutputIcon;
    case SettingsView::shader:
        return kShaderIcon;
    }
    return kSettingsIcon;
}

bool VideoSettingsSheetState::sleepTimerActive() const
{
    return m_inputs.sleepTimer && m_inputs.sleepTimer->isActive();
}

bool VideoSettingsSheetState::shaderInEffect() const
{
    return m_inputs.state.shaderService && m_inputs.state.shaderService->currentPreset().type != ShaderPresetType::none;
}

bool VideoSettingsSheetState::anyAdjustmentInEffect() const
{
    // The speed and the toggles are left out: a rate of 2.0 alone does not highlight the menu's
    // icon, while a zoom of 1.1 or a sync offset of 1 does.
    return !nearOne(m_zoomScale) || sleepTimerActive() || m_audioSyncOffset != 0 || m_subtitleSyncOffset != 0
            || shaderInEffect();
}

bool VideoSettingsSheetState::iconHighlighted() const
{
    if (m_view == SettingsView::menu)
        return anyAdjustmentInEffect();
    if (m_view == SettingsView::shader)
        return shaderInEffect();
    return false;
}

bool VideoSettingsSheetState::hasVersionQuality() const
{
    const TrackControlsState &s = m_inputs.state;
    // There has to be something to choose and a handler to carry it out. One version on a server
    // that cannot transcode hides the row even when both handlers are set.
    return (s.availableVersions.size() > 1 || s.serverSupportsTranscoding)
            && (s.onVersionSelected || s.onQualityPresetSelected);
}

QString VideoSettingsSheetState::versionQualityValue() const
{
    if (!m_texts)
        return {};
    const TrackControlsState &s = m_inputs.state;
    QStringList parts;
    if (s.availableVersions.size() > 1) {
        // An index outside the list falls back to the general word for a version. With two
        // versions and transcoding the value reads as the version's label, " / " and the preset's
        // label; with one version the preset stands alone.
        parts.append(s.selectedMediaIndex >= 0 && s.selectedMediaIndex < s.availableVersions.size()
                             ? s.availableVersions[s.selectedMediaIndex].displayLabel(*m_texts)
                             : m_texts->videoControls()->versionColumnHeader());
    }
    if (s.serverSupportsTranscoding)
        parts.append(qualityPresetLabel(*m_texts, s.selectedQualityPreset));
    return parts.join(QStringLiteral(" / "));
}

QString VideoSettingsSheetState::sleepTimerValue() const
{
    if (!m_texts)
        return {};
    if (sleepTimerActive()) {
        if (const std::optional<qint64> remaining = m_inputs.sleepTimer->remainingMs())
            return m_texts->videoSettings()->sleepTimerActive(
                    {.duration = formatDurationWithSeconds(*m_texts, milliseconds(*remaining))});
    }
    return m_texts->common()->off();
}

bool VideoSettingsSheetState::toggleValue(const QString &key) const
{
    // A pending value wins over the stored one, so the switch shows its new position while the
    // write is still running. The entry outlives the write, which is why `pending` is tested as
    // well as its presence.
    const auto it = m_toggles.constFind(key);
    if (it != m_toggles.cend() && it->pending)
        return *it->pending;
    // `toggleFor` is not const, hence the cast; the lambda it builds is not run here, just the
    // setting it names is read. An unknown key or missing settings read as off.
    const auto toggle = const_cast<VideoSettingsSheetState *>(this)->toggleFor(key);
    return toggle && m_inputs.settings && m_inputs.settings->read(*toggle->pref);
}

bool VideoSettingsSheetState::togglePending(const QString &key) const
{
    // An entry alone says nothing, because it stays in the map after its write to keep the
    // generation count.
    const auto it = m_toggles.constFind(key);
    return it != m_toggles.cend() && it->pending.has_value();
}

QVariantList VideoSettingsSheetState::menuRows() const
{
    QVariantList rows;
    if (!m_texts)
        return rows;
    const auto *vs = m_texts->videoSettings();
    const TrackControlsState &s = m_inputs.state;
    // The id is the setting's key, which is how `toggleFor` finds it again on a press. The row is
    // disabled while its write runs, matching the early return in `setToggle`.
    const auto toggle = [this](const QString &id, int icon, const QString &title) {
        const bool on = toggleValue(id);
        return QVariantMap{{QStringLiteral("id"), id},
                           {QStringLiteral("kind"), int(VideoSettingsSheetState::RowKind::toggle)},
                           {QStringLiteral("icon"), icon},
                           {QStringLiteral("title"), title},
                           {QStringLiteral("value"), QString()},
                           {QStringLiteral("highlighted"), on},
                           {QStringLiteral("checked"), on},
                           {QStringLiteral("enabled"), !togglePending(id)},
                           {QStringLiteral("elide"), false}};
    };
    // Live playback and a viewer without control get no speed row. Its highlight is fixed to off,
    // in line with `anyAdjustmentInEffect`.
    if (s.canControl && !s.isLive)
        rows.append(menuItem(QStringLiteral("speed"), kSpeedIcon, vs->playbackSpeed(),
                             formatPlaybackRate(*m_texts, m_rate, true), false));
    // Either callback is enough, as `selectZoomRow` can reset through the setter when no reset
    // callback is given.
    if (s.onSetVideoZoom || s.onResetVideoZoom)
        rows.append(menuItem(QStringLiteral("zoom"), kZoomIcon, vs->zoom(), formatZoomScale(m_zoomScale),
                             !nearOne(m_zoomScale)));
    if (hasVersionQuality())
        rows.append(menuItem(QStringLiteral("versionQuality"), kVersionIcon, versionQualityTitle(),
                             versionQualityValue(), false, true));
    rows.append(menuItem(QStringLiteral("sleep"), kSleepIcon, vs->sleepTimer(), sleepTimerValue(), sleepTimerActive()));
    rows.append(menuItem(QStringLiteral("audioSync"), kAudioSyncIcon, vs->audioSync(),
                         formatSyncOffset(*m_texts, double(m_audioSyncOffset)), m_audioSyncOffset != 0));
    rows.append(menuItem(QStringLiteral("subtitleSync"), kSubtitleSyncIcon, vs->subtitleSync(),
                         formatSyncOffset(*m_texts, double(m_subtitleSyncOffset)), m_subtitleSyncOffset != 0));
    rows.append(toggle(SettingsService::enableHdr.key(), int(icons::hdr.codePoint), vs->hdr()));
    rows.append(toggle(SettingsService::autoPlayNextEpisode.key(), kAutoPlayIcon,
                       m_texts->videoControls()->autoPlayNext()));
    rows.append(menuItem(QStringLiteral("audioDevice"), kAudioOutputIcon, vs->audioOutput(),
                         audioDeviceLabel(m_audioDevice), false, true));
    rows.append(toggle(SettingsService::audioNormalization.key(), kNormalizeIcon, vs->audioNormalization()));
    rows.append(toggle(SettingsService::audioDownmix.key(), kDownmixIcon, vs->audioDownmix()));
    if (s.shaderService) {
        const ShaderPreset current = s.shaderService->currentPreset();
        rows.append(menuItem(QStringLiteral("shader"), kShaderIcon, m_texts->shaders()->title(),
                             current.id == u"none" ? m_texts->common()->off() : current.name, shaderInEffect()));
    }
    if (s.onToggleAmbientLighting) {
        // This state comes from the inputs and not from a stored setting, so the row has its own
        // kind and takes no part in the pending marks.
        rows.append(QVariantMap{{QStringLiteral("id"), QStringLiteral("ambient")},
                                {QStringLiteral("kind"), int(VideoSettingsSheetState::RowKind::switchRow)},
                                {QStringLiteral("icon"), kAmbientIcon},
                                {QStringLiteral("title"), m_texts->videoControls()->ambientLighting()},
                                {QStringLiteral("value"), QString()},
                                {QStringLiteral("highlighted"), s.isAmbientLightingEnabled},
                                {QStringLiteral("checked"), s.isAmbientLightingEnabled},
                                {QStringLiteral("enabled"), true},
                                {QStringLiteral("elide"), false}});
    }
    rows.append(toggle(SettingsService::showPerformanceOverlay.key(), kOverlayIcon, vs->performanceOverlay()));
    return rows;
}

QVariantList VideoSettingsSheetState::speedRows() const
{
    QVariantList rows;
    if (!m_texts)
        return rows;
    // The tolerance of 0.01 is far below the smallest step of 0.25, so at most one row is marked.
    // A rate between the steps, such as 1.1, marks none.
    for (double rate : playbackSpeedChoices())
        rows.append(QVariantMap{{QStringLiteral("label"), formatPlaybackRate(*m_texts, rate, true)},
                                {QStringLiteral("selected"), std::abs(rate - m_rate) < 0.01}});
    return rows;
}

QVariantList VideoSettingsSheetState::zoomRows() const
{
    QVariantList rows;
    // The reset row takes index 0 and is never marked, which moves each scale one row down: 1.0 is
    // fourth in the list and stands at row 4. It is listed even before the texts arrive, so the
    // numbering does not shift.
    rows.append(QVariantMap{{QStringLiteral("label"), m_texts ? m_texts->common()->reset() : QString()},
                            {QStringLiteral("selected"), false}});
    for (double scale : zoomScaleChoices())
        rows.append(QVariantMap{{QStringLiteral("label"), formatZoomScale(scale)},
                                {QStringLiteral("selected"), std::abs(m_zoomScale - scale) < 0.005}});
    return rows;
}

QList<AudioDevice> VideoSettingsSheetState::audioDevices() const
{
    return m_audioDevices;
}

QVariantList VideoSettingsSheetState::audioDeviceRows() const
{
    QVariantList rows;
    // The qualifier is needed because this member function hides the free function of the same
    // name. A row holds either a header or a device, so a row without a header can be
    // dereferenced.
    for (const AudioDeviceRow &row : zorvan::audioDeviceRows(m_audioDevices)) {
        if (row.header)
            rows.append(QVariantMap{{QStringLiteral("header"), *row.header}});
        else
            rows.append(QVariantMap{{QStringLiteral("label"), audioDeviceLabel(*row.device)},
                                    {QStringLiteral("selected"), row.device->name == m_audioDevice.name}});
    }
    return rows;
}

QVariantList VideoSettingsSheetState::shaderRows() const
{
    QVariantList rows;
    if (!m_texts || !m_inputs.state.shaderService || !m_inputs.shaderProvider)
        return rows;
    // The mark follows what the service has applied, not what the provider calls current.
    const QString current = m_inputs.state.shaderService->currentPreset().id;
    const auto *sh = m_texts->shaders();
    for (const ShaderPreset &preset : m_inputs.shaderProvider->presets()) {
        QString subtitle;
        switch (preset.type) {
        case ShaderPresetType::none:
            subtitle = sh->noShaderDescription();
            break;
        case ShaderPresetType::nvscaler:
            subtitle = sh->nvscalerDescription();
            break;
        case ShaderPresetType::custom:
            subtitle = sh->customShaderDescription();
            break;
        case ShaderPresetType::artcnn:
        case ShaderPresetType::anime4k:
            break; // their configurations are not carried by this build's presets
        }
        // Just the custom presets are offered for deletion, and `deleteShader` tests the type
        // again before it acts.
        rows.append(
                QVariantMap{{QStringLiteral("title"), preset.id == u"none" ? m_texts->common()->off() : preset.name},
                            {QStringLiteral("subtitle"), subtitle},
                            {QStringLiteral("current"), preset.id == current},
                            {QStringLiteral("deletable"), preset.type == ShaderPresetType::custom}});
    }
    return rows;
}

void VideoSettingsSheetState::navigateTo(SettingsView view)
{
    // The view changes before the sections are notified, because the title and the icon are
    // computed from it. The focus is renewed last, since the row that was pressed belongs to the
    // view just left.
    m_view = view;
    notifySections();
    if (OverlaySheetController *sheets = OverlaySheetController::maybeOf(this))
        sheets->refocus();
}

void VideoSettingsSheetState::navigateBack()
{
    navigateTo(SettingsView::menu);
}

void VideoSettingsSheetState::closeSheet()
{
    OverlaySheetController::closeAdaptive(this);
}

void VideoSettingsSheetState::activateMenuRow(const QString &id)
{
    // These ids have to match the ones `menuRows` hands out. Toggles carry a setting's key instead
    // and are tried last; an id that nothing matches is ignored.
    if (id == u"speed")
        navigateTo(SettingsView::speed);
    else if (id == u"zoom")
        navigateTo(SettingsView::zoom);
    else if (id == u"versionQuality")
        navigateTo(SettingsView::versionQuality);
    else if (id == u"sleep")
        navigateTo(SettingsView::sleep);
    else if (id == u"audioDevice")
        navigateTo(SettingsView::audioDevice);
    else if (id == u"shader")
        navigateTo(SettingsView::shader);
    else if (id == u"audioSync" || id == u"subtitleSync")
        runDetached(openSyncBar(id == u"subtitleSync"), QStringLiteral("Opening the sync bar failed"));
    else if (id == u"ambient") {
        if (m_inputs.state.onToggleAmbientLighting)
            m_inputs.state.onToggleAmbientLighting();
        closeSheet();
    } else if (toggleFor(id)) {
        // Reads the shown value, so the press flips what the user sees. A press during a running
        // write is dropped in `setToggle`.
        setToggle(id, !toggleValue(id));
    }
}

// ---- toggles: apply first, then persist --------------------------------------------

std::optional<VideoSettingsSheetState::Toggle> VideoSettingsSheetState::toggleFor(const QString &id)
{
    // Copied into locals so that the lambdas below capture these pointers and not the sheet: the
    // device step, and its undo, may run after the sheet has gone.
    Player *player = m_inputs.player;
    SettingsService *settings = m_inputs.settings;
    if (id == SettingsService::enableHdr.key())
        return Toggle{&SettingsService::enableHdr, [player, unsupported = hdrUnsupportedNotice()](bool on) {
                          return setPlayerHdr(player, on, unsupported);
                      }};
    // This setting and the performance overlay have no device step. The empty function makes
    // `applyThenPersist` store the value and do nothing else.
    if (id == SettingsService::autoPlayNextEpisode.key())
        return Toggle{&SettingsService::autoPlayNextEpisode, {}};
    if (id == SettingsService::showPerformanceOverlay.key())
        return Toggle{&SettingsService::showPerformanceOverlay, {}};
    if (id == SettingsService::audioNormalization.key())
        return Toggle{&SettingsService::audioNormalization, [player](bool on) -> QCoro::Task<void> {
                          if (player)
                              co_await player->setAudioNormalization(on);
                      }};
    if (id == SettingsService::audioDownmix.key())
        return Toggle{&SettingsService::audioDownmix, [player, settings](bool on) -> QCoro::Task<void> {
                          if (!player || !settings)
                              co_return;
                          // Read when the lambda runs, so an undo also uses the boost and the
                          // normalization stored at that moment.
                          const int boost = int(settings->read(SettingsService::downmixCenterBoost));
                          const bool normalize = settings->read(SettingsService::audioDownmixNormalize);
                          co_await player->setAudioDownmix(on, boost, normalize);
                      }};
    return std::nullopt;
}

void VideoSettingsSheetState::setToggle(const QString &id, bool value)
{
    if (togglePending(id))
        return;
    const std::optional<Toggle> toggle = toggleFor(id);
    if (!toggle || !m_inputs.settings)
        return;
    ToggleRow &row = m_toggles[id];
    // Marks this press as the newest for the row. `commitToggle` compares it at the end, so a
    // commit of an older press cannot clear the mark of a newer one.
    const int generation = ++row.generation;
    // The ticket comes from the settings and not from this sheet, so it orders writes of the same
    // key across sheets too. It is taken before the commit starts, which fixes the order by press.
    const int ticket = m_inputs.settings->toggleWrites().begin(id);
    row.pending = value;
    notifySections();
    runDetached(commitToggle(*toggle, value, generation, ticket), QStringLiteral("Failed to update playback setting"));
}

// The awaitable twin of `setToggle`, with the same guards and the same marks. `commitToggle` logs
// a failed write itself, so the caller is not told of it by an exception.
QCoro::Task<void> VideoSettingsSheetState::writeToggle(const BoolPref &pref, bool value)
{
    const QString id = pref.key();
    if (togglePending(id))
        co_return;
    const std::optional<Toggle> toggle = toggleFor(id);
    if (!toggle || !m_inputs.settings)
        co_return;
    ToggleRow &row = m_toggles[id];
    const int generation = ++row.generation;
    const int ticket = m_inputs.settings->toggleWrites().begin(id);
    row.pending = value;
    notifySections();
    co_await commitToggle(*toggle, value, generation, ticket);
}

QCoro::Task<void> VideoSettingsSheetState::commitToggle(Toggle toggle, bool value, int generation, int ticket)
{
    // Taken before the first suspension, while the sheet surely exists; a token fetched later
    // would have to go through `this`.
    const LifeGuard::Token life = m_life.token();
    const QString id = toggle.pref->key();
    // The settings outlive every sheet: a write may run after the sheet has gone.
    SettingsService *settings = m_inputs.settings;
    LatestAsyncWrite<QString> &writes = settings->toggleWrites();
    // Captures the settings and the toggle by value and leaves the sheet out, because the write
    // may run without it.
    auto write = [settings, toggle, value]() { return applyThenPersist(settings, toggle.pref, toggle.apply, value); };
    const auto clearPending = [this, life, id, generation] {
        if (!life.alive())
            return;
        ToggleRow &row = m_toggles[id];
        // The mark belongs to the commit that set it. If the row carries another generation by
        // now, the newer press is responsible for its own mark.
        if (row.generation == generation) {
            row.pending.reset();
            notifySections();
        }
    };
    // A failed write clears the pending mark too.
    bool clear = true;
    try {
        // The result says whether the mark may go; false leaves it in place. When the write
        // throws, the assignment does not happen and `clear` keeps its initial true.
        clear = co_await writes.commitIfLatest(id, ticket, write);
    } catch (...) {
        appLogger(lcVideoControls())
                .warning(QStringLiteral("Failed to update playback setting"), errorText(std::current_exception()));
    }
    if (!life.alive())
        co_return;
    if (clear)
        clearPending();
}

QCoro::Task<void> VideoSettingsSheetState::setHdrEnabled(bool enabled)
{
    // Just tells the player: unlike the toggle, nothing is stored here. A failure reaches whoever
    // awaits the task.
    return setPlayerHdr(m_inputs.player, enabled, hdrUnsupportedNotice());
}

std::function<void()> VideoSettingsSheetState::hdrUnsupportedNotice()
{
    // The page is looked up now, while the sheet is still in place, because the notice may be due
    // after the player's answer. The token is tested first in the lambda, as reading `m_texts`
    // already needs the sheet.
    const QPointer<QQuickItem> context = outsideSheet(this);
    return [this, life = m_life.token(), context] {
        if (life.alive() && m_texts && context)
            showErrorSnackBar(context, m_texts->videoSettings()->hdrUnsupported());
    };
}

// ---- sub-views ----------------------------------------------------------------------

void VideoSettingsSheetState::selectSpeed(int row)
{
    if (row < 0 || row >= playbackSpeedChoices().size() || !m_inputs.player)
        return;
    const double rate = playbackSpeedChoices()[row];
    runDetached(applySpeed(rate), QStringLiteral("Changing the playback speed failed"));
}

QCoro::Task<void> VideoSettingsSheetState::applySpeed(double rate)
{
    // The values are copied before the await, so new inputs during it cannot send the rate to
    // another player or remember it for another item.
    Player *player = m_inputs.player;
    SettingsService *settings = m_inputs.settings;
    const MediaItem item = m_inputs.state.metadata;
    const LifeGuard::Token life = m_life.token();
    co_await setAndRememberSpeed(player, settings, item, rate);
    // The sheet closes after the rate has been set and stored. A failure skips this line, so the
    // sheet stays open.
    if (life.alive())
        closeSheet();
}

void VideoSettingsSheetState::selectZoomRow(int row)
{
    const TrackControlsState &s = m_inputs.state;
    if (row == 0) {
        // The field changes at once, so the menu's value and the marked row follow without waiting
        // for new inputs. The sheet stays open, which lets the user try several scales.
        m_zoomScale = 1.0;
        if (s.onResetVideoZoom)
            s.onResetVideoZoom();
        else if (s.onSetVideoZoom)
            s.onSetVideoZoom(1.0);
        notifySections();
        return;
    }
    if (row < 1 || row > zoomScaleChoices().size())
        return;
    // Row 0 is the reset, so the list index is one less: row 6 is entry 5, a scale of 1.2. The
    // check above admits rows 1 up to the size of the list.
    m_zoomScale = VideoFilterManager::normalizeZoomScale(zoomScaleChoices()[row - 1]);
    if (s.onSetVideoZoom)
        s.onSetVideoZoom(m_zoomScale);
    notifySections();
}

void VideoSettingsSheetState::selectAudioDevice(int row)
{
    // Built with the same function as the rows on show, so headers count in the index here as
    // well. A press on a header has no device and ends below.
    const QList<AudioDeviceRow> rows = zorvan::audioDeviceRows(m_audioDevices);
    if (row < 0 || row >= rows.size() || !rows[row].device)
        return;
    // The switch is not waited for: the sheet closes right away, and a failure is handled by
    // `runDetached` afterwards.
    if (m_inputs.player)
        runDetached(m_inputs.player->setAudioDevice(*rows[row].device),
                    QStringLiteral("Switching the audio output failed"));
    closeSheet();
}

void VideoSettingsSheetState::selectShader(int row)
{
    if (!m_inputs.shaderProvider)
        return;
    const QList<ShaderPreset> presets = m_inputs.shaderProvider->presets();
    if (row < 0 || row >= presets.size())
        return;
    runDetached(selectShaderPreset(presets[row]), QStringLiteral("Selecting the shader failed"));
}

QCoro::Task<void> VideoSettingsSheetState::selectShaderPreset(ShaderPreset preset)
{
    // A copy, because the callbacks and the service in it are used after an await, when the sheet
    // and its inputs may be gone.
    const TrackControlsState s = m_inputs.state;
    ShaderProvider *provider = m_inputs.shaderProvider;
    SettingsService *settings = m_inputs.settings;
    if (!s.shaderService)
        co_return;
    const LifeGuard::Token life = m_life.token();
    // Ambient lighting goes off before a shader goes on.
    if (preset.type != ShaderPresetType::none && s.isAmbientLightingEnabled && s.onToggleAmbientLighting)
        s.onToggleAmbientLighting();
    // When this throws, neither the callback nor the closing below is reached and the sheet stays
    // open. When the sheet went away meanwhile, the shader is still applied and remembered.
    co_await applyAndRememberShader(s.shaderService, provider, settings, s.metadata, preset);
    if (!life.alive())
        co_return;
    if (s.onShaderChanged)
        s.onShaderChanged();
    closeSheet();
}

void VideoSettingsSheetState::importShader()
{
    runDetached(importShaderTask(), QStringLiteral("Importing the shader failed"));
}

QCoro::Task<void> VideoSettingsSheetState::importShaderTask()
{
    const TrackControlsState s = m_inputs.state;
    ShaderProvider *provider = m_inputs.shaderProvider;
    SettingsService *settings = m_inputs.settings;
    FilePickerService *picker = m_inputs.filePicker;
    if (!picker || !provider)
        co_return;
    const LifeGuard::Token life = m_life.token();
    // The page beneath and the texts are passed in before the first suspension, because the file
    // dialog may take the sheet away. Messages then still have a place to appear.
    const bool imported = co_await importPickedShader(picker, provider, settings, s, outsideSheet(this), m_texts);
    // The import has added a preset, so the rows are computed again if there is still a sheet to
    // show them.
    if (life.alive() && imported)
        notifySections();
}

void VideoSettingsSheetState::deleteShader(int row)
{
    if (!m_inputs.shaderProvider)
        return;
    const QList<ShaderPreset> presets = m_inputs.shaderProvider->presets();
    if (row < 0 || row >= presets.size() || presets[row].type != ShaderPresetType::custom)
        return;
    runDetached(deleteShaderTask(presets[row]), QStringLiteral("Deleting the shader failed"));
}

QCoro::Task<void> VideoSettingsSheetState::deleteShaderTask(ShaderPreset preset)
{
    if (!m_texts)
        co_return;
    const TrackControlsState s = m_inputs.state;
    ShaderProvider *provider = m_inputs.shaderProvider;
    const LifeGuard::Token life = m_life.token();
    DeleteConfirmationRequest request{
            .title = m_texts->shaders()->deleteShader(),
            .message = m_texts->shaders()->deleteShaderConfirm({.name = preset.name}),
            .confirmText = m_texts->common()->delete_(),
    };
    const bool confirmed = co_await showDeleteConfirmation(this, *m_texts, request);
    // The dialog waits for the user, so the sheet may have ended in the meantime. In that case
    // nothing is deleted, even after a yes.
    if (!confirmed || !life.alive())
        co_return;
    // A preset in use is switched off before it is deleted, so the service does not go on with a
    // preset that no longer exists. When switching off fails, the exception skips the deletion.
    if (s.shaderService && s.shaderService->currentPreset().id == preset.id) {
        co_await s.shaderService->applyPreset(ShaderPreset::off());
        if (life.alive() && s.onShaderChanged)
            s.onShaderChanged();
    }
    if (provider)
        co_await provider->deleteCustomShader(preset);
    if (life.alive())
        notifySections();
}

void VideoSettingsSheetState::attachSleepContent(SleepTimerContentState *content)
{
    if (!content)
        return;
    // The content may call back at a later time, so the callback tests the token before it closes
    // the sheet.
    content->setInputs(
            {.player = m_inputs.player, .service = m_inputs.sleepTimer, .onCancel = [this, life = m_life.token()] {
                 if (life.alive())
                     closeSheet();
             }});
}

void VideoSettingsSheetState::attachVersionPicker(VersionQualityPickerState *picker)
{
    if (!picker)
        return;
    const TrackControlsState &s = m_inputs.state;
    // The picker closes the sheet before it calls a handler, so the lambdas hold copies of the
    // handlers and make no use of `this`. A missing handler is replaced by a task that ends at
    // once.
    const auto onVersion = s.onVersionSelected;
    const auto onQuality = s.onQualityPresetSelected;
    picker->setInputs({
            .versions = s.availableVersions,
            .selectedMediaIndex = s.selectedMediaIndex,
            .selectedQualityPreset = s.selectedQualityPreset,
            .serverSupportsTranscoding = s.serverSupportsTranscoding,
            .durationMs = s.durationMs,
            .onVersionSelected = [onVersion](int index) { return onVersion ? onVersion(index) : noSourceSwitch(); },
            .onQualitySelected =
                    [onQuality](TranscodeQualityPreset preset) {
                        return onQuality ? onQuality(preset) : noSourceSwitch();
                    },
    });
}

// ---- sync bars ----------------------------------------------------------------------

QCoro::Task<void> VideoSettingsSheetState::openSyncBar(bool subtitle)
{
    OverlaySheetController *sheets = OverlaySheetController::maybeOf(this);
    if (!sheets || !m_texts)
        co_return;
    // Everything the bar needs is read into locals first, because opening the bar replaces this
    // sheet and its members are then out of reach.
    const QString title = subtitle ? m_texts->videoSettings()->subtitleSync() : m_texts->videoSettings()->audioSync();
    const int icon = subtitle ? kSubtitleSyncIcon : kAudioSyncIcon;
    const QString property = subtitle ? QStringLiteral("sub-delay") : QStringLiteral("audio-delay");
    const qint64 initial = subtitle ? m_subtitleSyncOffset : m_audioSyncOffset;
    Player *player = m_inputs.player;
    SettingsService *settings = m_inputs.settings;
    const MediaItem item = m_inputs.state.metadata;
    const auto onCancelAutoHide = m_inputs.state.onCancelAutoHide;
    const auto onRestartAutoHide = m_inputs.state.onRestartAutoHide;
    i18n::Translations *texts = m_texts;
    // Held by a `QPointer`, which turns null by itself should the host item be destroyed.
    QPointer<QQuickItem> host(&sheets->host());
    auto onChanged = syncOffsetStore(settings, item, subtitle);
    // Copies the locals above. Naming a member in here would make `[=]` capture `this` without a
    // word, and the sheet may be gone when the page is configured.
    auto configure = [=](QQuickItem *page) {
        page->setProperty("barTitle", title);
        page->setProperty("barIcon", icon);
        // A page of another type still gets its title and icon; the binding to the player is left
        // out for it.
        if (auto *control = qobject_cast<SyncOffsetControlState *>(page)) {
            control->setProperty("texts", QVariant::fromValue(texts));
            control->bind({.player = player,
                           .property = property,
                           .initialOffset = initial,
                           .onChanged = onChanged,
                           .itemKey = item.globalKey()});
        }
    };
    SheetShowOptions options{.alignment = QPointF(0, -1),
                             .constraints = SheetConstraints{.maxWidth = 900, .maxHeight = 80},
                             .initialFocusNode = QStringLiteral("SyncSlider"),
                             .showDragHandle = false};
    // This sheet's own completion restarts the auto-hide: the bar keeps the chrome up again.
    runInNextTurn([onCancelAutoHide] {
        if (onCancelAutoHide)
            onCancelAutoHide();
    });
    // The bar replaces this sheet: its closing restarts the auto-hide, this sheet long gone by then.
    co_await showSheetPageThen(host, QStringLiteral("qrc:/Zorvan/video_controls/widgets/CompactSyncBar.qml"), options,
                               configure, onRestartAutoHide);
}

} // namespace zorvan
