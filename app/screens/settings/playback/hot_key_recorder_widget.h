#pragma once

#include "app/models/hot_key.h"
#include "app/services/input/hot_key_recorder.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class FocusManager;

// The dialog that records one shortcut for an action (HotKeyRecorderWidget.qml):
// the recording field with the key caps of the shortcut shown, a clear
// button while there is one, the hint under them, Cancel and Save. Select on
// the field starts capturing: the key recorder then takes the keys, a
// combination (a key that is no modifier, with the modifiers held) becomes
// the shortcut and the focus moves to Save after the next frame. Save hands
// the shortcut (none once cleared) to `onSave` and is offered only when
// there is a shortcut or a change, and neither a capture nor a save runs.
// While `onSave` runs nothing else happens; the opener keeps Back and the
// barrier from closing the dialog then (its route's pop guard asks
// isSaving). Made with the dialog and owned by its item. UI thread only.
class HotKeyRecorderWidgetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the keyboard shortcuts page")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString actionName READ actionName CONSTANT)
    // The key recorder (HotKeyRecorderView draws its caps).
    Q_PROPERTY(zorvan::HotKeyRecorder *recorder READ recorder CONSTANT)
    // The key caps the recorder shows: a combination being held counts.
    Q_PROPERTY(QStringList keyLabels READ keyLabels NOTIFY shownChanged)
    // The caps joined by " + ", empty for none.
    Q_PROPERTY(QString shownText READ shownText NOTIFY shownChanged)
    Q_PROPERTY(bool hasHotKey READ hasHotKey NOTIFY hotKeyChanged)
    Q_PROPERTY(bool isCapturing READ isCapturing NOTIFY isCapturingChanged)
    Q_PROPERTY(bool hasChanges READ hasChanges NOTIFY hasChangesChanged)
    Q_PROPERTY(bool isSaving READ isSaving NOTIFY isSavingChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)

public:
    // Completes once the shortcut is handled; a failure is passed on to the
    // caller of save.
    using OnSave = std::function<QCoro::Task<void>(std::optional<HotKey>)>;

    // `manager` (its key road and frames) and `texts` outlive the dialog.
    HotKeyRecorderWidgetState(FocusManager &manager, const i18n::Translations &texts, QString actionName,
                              std::optional<HotKey> hotKey, OnSave onSave, std::function<void()> onCancel,
                              QObject *parent = nullptr);
    ~HotKeyRecorderWidgetState() override;

    QString title() const { return m_title; }
    QString actionName() const { return m_actionName; }
    const std::optional<HotKey> &hotKey() const { return m_hotKey; }
    HotKeyRecorder *recorder() const { return m_recorder; }
    QStringList keyLabels() const;
    QString shownText() const { return keyLabels().join(QStringLiteral(" + ")); }
    bool hasHotKey() const { return m_hotKey.has_value(); }
    bool isCapturing() const { return m_capturing; }
    bool hasChanges() const { return m_hasChanges; }
    bool isSaving() const { return m_saving; }
    bool canSave() const { return (m_hotKey || m_hasChanges) && !m_capturing && !m_saving; }

    // Select on the field: capturing starts (not while saving).
    Q_INVOKABLE void startCapturing();
    // The clear button: no shortcut, and the field takes the focus (not while saving).
    Q_INVOKABLE void clear();
    // Cancel or Back: `onCancel` (not while saving).
    Q_INVOKABLE void cancel();
    // Save, when offered.
    Q_INVOKABLE void save();
    // The same, for a caller that waits for `onSave`.
    QCoro::Task<void> runSave();

Q_SIGNALS:
    void shownChanged();
    void hotKeyChanged();
    // Each only when its value differs from the one last told.
    void isCapturingChanged();
    void hasChangesChanged();
    void isSavingChanged();
    void canSaveChanged();
    // The view moves the focus to the recording field, or to Save.
    void focusFieldRequested();
    void focusSaveRequested();

private:
    void recorded(const HotKey &hotKey);
    void setCapturing(bool capturing);
    void setSaving(bool saving);
    void updateRecording();

    FocusManager &m_manager;
    QString m_title;
    QString m_actionName;
    std::optional<HotKey> m_hotKey;
    OnSave m_onSave;
    std::function<void()> m_onCancel;
    HotKeyRecorder *m_recorder = nullptr;
    bool m_capturing = false;
    bool m_hasChanges = false;
    bool m_saving = false;
    QVariantList isCapturingSection() const { return {isCapturing()}; }
    QVariantList hasChangesSection() const { return {hasChanges()}; }
    QVariantList isSavingSection() const { return {isSaving()}; }
    QVariantList canSaveSection() const { return {canSave()}; }
    NotifySections<HotKeyRecorderWidgetState> m_sections{
            *this,
            {{&HotKeyRecorderWidgetState::isCapturingSection, &HotKeyRecorderWidgetState::isCapturingChanged},
             {&HotKeyRecorderWidgetState::hasChangesSection, &HotKeyRecorderWidgetState::hasChangesChanged},
             {&HotKeyRecorderWidgetState::isSavingSection, &HotKeyRecorderWidgetState::isSavingChanged},
             {&HotKeyRecorderWidgetState::canSaveSection, &HotKeyRecorderWidgetState::canSaveChanged}}};
    LifeGuard m_life;
};

} // namespace zorvan
