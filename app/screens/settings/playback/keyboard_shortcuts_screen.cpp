/*
 * Lists the actions with their shortcuts, opens a recorder dialog to change one, and resets them
 * all. The shortcut service holds the data: edits and resets are written to it, and its change
 * signal rebuilds the rows, so no edit touches the model directly. A save travels from the dialog
 * through a callback into the page's coroutine, which refuses a shortcut held by another action,
 * awaits the write, then closes the dialog and shows the outcome. Dialog, page and view can each
 * vanish during the wait, so each is checked again before it is used.
 */
#include "app/screens/settings/playback/keyboard_shortcuts_screen.h"

#include "app/focus/focus_manager.h"
#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/navigation/settings_page.h"
#include "app/screens/settings/playback/hot_key_recorder_widget.h"
#include "app/screens/settings/settings_log.h"
#include "app/screens/settings/widgets/settings_input_dialogs.h"
#include "app/services/input/keyboard_shortcuts_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/snack_bar.h"

#include <QQuickWindow>
#include <QUrl>

#include <algorithm>
#include <exception>

namespace zorvan {

namespace {

const QUrl kHotKeyRecorderDialog(QStringLiteral("qrc:/Zorvan/screens/settings/playback/HotKeyRecorderWidget.qml"));

// An item without a window is no longer on screen, so there is nothing to show a message over.
// Null counts as not shown.
bool isShortcutsPageShown(const QQuickItem *item)
{
    return item && item->window();
}

// Closes the dialog while it is shown.
void closeRecorderDialog(const QPointer<Route> &dialog)
{
    if (!dialog)
        return;
    if (auto *shell = qobject_cast<DialogShellState *>(dialog->item()))
        shell->close();
}

} // namespace

// ---- The rows ------------------------------------------------------------------------

int KeyboardShortcutRows::rowCount(const QModelIndex &parent) const
{
    // A flat list: a valid parent is a row, and rows have no children.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant KeyboardShortcutRows::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= rowCount())
        return {};
    const Row &row = m_rows[size_t(index.row())];
    switch (role) {
    case actionIdRole:
        return row.actionId;
    case labelRole:
    case Qt::DisplayRole:
        return row.label;
    case shortcutRole:
        return row.shortcut;
    case hasShortcutRole:
        return row.hasShortcut;
    default:
        return {};
    }
}

QHash<int, QByteArray> KeyboardShortcutRows::roleNames() const
{
    return {{actionIdRole, "actionId"},
            {labelRole, "label"},
            {shortcutRole, "shortcut"},
            {hasShortcutRole, "hasShortcut"}};
}

void KeyboardShortcutRows::setRows(std::vector<Row> rows)
{
    // The sizes are compared first because std::equal reads as many elements from m_rows as `rows`
    // has.
    const bool sameActions = rows.size() == m_rows.size()
            && std::equal(rows.begin(), rows.end(), m_rows.begin(),
                          [](const Row &a, const Row &b) { return a.actionId == b.actionId; });
    // A different set or order of actions resets the model, which makes views drop their
    // delegates. With the same actions only the rows that differ are told: if the second of three
    // shortcuts changes, dataChanged goes out for row 1 alone and the other delegates stay
    // untouched.
    if (!sameActions) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        if (rows[i] == m_rows[i])
            continue;
        m_rows[i] = std::move(rows[i]);
        const QModelIndex at = index(int(i));
        Q_EMIT dataChanged(at, at);
    }
}

// ---- The page ------------------------------------------------------------------------

KeyboardShortcutsScreenState::KeyboardShortcutsScreenState(std::shared_ptr<KeyboardShortcutsService> service,
                                                           TextsSource texts, QObject *parent)
    : QObject(parent), m_service(std::move(service)), m_texts(std::move(texts))
{
    // Checked before the connect and the first rebuild, which use both.
    if (!m_service || !m_texts)
        throw ArgumentError(QStringLiteral("The keyboard shortcuts page needs the shortcut service and the texts"));
    connect(m_service.get(), &KeyboardShortcutsService::changed, this, &KeyboardShortcutsScreenState::rebuild);
    rebuild();
}

