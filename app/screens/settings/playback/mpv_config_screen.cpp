/*
 * Edits one configuration text in a page and stores it as it is typed, next to a list of named
 * presets. An edit runs from the editor's change signal into a save queue at once, while the write
 * waits for the debouncer, a lost focus, a preset action or leaving. A single drain coroutine
 * writes what is queued and owns the queue, so it can finish after the page is gone. Text stored
 * from elsewhere comes back through the setting binding and must pass the queue before it reaches
 * the editor. Page coroutines check the view again after each wait before showing anything.
 */
#include "app/screens/settings/playback/mpv_config_screen.h"

#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/key_actions.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/navigation/navigator.h"
#include "app/navigation/settings_page.h"
#include "app/screens/settings/settings_log.h"
#include "app/screens/settings/widgets/settings_input_dialogs.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_player_config.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/async/without_result.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/dialogs/text_input_dialog.h"
#include "app/widgets/snack_bar.h"

#include <QQuickWindow>

#include <algorithm>
#include <utility>

namespace zorvan {

namespace {

// Runs in the constructor's initialiser list, where m_text is built from its result, so missing
// parts throw before a null pointer is dereferenced. This needs m_parts declared ahead of the
// bindings in the class.
const PreferenceServices &mpvConfigPreferences(const MpvConfigScreenParts &parts)
{
    if (!parts.preferences || !parts.texts)
        throw ArgumentError(QStringLiteral("The player configuration page needs the preferences and the texts"));
    return *parts.preferences;
}

// Turns the shared future into a task, the form the page's callers await and guard. The coroutine
// keeps its own copy of the future while it is suspended.
QCoro::Task<bool> awaitFlush(SharedFuture<bool> flush)
{
    co_return co_await flush;
}

} // namespace

// ---- The save queue ----------------------------------------------------------------

MpvConfigSaveQueue::MpvConfigSaveQueue(std::shared_ptr<SettingsService> settings, QString storedText)
    : m_settings(std::move(settings)), m_lastPersistedText(std::move(storedText))
{}

void MpvConfigSaveQueue::notifyChanged() const
{
    if (m_listener.changed)
        m_listener.changed();
}

// Matching the stored text is not enough to skip a save. With "a=1" stored and "a=2" in flight,
// typing back to "a=1" must be queued, or "a=2" would be what stays stored.
bool MpvConfigSaveQueue::queue(const QString &text)
{
    if (!m_inFlight && !m_queued && text == m_lastPersistedText)
        return false;
    m_queued = QueuedMpvConfig{.text = text, .sinceOutsideChange = m_outsideChanges.current()};
    return true;
}

// Needs the queue to be owned by a shared_ptr, because the drain takes a strong reference. The
// listener hears a change now and, when the drain is still running, again at its end; that second
// callback holds only a weak reference and does nothing once the queue is gone.
SharedFuture<bool> MpvConfigSaveQueue::flush()
{
    std::shared_ptr<MpvConfigSaveQueue> self = shared_from_this();
    SharedFuture<bool> flush = m_flush.run([self] { return drain(self); });
    if (!flush.isReady()) {
        std::weak_ptr<MpvConfigSaveQueue> weak = self;
        flush.onReady([weak] {
            if (const auto queue = weak.lock())
                queue->notifyChanged();
        });
    }
    notifyChanged();
    return flush;
}

// Static with the queue passed by value, so the coroutine frame keeps the queue alive across each
// write even after the screen has released it.
QCoro::Task<bool> MpvConfigSaveQueue::drain(std::shared_ptr<MpvConfigSaveQueue> self)
{
    while (self->m_queued) {
        // Emptied before the write starts, so anything found in m_queued afterwards arrived during
        // the write and is newer than this item.
        const QueuedMpvConfig item = *std::exchange(self->m_queued, std::nullopt);
        self->m_inFlight = item;
        std::exception_ptr failure;
        try {
            co_await self->m_settings->write(SettingsCatalogue::mpvConfigText, item.text);
        } catch (...) {
            failure = std::current_exception();
        }
        // Cleared on success and failure alike, before the failure is handled, so the listener
        // does not see a finished write as still in flight.
        self->m_inFlight.reset();
        if (failure) {
            // A text queued during the failed write wins over the failed one. The drain then stops
            // instead of looping on the error; the next flush tries again.
            if (!self->m_queued)
                self->m_queued = item;
            appLogger(lcSettings()).error(QStringLiteral("MPV configuration save failed"), errorText(failure));
            if (self->m_listener.failed)
                self->m_listener.failed();
            co_return false;
        }
        // An outside change arrived meanwhile: it is the stored text now.
        if (!item.sinceOutsideChange.alive())
            continue;
        // Reached only when no outside change came during the write. Otherwise takeStoredText has
        // already recorded the newer text here, and this older one would overwrite that record.
        self->m_lastPersistedText = item.text;
    }
    co_return true;
}

// Sorts a change of the stored text into three cases: the echo of the write in flight, a text the
// idle editor already shows, and a real outside change, which wins over edits still queued.
bool MpvConfigSaveQueue::takeStoredText(const QString &text, const QString &editorText)
{
    if (m_inFlight && m_inFlight->text == text)
        return false; // our own write
    if (!m_inFlight && !m_queued && editorText == text) {
        m_lastPersistedText = text;
        return false;
    }
    // Must come before the token below is taken: it outdates the tokens of earlier texts, while
    // the requeued text needs a current one. Example: "a=1" is in flight and "b=2" arrives from
    // outside; "b=2" is queued, the end of "a=1" is not recorded as stored, and the drain writes
    // "b=2" last.
    m_outsideChanges.supersede();
    m_lastPersistedText = text;
    if (m_inFlight)
        m_queued = QueuedMpvConfig{.text = text, .sinceOutsideChange = m_outsideChanges.current()};
    else
        m_queued.reset();
    return true;
}

// ---- The presets ---------------------------------------------------------------------

int MpvPresetListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_presets.size());
}

