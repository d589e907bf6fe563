#pragma once

#include "app/services/diagnostics/diagnostics_upload.h"
#include "app/services/startup/startup_diagnostics.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/dialogs/storage_repair.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the start-up shell hands the failure view, afresh on every change of
// its own state.
struct StartupFailureViewProps
{
    StartupFailureRecord failure;
    std::function<void()> onRetry;
    // Empty when the failure is not repairable.
    std::function<void()> onRepair;
    // An attempt or a repair is running.
    bool busy = false;
    // A repair succeeded but takes effect only after a restart.
    bool restartRequired = false;
    // AppExitService::requestExit.
    std::function<QCoro::Task<bool>()> onQuit;
};

// The screen shown when a required start-up gate failed
// (StartupFailureView.qml): the failed step and error, the report on demand,
// and Retry, Repair storage, Quit (after a repair that needs a restart), Copy
// details and Upload details. Its own state is the details toggle and the
// upload flag; everything else comes from the shell through `setProps`.
// UI thread only.
class StartupFailureViewState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the start-up shell")
    Q_PROPERTY(QString title READ title NOTIFY failureChanged)
    Q_PROPERTY(QString body READ body NOTIFY failureChanged)
    // "startup-failure-restart" for the restart body, else empty.
    Q_PROPERTY(QString bodyKey READ bodyKey NOTIFY failureChanged)
    // "Step: <phase id or unknown> · <error type>"
    Q_PROPERTY(QString stepLine READ stepLine NOTIFY failureChanged)
    Q_PROPERTY(QString details READ details NOTIFY failureChanged)
    Q_PROPERTY(bool showDetails READ showDetails NOTIFY showDetailsChanged)
    Q_PROPERTY(bool uploading READ uploading NOTIFY activityChanged)
    // Neither busy nor uploading: the buttons act.
    Q_PROPERTY(bool idle READ idle NOTIFY activityChanged)
    Q_PROPERTY(bool restartRequired READ restartRequired NOTIFY buttonsChanged)
    Q_PROPERTY(bool repairShown READ repairShown NOTIFY buttonsChanged)
    Q_PROPERTY(bool retryShown READ retryShown NOTIFY buttonsChanged)
    // Retry is filled (and takes the first focus) when there is no repair.
    Q_PROPERTY(bool retryFilled READ retryFilled NOTIFY buttonsChanged)
    Q_PROPERTY(bool quitShown READ quitShown NOTIFY buttonsChanged)
    // The button that takes the first focus.
    Q_PROPERTY(Button primaryButton READ primaryButton NOTIFY buttonsChanged)
    Q_PROPERTY(QVariantMap texts READ texts CONSTANT)

public:
    enum class Button { repair, retry, quit };
    Q_ENUM(Button)

    StartupFailureViewState(StartupFailureViewProps props, const i18n::Translations &texts, DiagnosticsUploader upload,
                            QObject *parent = nullptr);

    // The shell rebuilt the view.
    void setProps(StartupFailureViewProps props);
    const StartupFailureViewProps &props() const { return m_props; }

    QString title() const;
    QString body() const;
    QString bodyKey() const;
    QString stepLine() const;
    QString details() const { return m_props.failure.describe(); }
    bool showDetails() const { return m_showDetails; }
    bool uploading() const { return m_uploading; }
    bool idle() const { return !m_props.busy && !m_uploading; }
    bool restartRequired() const { return m_props.restartRequired; }
    bool repairShown() const { return !m_props.restartRequired && bool(m_props.onRepair); }
    bool retryShown() const { return !m_props.restartRequired; }
    bool retryFilled() const { return !m_props.onRepair; }
    bool quitShown() const { return m_props.restartRequired; }
    Button primaryButton() const;
    QVariantMap texts() const { return m_texts; }

    // The buttons; each does nothing unless it is shown and the view is idle.
    Q_INVOKABLE void retry();
    Q_INVOKABLE void repair();
    Q_INVOKABLE void quit();
    Q_INVOKABLE void toggleDetails();
    // Puts the report on the clipboard and says so in a snack bar over `context`.
    Q_INVOKABLE void copyDetails(QQuickItem *context);
    // Uploads the report and shows the log id in a dialog over `context`, or
    // an error snack bar.
    Q_INVOKABLE void uploadDetails(QQuickItem *context);

    // The upload started by uploadDetails, for whoever waits for it.
    QCoro::Task<void> runUpload(QPointer<QQuickItem> context);

Q_SIGNALS:
    // New props tell the failure, the buttons and the activity; the toggle
    // its own flag; the upload the activity.
    void failureChanged();
    void buttonsChanged();
    void showDetailsChanged();
    void activityChanged();

private:
    StartupFailureViewProps m_props;
    const i18n::Translations &m_translations;
    DiagnosticsUploader m_upload;
    QVariantMap m_texts;
    bool m_showDetails = false;
    bool m_uploading = false;
    LifeGuard m_life;
};

} // namespace zorvan