KeyboardShortcutsScreenState::~KeyboardShortcutsScreenState()
{
    m_life.end();
}

void KeyboardShortcutsScreenState::attachView(QQuickItem *view)
{
    m_view = view;
}

void KeyboardShortcutsScreenState::rebuild()
{
    const i18n::Translations &texts = m_texts();
    std::vector<KeyboardShortcutRows::Row> rows;
    // A copy of its own, so the entries stay valid for the whole loop.
    const KeyboardHotkeys hotkeys = m_service->hotkeys();
    for (const auto &entry : hotkeys.entries()) {
        rows.push_back({.actionId = entry.actionId,
                        .label = m_service->getActionDisplayName(texts, entry.actionId),
                        .shortcut = KeyboardShortcutsService::formatHotkey(texts, entry.hotKey),
                        .hasShortcut = entry.hotKey.has_value()});
    }
    m_rows.setRows(std::move(rows));
}

void KeyboardShortcutsScreenState::editHotkey(QQuickItem *from, const QString &actionId)
{
    showHotkeyDialog(from, actionId);
}

Route *KeyboardShortcutsScreenState::showHotkeyDialog(QQuickItem *from, const QString &actionId)
{
    // The focus manager belongs to the window, so an item that is null or not in a window gets no
    // dialog.
    FocusManager *manager = from && from->window() ? FocusManager::of(*from->window()) : nullptr;
    if (!manager) {
        appLogger(lcSettings()).warning(QStringLiteral("Keyboard shortcuts: no window to show the recorder over"));
        return nullptr;
    }
    const i18n::Translations &texts = m_texts();
    // The callbacks are made before the route exists, so they share this holder, which is filled
    // after the push. Being a QPointer, it turns null again once the route is destroyed.
    const QString displayName = m_service->getActionDisplayName(texts, actionId);
    // The dialog's route, once it is pushed; the callbacks close it.
    auto dialog = std::make_shared<QPointer<Route>>();
    const QPointer<KeyboardShortcutsScreenState> self(this);
    HotKeyRecorderWidgetState::OnSave onSave = [self, dialog, actionId,
                                                displayName](std::optional<HotKey> hotKey) -> QCoro::Task<void> {
        // With the page gone there is nothing to save through; the dialog gets a finished task and
        // its save ends normally. The lambda is no coroutine itself: it hands copies of its
        // captures to saveHotkey, whose frame keeps them over the wait.
        if (!self)
            return []() -> QCoro::Task<void> { co_return; }();
        return self->saveHotkey(dialog, actionId, displayName, std::move(hotKey));
    };
    auto state = std::make_unique<HotKeyRecorderWidgetState>(*manager, texts, displayName,
                                                             m_service->hotkeys().hotKey(actionId), std::move(onSave),
                                                             [dialog] { closeRecorderDialog(*dialog); });
    // The raw pointer stays usable after release() below; until then the unique_ptr deletes the
    // state if the push throws.
    HotKeyRecorderWidgetState *widget = state.get();
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(widget)}};
    Route *route = nullptr;
    try {
        route = pushScopedDialog(from, kHotKeyRecorderDialog, properties);
    } catch (...) {
        appLogger(lcSettings())
                .warning(QStringLiteral("Keyboard shortcuts: the recorder could not be shown"),
                         errorText(std::current_exception()));
        return nullptr;
    }
    // The dialog's item owns its state; Back and the barrier wait while it saves.
    state.release()->setParent(route->item());
    const QPointer<HotKeyRecorderWidgetState> guarded(widget);
    // A state that is already destroyed must not block the pop, so a null pointer lets it through.
    route->addPopGuard([guarded] { return !guarded || !guarded->isSaving(); });
    *dialog = route;
    return route;
}