// An index out of range, one with a parent or an unknown role gives an empty QVariant, so the
// vector is only read within its bounds.
QVariant MpvPresetListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid) || role != NameRole)
        return {};
    return m_presets[size_t(index.row())].name;
}

QHash<int, QByteArray> MpvPresetListModel::roleNames() const
{
    return {{NameRole, "name"}};
}

void MpvPresetListModel::setPresets(std::vector<MpvPreset> presets)
{
    // Compared before the move replaces the old list. The signal goes out after the reset, so a
    // handler reading count gets the new value; replacing two presets by two others emits no count
    // change.
    const bool countChanges = presets.size() != m_presets.size();
    beginResetModel();
    m_presets = std::move(presets);
    endResetModel();
    if (countChanges)
        Q_EMIT countChanged();
}

// ---- The page --------------------------------------------------------------------------

MpvConfigScreenState::MpvConfigScreenState(MpvConfigScreenParts parts, QObject *parent)
    : QObject(parent),
      m_parts(std::move(parts)),
      m_text(mpvConfigPreferences(m_parts), SettingsCatalogue::mpvConfigText),
      m_storedPresets(*m_parts.preferences, SettingsCatalogue::mpvPresets),
      m_editor(m_text.value())
{
    m_queue = std::make_shared<MpvConfigSaveQueue>(m_parts.preferences->settingsOrNull(), m_text.value());
    // Set before the editor's signal is connected, so the text loaded from the settings is not
    // taken for an edit.
    m_shownText = m_editor.text();
    m_canSavePreset = canSavePreset();
    // The callback captures the page by raw pointer although the queue can outlive the page, which
    // is why the destructor clears the listener.
    m_queue->setListener({.changed = {}, .failed = [this] {
                              if (QQuickItem *shown = context())
                                  showErrorSnackBar(shown, m_parts.texts().settings()->saveFailed());
                          }});
    m_presets.setPresets(m_storedPresets.value());
    m_storedPresets.follow(this, [this] { m_presets.setPresets(m_storedPresets.value()); });
    m_text.follow(this, [this] { storedTextChanged(); });
    connect(&m_editor, &TextEditingController::valueChanged, this, &MpvConfigScreenState::editorChanged);
    updateRefusedLines();
}

MpvConfigScreenState::~MpvConfigScreenState()
{
    // Ended first, so a late debounce callback or edit no longer starts a save. The listener goes
    // before the last flush, whose failure is then logged without calling into the destroyed page.
    m_life.end();
    m_debouncer.cancel();
    m_queue->clearListener();
    // What was typed last is still stored; the drain holds the queue.
    if (m_queue->queued() || m_queue->isFlushing())
        m_queue->flush();
}

