#pragma once

#include "app/screens/settings/settings_screens_environment.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QtQml/qqmlregistration.h>

#include <memory>

namespace zorvan {

class KeyboardShortcutsService;
struct ConfirmDialogRequest;
struct ImportPreview;

// The actions of the settings root that run past one call: export and import
// of all settings, the reset of all settings, clearing the image cache, and
// the download location (its dialog, the folder choice, the reset to the
// default folder). Confirmations, the location dialog and the snack bars go
// over the attached view; every step after a wait checks that the view is
// still shown before it touches it, while the service calls themselves run to
// completion. Export, import and the folder choice report their expected
// failures through guardSettingsOperation; the other flows pass failures on
// (the detached runs log them). UI thread only.
class SettingsRootFlows : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the settings root's actions")
    Q_PROPERTY(bool hasCustomDownloadFolder READ hasCustomDownloadFolder NOTIFY hasCustomDownloadFolderChanged)
    Q_PROPERTY(QString downloadPath READ downloadPath NOTIFY downloadPathChanged)

public:
    explicit SettingsRootFlows(SettingsScreensEnvironmentPtr environment, QObject *parent = nullptr);
    ~SettingsRootFlows() override;

    void attachView(QQuickItem *view) { m_view = view; }
    // The shortcuts service once it has loaded: import refreshes it, reset resets it.
    void setKeyboardShortcuts(std::shared_ptr<KeyboardShortcutsService> service) { m_shortcuts = std::move(service); }

    // Whether the download storage holds a folder the user chose, and the
    // path the location row and dialog show ("..." before it is known).
    bool hasCustomDownloadFolder() const;
    QString downloadPath() const;

    // What the rows start; each runs on its own.
    Q_INVOKABLE void startExport();
    Q_INVOKABLE void startImport();
    Q_INVOKABLE void startReset();
    Q_INVOKABLE void startClearImageCache();
    Q_INVOKABLE void openDownloadLocationDialog();
    // The location dialog's Reset to Default and Select Folder; each closes
    // `dialog` (while it is shown) once it changed the location.
    Q_INVOKABLE void resetDownloadLocationFrom(QQuickItem *dialog);
    Q_INVOKABLE void selectFolderFrom(QQuickItem *dialog);

    QCoro::Task<void> exportSettings();
    QCoro::Task<void> importSettings();
    QCoro::Task<void> resetSettings();
    QCoro::Task<void> clearImageCache();
    // Asks for a folder and installs it when it is writable; true when the
    // location changed.
    QCoro::Task<bool> chooseDownloadFolder();
    QCoro::Task<void> resetDownloadLocation();
    // Completes when the dialog has closed.
    QCoro::Task<void> showDownloadLocationDialog();

Q_SIGNALS:
    // The download location changed (both go out together): the rows
    // showing it read it again.
    void hasCustomDownloadFolderChanged();
    void downloadPathChanged();

private:
    bool isMounted() const;
    const i18n::Translations &texts() const;
    QCoro::Task<void> runImport();
    // The question before an import turns on what `preview` names.
    ConfirmDialogRequest turnOnRequest(const ImportPreview &preview);
    QCoro::Task<void> bringInLineWithImport();
    QCoro::Task<bool> installChosenFolder();
    void closeDialog(QPointer<QQuickItem> dialog);

    SettingsScreensEnvironmentPtr m_environment;
    QPointer<QQuickItem> m_view;
    std::shared_ptr<KeyboardShortcutsService> m_shortcuts;
    LifeGuard m_life;
};

} // namespace zorvan