QCoro::Task<void> KeyboardShortcutsScreenState::saveHotkey(std::shared_ptr<QPointer<Route>> dialog, QString actionId,
                                                           QString displayName, std::optional<HotKey> hotKey)
{
    const LifeGuard::Token life = m_life.token();
    // Held for the whole save: the page may go while the write runs.
    const std::shared_ptr<KeyboardShortcutsService> service = m_service;
    const TextsSource textsOf = m_texts;
    if (hotKey) {
        // Only a shortcut held by a different action is refused; saving an action's own shortcut
        // again passes, and a cleared one skips the check. On a conflict nothing is written, and
        // the recorder closes before the message naming the holder appears.
        const std::optional<QString> holder = service->getActionForHotkey(*hotKey);
        if (holder && *holder != actionId) {
            closeRecorderDialog(*dialog);
            const i18n::Translations &texts = textsOf();
            showErrorSnackBar(m_view.data(),
                              texts.settings()->shortcutAlreadyAssigned(
                                      {.action = service->getActionDisplayName(texts, *holder)}));
            co_return;
        }
    }
    std::exception_ptr failure;
    try {
        co_await service->setHotkey(actionId, hotKey);
    } catch (...) {
        failure = std::current_exception();
    }
    // The order matters: m_view is a member and may be read only once the token says the page
    // still exists.
    const bool shownAfterFailure = failure && life.alive() && isShortcutsPageShown(m_view);
    if (failure) {
        // Anything but a storage failure goes back through `onSave` to the dialog's runSave, which
        // ends its saving state and passes it on. A storage failure ends here with a log entry and
        // a message, and the dialog stays open for another try.
        if (!isSettingsStorageFailure(failure))
            std::rethrow_exception(failure);
        appLogger(lcSettings()).error(QStringLiteral("Failed to update keyboard shortcut"), errorText(failure));
        if (shownAfterFailure)
            showErrorSnackBar(m_view.data(), textsOf().common()->error());
        co_return;
    }
    // The shortcut is stored by now; a dialog that is already gone only means that no success
    // message is shown.
    if (!*dialog)
        co_return;
    closeRecorderDialog(*dialog);
    if (life.alive() && isShortcutsPageShown(m_view))
        showSuccessSnackBar(m_view.data(), textsOf().settings()->shortcutUpdated({.action = displayName}));
}

void KeyboardShortcutsScreenState::resetToDefaults()
{
    runDetached(runResetToDefaults(), QStringLiteral("Resetting the keyboard shortcuts failed"));
}

QCoro::Task<void> KeyboardShortcutsScreenState::runResetToDefaults()
{
    const LifeGuard::Token life = m_life.token();
    const std::shared_ptr<KeyboardShortcutsService> service = m_service;
    const TextsSource textsOf = m_texts;
    // Copied before the wait, so the view can be checked afterwards without reading a member of a
    // page that may be gone.
    const QPointer<QQuickItem> view = m_view;
    const bool reset = co_await guardSettingsOperation(view.data(), textsOf(), service->resetToDefaults(),
                                                       QStringLiteral("Keyboard shortcuts reset"));
    // Success is told only when the guarded operation reports it and both page and view are still
    // there. The rows need no update here, since the service's change signal rebuilds them.
    if (reset && life.alive() && isShortcutsPageShown(view))
        showSuccessSnackBar(view.data(), textsOf().settings()->shortcutsReset());
}

// ---- Opened from the settings root -----------------------------------------------------

void openKeyboardShortcutsScreen(QQuickItem *from, std::shared_ptr<KeyboardShortcutsService> service,
                                 KeyboardShortcutsScreenState::TextsSource texts)
{
    // Tested up front, so a missing service or texts ends in a warning here rather than in the
    // constructor's ArgumentError. The catch below covers what the constructor can still throw
    // while it builds the first rows.
    if (!from || !service || !texts) {
        appLogger(lcSettings())
                .warning(QStringLiteral("Keyboard shortcuts: no shortcut service to open the page over"));
        return;
    }
    KeyboardShortcutsScreenState *state = nullptr;
    try {
        state = new KeyboardShortcutsScreenState(std::move(service), std::move(texts));
    } catch (...) {
        appLogger(lcSettings())
                .warning(QStringLiteral("Keyboard shortcuts: the page could not be made"),
                         errorText(std::current_exception()));
        return;
    }
    pushSettingsPage(from, QStringLiteral("qrc:/Zorvan/screens/settings/playback/"),
                     QStringLiteral("KeyboardShortcutsScreen.qml"), state, lcSettings(),
                     QStringLiteral("Keyboard shortcuts"));
}

} // namespace zorvan
