#pragma once

#include "app/keys/key_event.h"
#include "app/models/mpv_preset.h"
#include "app/screens/settings/widgets/setting_binding.h"
#include "app/utils/async/debouncer.h"
#include "app/utils/async/future_coalescer.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class PreferenceServices;
class Route;

namespace i18n {
class Translations;
}

// One text waiting to be stored. `sinceOutsideChange` stops being current once
// the stored text is changed from elsewhere after the text was queued.
struct QueuedMpvConfig
{
    QString text;
    LifeGuard::Token sinceOutsideChange;
};

// The ordered writes of the player configuration text: at most one write in
// flight, at most one text queued behind it (the newest replaces it), every
// flush joining the one drain that runs. A text changed from elsewhere during
// an own write is not taken for overwritten by the older text in flight. Shared by its screen and the drain it runs, so
// a drain started as the screen goes still completes. UI thread only.
class MpvConfigSaveQueue : public std::enable_shared_from_this<MpvConfigSaveQueue>
{
public:
    // What the screen hears while it is there: a change to show, and a
    // failed write (already logged).
    struct Listener
    {
        std::function<void()> changed;
        std::function<void()> failed;
    };

    MpvConfigSaveQueue(std::shared_ptr<SettingsService> settings, QString storedText);

    void setListener(Listener listener) { m_listener = std::move(listener); }
    void clearListener() { m_listener = {}; }

    const QString &lastPersistedText() const { return m_lastPersistedText; }
    const std::optional<QueuedMpvConfig> &queued() const { return m_queued; }
    const std::optional<QueuedMpvConfig> &inFlight() const { return m_inFlight; }
    bool isFlushing() const { return m_flush.isRunning(); }
    // Something is queued, in flight or being flushed.
    bool hasPending() const { return m_queued || m_inFlight || isFlushing(); }

    // Queues `text` as a new edit unless it is what is stored and nothing is
    // on its way; true when it was queued.
    bool queue(const QString &text);
    // Writes every queued text in order; true when all were stored. A failed
    // write keeps its text queued (unless a newer one came) and answers false.
    SharedFuture<bool> flush();
    // The stored text changed (whoever wrote it), the editor holding
    // `editorText`: true when it came from elsewhere, so the editor takes it;
    // the queue then treats it as stored and, with a write in flight, queues
    // it to be written again after the older text.
    bool takeStoredText(const QString &text, const QString &editorText);

private:
    static QCoro::Task<bool> drain(std::shared_ptr<MpvConfigSaveQueue> self);
    void notifyChanged() const;

    // The two counters of the text's edits: every edit or outside change, and
    // the edit of the last text known to be stored.
    std::shared_ptr<SettingsService> m_settings;
    QString m_lastPersistedText;
    // Superseded by each change of the stored text from elsewhere.
    LifeGuard m_outsideChanges;
    std::optional<QueuedMpvConfig> m_queued;
    std::optional<QueuedMpvConfig> m_inFlight;
    FutureCoalescer<bool> m_flush;
    Listener m_listener;
};

// The saved presets in stored order, for the presets group (role `name`).
class MpvPresetListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the player configuration page's presets")
    Q_PROPERTY(int count READ count NOTIFY countChanged)

public:
    enum Role { NameRole = Qt::UserRole + 1 };

    explicit MpvPresetListModel(QObject *parent = nullptr) : QAbstractListModel(parent) {}

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    int count() const { return int(m_presets.size()); }
    const std::vector<MpvPreset> &presets() const { return m_presets; }
    void setPresets(std::vector<MpvPreset> presets);

Q_SIGNALS:
    void countChanged();

private:
    std::vector<MpvPreset> m_presets;
};

// What the player configuration page reads and calls.
struct MpvConfigScreenParts
{
    const PreferenceServices *preferences = nullptr;
    std::function<const i18n::Translations &()> texts;
};

