/*
 * Runs the state of one shortcut-recording dialog. Two flags, capturing and saving, decide whether
 * the key recorder listens, and a change to either is passed on to the recorder before the view is
 * told of it. A finished combination comes back through the recorder's callback and replaces the
 * held shortcut; Save then awaits the opener's handler, and until that ends capturing, clearing
 * and cancelling are refused.
 */
#include "app/screens/settings/playback/hot_key_recorder_widget.h"

#include "app/focus/focus_manager.h"
#include "app/focus/frame_scheduler.h"
#include "app/i18n/translations.h"
#include "app/services/input/hot_key_recorder.h"
#include "app/utils/async/task_helpers.h"

#include <exception>

namespace zorvan {

HotKeyRecorderWidgetState::HotKeyRecorderWidgetState(FocusManager &manager, const i18n::Translations &texts,
                                                     QString actionName, std::optional<HotKey> hotKey, OnSave onSave,
                                                     std::function<void()> onCancel, QObject *parent)
    : QObject(parent),
      m_manager(manager),
      m_title(texts.hotkeys()->setShortcutFor({.actionName = actionName})),
      m_actionName(std::move(actionName)),
      m_hotKey(std::move(hotKey)),
      m_onSave(std::move(onSave)),
      m_onCancel(std::move(onCancel))
{
    m_recorder = new HotKeyRecorder(
            manager, m_hotKey, [this](const HotKey &key) { recorded(key); }, this);
    connect(m_recorder, &HotKeyRecorder::hotKeyChanged, this, &HotKeyRecorderWidgetState::shownChanged);
    // Takes the opening values as the baseline, so that a later notify tells only what has
    // differed since.
    m_sections.remember();
}

HotKeyRecorderWidgetState::~HotKeyRecorderWidgetState()
{
    m_life.end();
}

QStringList HotKeyRecorderWidgetState::keyLabels() const
{
    return m_recorder->labels();
}

void HotKeyRecorderWidgetState::updateRecording()
{
    m_recorder->setRecording(m_capturing && !m_saving);
}

void HotKeyRecorderWidgetState::setCapturing(bool capturing)
{
    if (capturing == m_capturing)
        return;
    m_capturing = capturing;
    updateRecording();
    m_sections.notify();
}

void HotKeyRecorderWidgetState::setSaving(bool saving)
{
    if (saving == m_saving)
        return;
    m_saving = saving;
    updateRecording();
    m_sections.notify();
}

void HotKeyRecorderWidgetState::startCapturing()
{
    if (m_saving)
        return;
    setCapturing(true);
    Q_EMIT focusFieldRequested();
}

void HotKeyRecorderWidgetState::recorded(const HotKey &hotKey)
{
    m_hotKey = hotKey;
    m_hasChanges = true;
    // Set directly rather than through setCapturing: the single notify below then tells the end of
    // the capture, the change and the newly offered Save together, with all the members already in
    // place.
    m_capturing = false;
    updateRecording();
    Q_EMIT hotKeyChanged();
    m_sections.notify();
    // The key that made the combination is still being handled; Save takes
    // the focus once it has been.
    const QPointer<HotKeyRecorderWidgetState> self(this);
    FrameScheduler &frames = m_manager.frames();
    frames.addPostFrameCallback([self] {
        if (self)
            Q_EMIT self->focusSaveRequested();
    });
    scheduleFrameIfIdle(frames);
}

void HotKeyRecorderWidgetState::clear()
{
    if (m_saving)
        return;
    // The field first: the clear button goes with the shortcut.
    Q_EMIT focusFieldRequested();
    m_hotKey.reset();
    // Keeps Save offered although no shortcut is left, which is how an existing one gets removed:
    // `onSave` is then handed none.
    m_hasChanges = true;
    m_capturing = false;
    updateRecording();
    m_recorder->setHotKey(std::nullopt);
    Q_EMIT hotKeyChanged();
    m_sections.notify();
}

void HotKeyRecorderWidgetState::cancel()
{
    if (m_saving)
        return;
    if (m_onCancel)
        m_onCancel();
}

void HotKeyRecorderWidgetState::save()
{
    runDetached(runSave(), QStringLiteral("Saving the keyboard shortcut failed"));
}

QCoro::Task<void> HotKeyRecorderWidgetState::runSave()
{
    // Also stops a second save while one runs, since canSave is false as long as m_saving is set.
    if (!canSave() || !m_onSave)
        co_return;
    setSaving(true);
    const LifeGuard::Token life = m_life.token();
    // Copies: the dialog (and these members) may go while the save runs.
    const OnSave onSave = m_onSave;
    std::exception_ptr failure;
    try {
        co_await onSave(m_hotKey);
    } catch (...) {
        failure = std::current_exception();
    }
    // The token is asked before a member is touched, as this object may be gone after the wait.
    // Saving ends before the failure is passed on, so a dialog that is still open can be used
    // again.
    if (life.alive())
        setSaving(false);
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace zorvan