// Null once the page item is destroyed or out of a window. Callers ask again after each wait,
// since either can happen meanwhile.
QQuickItem *MpvConfigScreenState::context() const
{
    return m_view && m_view->window() ? m_view.data() : nullptr;
}

void MpvConfigScreenState::editorChanged()
{
    // The editor's value also holds the selection, so a change signal need not mean new text.
    // Comparing with the last text seen keeps a moved caret from queuing a save.
    if (m_editor.text() != m_shownText) {
        m_shownText = m_editor.text();
        queueTextSave(m_shownText);
    }
    if (canSavePreset() != m_canSavePreset) {
        m_canSavePreset = canSavePreset();
        Q_EMIT canSavePresetChanged();
    }
    updateRefusedLines();
}

// Parses the whole text again on each editor change and joins the refused entries: if "a=1" and
// "b=2" are both refused, the notice lists "a=1, b=2". The signal is sent only when the notice
// differs.
void MpvConfigScreenState::updateRefusedLines()
{
    QStringList refused;
    const PlayerFolders folders = playerFoldersOf(m_parts.preferences->paths());
    for (const auto &[name, value] : parseMpvConfigText(m_editor.text()))
        if (mpvConfigRefusal(name, value, folders))
            refused.append(name + u'=' + value);
    const QString notice = refused.isEmpty()
            ? QString()
            : m_parts.texts().mpvConfig()->refusedLines({.lines = refused.join(QStringLiteral(", "))});
    if (notice != m_refusedLines) {
        m_refusedLines = notice;
        Q_EMIT refusedLinesChanged();
    }
}

// The text enters the queue immediately and only the write is delayed, so flushPending can store
// the latest edit without waiting for the debouncer.
void MpvConfigScreenState::queueTextSave(const QString &text)
{
    if (m_life.ended())
        return;
    if (m_queue->queue(text)) {
        const LifeGuard::Token page = m_life.token();
        m_debouncer.run([this, page] {
            if (page.alive())
                m_queue->flush();
        });
    }
}

QCoro::Task<bool> MpvConfigScreenState::flushPending()
{
    // The flush below writes what the pending timer would have written, so the timer is dropped.
    m_debouncer.cancel();
    co_return co_await awaitFlush(m_queue->flush());
}

void MpvConfigScreenState::storedTextChanged()
{
    const QString stored = m_text.value();
    if (!m_queue->takeStoredText(stored, m_editor.text()))
        return;
    m_debouncer.cancel();
    // This change comes back through editorChanged. As takeStoredText has already recorded the
    // text as stored, it is not queued again when no write is in flight. The caret goes to the
    // end.
    m_editor.setValue(TextEditingValue{.text = stored, .selection = TextRange{int(stored.size()), int(stored.size())}});
}

// ---- Leaving ----------------------------------------------------------------------------

void MpvConfigScreenState::attachView(QQuickItem *page)
{
    m_view = page;
}

// The route may ask after the page state is destroyed; the guard then lets it pop. Until then the
// pop waits for flushAndLeave to set m_allowPop.
void MpvConfigScreenState::attachRoute(Route &route)
{
    QPointer<MpvConfigScreenState> self(this);
    route.addPopGuard([self] { return !self || self->m_allowPop; });
}

void MpvConfigScreenState::setClosing(bool closing)
{
    if (closing == m_closing)
        return;
    m_closing = closing;
    Q_EMIT closingChanged();
}

void MpvConfigScreenState::requestBack()
{
    if (m_closing)
        return;
    // Back from the editor first moves to the preset row, if that can take the focus; Back from
    // anywhere else starts leaving.
    const FocusNode *editor = m_field ? FocusNode::of(m_field) : nullptr;
    if (editor && editor->hasFocus() && presetRowCanTakeFocus()) {
        focusPresetRow();
        return;
    }
    runDetached(flushAndLeave(), QStringLiteral("Leaving the player configuration failed"));
}

QCoro::Task<void> MpvConfigScreenState::flushAndLeave()
{
    if (m_closing)
        co_return;
    setClosing(true);
    const LifeGuard::Token page = m_life.token();
    m_debouncer.cancel();
    const bool stored = co_await page.guard(awaitFlush(m_queue->flush()));
    QQuickItem *view = context();
    if (!view)
        co_return;
    // A finished flush is not enough: a text queued in the meantime also keeps the page open, and
    // Back can be tried again.
    if (stored && !m_queue->hasPending()) {
        // Set before the pop, because the route's guard reads it. The pop happens only while this
        // page is the current route, so another route on top is not closed in its place.
        m_allowPop = true;
        Navigator *navigator = Navigator::of(view);
        Route *current = navigator ? navigator->currentRoute() : nullptr;
        if (current && current->item() == view)
            navigator->pop();
        co_return;
    }
    setClosing(false);
}