// The player configuration page (MpvConfigScreen.qml): the "mpv.conf" text,
// one "key=value" per line, saved as it is typed (400 ms after the last
// change, when the editor loses the focus, before a preset is saved or
// loaded, and on leaving), and its named presets. Leaving waits for the
// save: while it fails the page stays, with "Could not save changes. Try
// again.", and Back tries again. A text stored from elsewhere (an import, a
// reset) replaces the editor's without being written back. The page going
// any other way still completes its pending save. UI thread only.
class MpvConfigScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the playback settings page")
    Q_PROPERTY(zorvan::TextEditingController *editor READ editor CONSTANT)
    Q_PROPERTY(zorvan::MpvPresetListModel *presets READ presets CONSTANT)
    // The trimmed text is not empty: "Save as Preset..." is enabled.
    Q_PROPERTY(bool canSavePreset READ canSavePreset NOTIFY canSavePresetChanged)
    Q_PROPERTY(bool closing READ isClosing NOTIFY closingChanged)
    // "The player will not take these lines: …" for the lines of the text the
    // player refuses, as they are typed; empty when it takes them all.
    Q_PROPERTY(QString refusedLines READ refusedLines NOTIFY refusedLinesChanged)

public:
    // The entries of a preset's menu.
    enum class PresetAction { load, remove };
    Q_ENUM(PresetAction)

    // Throws ArgumentError without preferences or texts, and the settings
    // service's StateError while start-up has not initialised it.
    explicit MpvConfigScreenState(MpvConfigScreenParts parts, QObject *parent = nullptr);
    ~MpvConfigScreenState() override;

    TextEditingController *editor() { return &m_editor; }
    MpvPresetListModel *presets() { return &m_presets; }
    bool canSavePreset() const { return !m_editor.text().trimmed().isEmpty(); }
    bool isClosing() const { return m_closing; }
    QString refusedLines() const { return m_refusedLines; }
    bool allowsPop() const { return m_allowPop; }
    const MpvConfigSaveQueue &saveQueue() const { return *m_queue; }
    const Debouncer &debouncer() const { return m_debouncer; }

    // Every change of the editor's text.
    void queueTextSave(const QString &text);
    QCoro::Task<bool> flushPending();

    // The page (pushSettingsPage hands it over), and its route, which pops
    // only once the text is stored.
    Q_INVOKABLE void attachView(QQuickItem *page);
    void attachRoute(Route &route);
    // The editor field and the "Save as Preset..." row, for the editor's keys
    // (Back and Down move to the row, Enter breaks the line) and its focus.
    Q_INVOKABLE void attachEditor(QQuickItem *field, QQuickItem *presetRow);
    // Back on the page (the key or the app bar's button).
    Q_INVOKABLE void requestBack();
    QCoro::Task<void> flushAndLeave();

    Q_INVOKABLE void savePreset(QQuickItem *from);
    QCoro::Task<void> runSavePreset(QPointer<QQuickItem> from);
    Q_INVOKABLE void loadPreset(int index);
    QCoro::Task<void> runLoadPreset(int index);
    Q_INVOKABLE void deletePreset(QQuickItem *from, int index);
    QCoro::Task<void> runDeletePreset(QPointer<QQuickItem> from, int index);

Q_SIGNALS:
    void canSavePresetChanged();
    void closingChanged();
    void refusedLinesChanged();

private:
    void editorChanged();
    void updateRefusedLines();
    void storedTextChanged();
    void setClosing(bool closing);
    KeyResult handleEditorKey(const AppKeyEvent &event);
    bool presetRowCanTakeFocus() const;
    void focusPresetRow();
    QQuickItem *context() const;

    MpvConfigScreenParts m_parts;
    SettingBinding<QString> m_text;
    SettingBinding<std::vector<MpvPreset>> m_storedPresets;
    TextEditingController m_editor;
    MpvPresetListModel m_presets;
    std::shared_ptr<MpvConfigSaveQueue> m_queue;
    Debouncer m_debouncer{400};
    QPointer<QQuickItem> m_view;
    QPointer<QQuickItem> m_field;
    QPointer<QQuickItem> m_presetRow;
    QString m_shownText;
    QString m_refusedLines;
    bool m_closing = false;
    bool m_allowPop = false;
    bool m_canSavePreset = false;
    LifeGuard m_life;
};

// Pushes the player configuration page on the navigator nearest `from`.
void openMpvConfigScreen(QQuickItem *from, MpvConfigScreenParts parts);

} // namespace zorvan
