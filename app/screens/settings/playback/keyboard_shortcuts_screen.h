#pragma once

#include "app/models/hot_key.h"
#include "app/utils/async/life_guard.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class KeyboardShortcutsService;
class Route;

// The rows of the keyboard shortcuts page: one per entry of the service's map,
// in its order. Roles: actionId, label (the action's label with the seek
// times, the id for an unknown action), shortcut (formatHotkey: "No shortcut
// set" for none) and hasShortcut.
class KeyboardShortcutRows : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the keyboard shortcuts page")

public:
    enum Role { actionIdRole = Qt::UserRole + 1, labelRole, shortcutRole, hasShortcutRole };

    struct Row
    {
        QString actionId;
        QString label;
        QString shortcut;
        bool hasShortcut = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

    using QAbstractListModel::QAbstractListModel;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;
    const std::vector<Row> &rows() const { return m_rows; }
    // The same actions in the same order change in place (the rows and their
    // focus stay); any other list replaces the rows.
    void setRows(std::vector<Row> rows);

private:
    std::vector<Row> m_rows;
};

// The Keyboard Shortcuts page (KeyboardShortcutsScreen.qml): Reset, which
// writes every action's default shortcut and then says so, and one row per
// action of the shortcut service, rebuilt whenever the service reports a
// change. Activating a row opens the recorder dialog for its action; a
// shortcut another action already has is refused with "Shortcut already
// assigned to <that action>" and closes the dialog with nothing stored; else
// it is stored (none: the action is disabled), the dialog closes and
// "Shortcut updated for <action>" shows. A storage failure keeps the dialog
// open with "Error" and is logged. Made with its page and owned by it. UI
// thread only.
class KeyboardShortcutsScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the settings root")
    Q_PROPERTY(zorvan::KeyboardShortcutRows *rows READ rows CONSTANT)

public:
    using TextsSource = std::function<const i18n::Translations &()>;

    // Throws ArgumentError without a service or texts.
    KeyboardShortcutsScreenState(std::shared_ptr<KeyboardShortcutsService> service, TextsSource texts,
                                 QObject *parent = nullptr);
    ~KeyboardShortcutsScreenState() override;

    KeyboardShortcutRows *rows() { return &m_rows; }

    // The page: its messages show over it.
    Q_INVOKABLE void attachView(QQuickItem *view);
    // The row of `actionId`, activated in `from`: the recorder dialog.
    Q_INVOKABLE void editHotkey(QQuickItem *from, const QString &actionId);
    // Reset: the defaults written, then "Shortcuts reset to defaults".
    Q_INVOKABLE void resetToDefaults();

    // The same, for callers that wait: the dialog's route (null when it could
    // not be shown), and the reset's end.
    Route *showHotkeyDialog(QQuickItem *from, const QString &actionId);
    QCoro::Task<void> runResetToDefaults();

private:
    void rebuild();
    QCoro::Task<void> saveHotkey(std::shared_ptr<QPointer<Route>> dialog, QString actionId, QString displayName,
                                 std::optional<HotKey> hotKey);

    std::shared_ptr<KeyboardShortcutsService> m_service;
    TextsSource m_texts;
    KeyboardShortcutRows m_rows;
    QPointer<QQuickItem> m_view;
    LifeGuard m_life;
};

// Pushes the page on the navigator nearest to `from` over the shortcut
// service; logged and nothing shown without one.
void openKeyboardShortcutsScreen(QQuickItem *from, std::shared_ptr<KeyboardShortcutsService> service,
                                 KeyboardShortcutsScreenState::TextsSource texts);

} // namespace zorvan