// ---- The editor's keys -----------------------------------------------------------------

bool MpvConfigScreenState::presetRowCanTakeFocus() const
{
    if (!m_presetRow || !m_presetRow->isVisible() || !m_presetRow->isEnabled())
        return false;
    const FocusNode *row = FocusNode::of(m_presetRow);
    return row && row->canRequestFocus() && row->isActive();
}

void MpvConfigScreenState::focusPresetRow()
{
    if (FocusNode *row = m_presetRow ? FocusNode::of(m_presetRow) : nullptr)
        row->requestFocus();
}

void MpvConfigScreenState::attachEditor(QQuickItem *field, QQuickItem *presetRow)
{
    m_field = field;
    m_presetRow = presetRow;
    FocusNode *node = field ? FocusNode::of(field, true) : nullptr;
    if (!node)
        return;
    // Losing the focus saves at once instead of waiting out the debounce delay.
    connect(node, &FocusNode::hasFocusChanged, this, [this](bool focused) {
        if (!focused)
            runDetached(flushPending(), QStringLiteral("The player configuration could not be saved"));
    });
    // Ours first, then whatever the field does with the key.
    FocusNode::Handler previous = node->keyHandler();
    // The handler is stored on the field's node and may be called after the page has ended; the
    // token then skips the page's part and the previous handler still gets the key.
    const LifeGuard::Token page = m_life.token();
    node->setKeyHandler([this, page, previous](const AppKeyEvent &event) {
        if (page.alive() && handleEditorKey(event) == KeyResult::handled)
            return KeyResult::handled;
        return previous ? previous(event) : KeyResult::ignored;
    });
}

KeyResult MpvConfigScreenState::handleEditorKey(const AppKeyEvent &event)
{
    const int key = event.logicalKey;
    if (isBackKey(key)) {
        // With no row to move to, Back is left to the previous handler. Otherwise its press and
        // release are both consumed here, but only the press moves the focus.
        if (!presetRowCanTakeFocus())
            return KeyResult::ignored;
        if (event.isDown()) {
            // Done before the focus moves: the release of this same press would otherwise reach
            // the newly focused row as a Back of its own.
            if (FocusManager *focus = m_field && m_field->window() ? FocusManager::of(*m_field->window()) : nullptr)
                focus->guards().backKeyUp.suppressUntilKeyUp();
            focusPresetRow();
        }
        return KeyResult::handled;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // Key repeats insert further line breaks; the release is consumed without inserting one.
        if (!event.isUp())
            text_edits::insert(m_editor, text_edits::fieldEditRange(m_editor.value()), QStringLiteral("\n"), {});
        return KeyResult::handled;
    }
    if (isSelectKey(key))
        return KeyResult::handled; // never leaves the editor
    if (isDownKey(key) && !event.isUp()) {
        const TextEditingValue &value = m_editor.value();
        // Down leaves the editor only from the last line, judged from the later end of the
        // selection. In "a=1\nb=2" the break is at 3: a caret at 2 finds it and the key stays with
        // the field, a caret at 5 finds none and the focus moves to the row.
        const int caret = std::max(value.selection.start, value.selection.end);
        if (value.text.indexOf(QLatin1Char('\n'), std::max(caret, 0)) < 0) {
            focusPresetRow();
            return KeyResult::handled;
        }
    }
    return KeyResult::ignored;
}

// ---- Presets -------------------------------------------------------------------------

void MpvConfigScreenState::savePreset(QQuickItem *from)
{
    runDetached(runSavePreset(from), QStringLiteral("Saving the player configuration preset failed"));
}

