#pragma once

#include <QCoroTask>
#include <QLoggingCategory>
#include <QObject>
#include <QQuickItem>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class PreferenceStore;
class SettingsService;

// Opens URLs in an external application (the platform's URL launcher).
class UrlLauncher
{
public:
    virtual ~UrlLauncher() = default;
    virtual bool canLaunch(const QUrl &url) = 0;
    virtual bool launch(const QUrl &url) = 0;
    // Opens `url` inside the application: a browser view, or a web view on
    // the TV layout. Throws StateError where the platform has neither (the
    // desktop), so the caller falls back to launch().
    virtual void launchInApp(const QUrl &url, bool tvWebView);
    // Closes the in-app web view; nothing where there is none.
    virtual void closeInAppWebView() {}
};

// Hands `url` to `launcher` only when it is an https address with a host: the
// one form an address named by an outside service (a sign-in page, a catalog
// link) may take to reach the browser. Any other is refused with the warning
// "<what> not opened: not an https address (scheme "<scheme>")" on
// `category`. True when the launcher opened it.
bool launchHttpsAddress(UrlLauncher &launcher, const QUrl &url, const QLoggingCategory &category, const QString &what);

// The desktop's launcher (QDesktopServices).
class DesktopUrlLauncher final : public UrlLauncher
{
public:
    bool canLaunch(const QUrl &url) override;
    bool launch(const QUrl &url) override;
};

// What the update dialog needs besides the information.
struct UpdateDialogServices
{
    PreferenceStore &store;
    UrlLauncher &launcher;
};

// The update dialog over `context`: the new and the current version, Later,
// Skip This Version (stores the latest version) and View Release (opens the
// release URL when it is https and can be opened). Completes once it closed.
QCoro::Task<void> showUpdateAvailableDialog(QQuickItem *context, const i18n::Translations &texts, QVariantMap info,
                                            QString laterLabel, QString title, UpdateDialogServices services);

// The main screen's check after its start-up work: asks `check` (the update
// service's) when "auto_check_updates_on_startup" is on and shows the dialog
// when the answer has "hasUpdate" true and `context` is still there. A failing
// check is logged ("Error checking for updates") and nothing is shown.
using UpdateCheck = std::function<QCoro::Task<std::optional<QVariantMap>>()>;
QCoro::Task<void> checkForUpdatesOnStartup(QPointer<QQuickItem> context, SettingsService &settings,
                                           const i18n::Translations &texts, UpdateDialogServices services,
                                           UpdateCheck check = {});

// The update dialog's state (UpdateAvailableDialog.qml).
class UpdateDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showUpdateAvailableDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString versionText READ versionText CONSTANT)
    Q_PROPERTY(QString currentText READ currentText CONSTANT)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    UpdateDialogState(const i18n::Translations &texts, QVariantMap info, QString laterLabel, QString title,
                      UpdateDialogServices services, QObject *parent = nullptr);

    QString title() const { return m_title; }
    QString versionText() const { return m_versionText; }
    QString currentText() const { return m_currentText; }
    QVariantMap texts() const { return m_texts; }

    // The three buttons; each closes the dialog `shell` (a DialogShellState)
    // when it is still open.
    Q_INVOKABLE void later(QObject *shell);
    Q_INVOKABLE void skip(QObject *shell);
    Q_INVOKABLE void viewRelease(QObject *shell);

private:
    QVariantMap m_info;
    QString m_title;
    QString m_versionText;
    QString m_currentText;
    QVariantMap m_texts;
    UpdateDialogServices m_services;
};

} // namespace zorvan