QCoro::Task<void> MpvConfigScreenState::runSavePreset(QPointer<QQuickItem> from)
{
    if (m_editor.text().trimmed().isEmpty() || !from)
        co_return;
    const LifeGuard::Token page = m_life.token();
    const i18n::Translations &texts = m_parts.texts();
    const auto *mpv = texts.mpvConfig();
    const TextInputDialogRequest request{
            .title = mpv->saveAsPreset(), .labelText = mpv->presetName(), .hintText = mpv->presetNameHint()};
    const std::optional<QString> name = co_await page.guard(showTextInputDialog(from, texts, request));
    if (!name || name->trimmed().isEmpty())
        co_return;
    // The configuration itself is stored first, and a failure there ends the action without a
    // preset. The preset then takes the editor's text as it is after the waits, not as it was when
    // the dialog opened.
    const bool stored = co_await page.guard(flushPending());
    QQuickItem *view = context();
    if (!stored || !view)
        co_return;
    std::shared_ptr<SettingsService> settings = m_parts.preferences->settingsOrNull();
    const bool saved = co_await page.guard(guardSettingsOperation(
            view, texts, settings->saveMpvPreset(name->trimmed(), m_editor.text()), QStringLiteral("Save preset")));
    if (saved && context())
        showSuccessSnackBar(context(), mpv->presetSaved());
}

void MpvConfigScreenState::loadPreset(int index)
{
    runDetached(runLoadPreset(index), QStringLiteral("Loading the player configuration preset failed"));
}

QCoro::Task<void> MpvConfigScreenState::runLoadPreset(int index)
{
    const std::vector<MpvPreset> &presets = m_presets.presets();
    if (index < 0 || size_t(index) >= presets.size())
        co_return;
    // Copied, because the preset list can be replaced while the coroutine waits. Setting the
    // editor queues the text through editorChanged, and the flush writes it without the debounce
    // delay. A preset equal to the stored text queues nothing and still counts as loaded.
    const QString text = presets[size_t(index)].text;
    m_editor.setValue(TextEditingValue{.text = text, .selection = TextRange{int(text.size()), int(text.size())}});
    const LifeGuard::Token page = m_life.token();
    const bool stored = co_await page.guard(flushPending());
    if (stored && context())
        showSuccessSnackBar(context(), m_parts.texts().mpvConfig()->presetLoaded());
}

void MpvConfigScreenState::deletePreset(QQuickItem *from, int index)
{
    runDetached(runDeletePreset(from, index), QStringLiteral("Deleting the player configuration preset failed"));
}

QCoro::Task<void> MpvConfigScreenState::runDeletePreset(QPointer<QQuickItem> from, int index)
{
    const std::vector<MpvPreset> &presets = m_presets.presets();
    if (!from || index < 0 || size_t(index) >= presets.size())
        co_return;
    // The name is taken before the dialog opens: the list may change while it is shown, and the
    // index could then point at another preset.
    const QString name = presets[size_t(index)].name;
    const LifeGuard::Token page = m_life.token();
    const i18n::Translations &texts = m_parts.texts();
    const auto *mpv = texts.mpvConfig();
    const DeleteConfirmationRequest request{.title = mpv->deletePreset(), .message = mpv->confirmDeletePreset()};
    const bool confirmed = co_await page.guard(showDeleteConfirmation(from, texts, request));
    QQuickItem *view = context();
    if (!confirmed || !view)
        co_return;
    std::shared_ptr<SettingsService> settings = m_parts.preferences->settingsOrNull();
    const bool deleted = co_await page.guard(
            guardSettingsOperation(view, texts, settings->deleteMpvPreset(name), QStringLiteral("Delete preset")));
    if (deleted && context())
        showSuccessSnackBar(context(), mpv->presetDeleted());
}

// ---- Opening ------------------------------------------------------------------------------

void openMpvConfigScreen(QQuickItem *from, MpvConfigScreenParts parts)
{
    MpvConfigScreenState *state = nullptr;
    try {
        state = new MpvConfigScreenState(std::move(parts));
    } catch (...) {
        appLogger(lcSettings())
                .warning(QStringLiteral("mpv.conf: the page could not be made"), errorText(std::current_exception()));
        return;
    }
    // Watches the state across the push, which receives it and may leave it destroyed. The pop
    // guard is attached only if both the route and the state exist afterwards.
    QPointer<MpvConfigScreenState> guarded(state);
    Route *route =
            pushSettingsPage(from, QStringLiteral("qrc:/Zorvan/screens/settings/playback/"),
                             QStringLiteral("MpvConfigScreen.qml"), state, lcSettings(), QStringLiteral("mpv.conf"));
    if (route && guarded)
        guarded->attachRoute(*route);
}

} // namespace zorvan
