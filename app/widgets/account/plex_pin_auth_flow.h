#pragma once

#include "app/utils/async/abort_controller.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

class PlexAuthService;
class UrlLauncher;

// What a sign-in screen learns of a Plex account it registered from a token.
struct PlexSignInRegistration
{
    QString connectionId;
    bool hasServers = false;
    QString username;
    QString email;
    // The account was stored before this sign-in.
    bool existedBefore = false;
    // The account's Home users were fetched (and cached) during registration.
    bool homeUsersFetched = false;
};

// What a Plex PIN sign-in is built over.
struct PlexPinAuthFlowDependencies
{
    // A ready account client (PlexAccountClients::create); a failure leaves
    // the flow without one and its Plex buttons disabled.
    std::function<QCoro::Task<std::unique_ptr<PlexAuthService>>()> createService;
    // Opens the sign-in page: in-app first, the external browser when the
    // in-app open is unavailable.
    UrlLauncher *launcher = nullptr;
    // Whether the TV layout is on.
    std::function<bool()> isTv;
    const i18n::Translations *texts = nullptr;
};

// The Plex sign-in by PIN: an attempt creates a PIN, opens the account
// service's sign-in page in a browser (browser mode) or shows it as a QR code
// (QR mode), polls the PIN until it is claimed and hands the token to the
// host. Every start, retry, cancel and disposal supersedes the attempt
// before (the flow's LifeGuard); a step of an older attempt drops its result. The host supplies
// the idle view (PlexPinAuthFlow.qml's `initialView`). UI thread only.
class PlexPinAuthFlowState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the hosting screen's state")
    // True while no account client is ready (the host's Plex buttons are off).
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool polling READ isPolling NOTIFY pollingChanged)
    Q_PROPERTY(bool useQr READ useQr NOTIFY useQrChanged)
    // The sign-in address while the QR view is shown, else empty.
    Q_PROPERTY(QString qrUrl READ qrUrl NOTIFY qrUrlChanged)
    Q_PROPERTY(View view READ view NOTIFY viewChanged)
    Q_PROPERTY(QString error READ error NOTIFY errorChanged)
    Q_PROPERTY(bool midnightStyle READ midnightStyle CONSTANT)

public:
    // No attempt runs, one waits for the browser's sign-in, or the QR code shows.
    enum class View { idle, waiting, qr };
    Q_ENUM(View)

    // The host's action for the token; the attempt runs until it completes.
    using TokenHandler = std::function<QCoro::Task<void>(QString token)>;

    static constexpr qint64 kRetryDelayMs = 100;

    PlexPinAuthFlowState(PlexPinAuthFlowDependencies deps, TokenHandler onTokenReceived, bool autoStartQrOnTv,
                         bool midnightStyle, QObject *parent = nullptr);
    ~PlexPinAuthFlowState() override;

    // Creates the account client once (initState); later calls do nothing.
    Q_INVOKABLE void initialize();
    Q_INVOKABLE void startBrowser();
    Q_INVOKABLE void startQr();
    // A new attempt in the same mode 100 ms later.
    Q_INVOKABLE void retry();
    // Ends the attempt; the idle view returns without a text.
    Q_INVOKABLE void cancel();
    // Ends the attempt and releases the account client (the view went away).
    Q_INVOKABLE void dispose();

    bool busy() const { return !m_service; }
    bool isPolling() const { return m_isPolling; }
    bool useQr() const { return m_useQr; }
    QString qrUrl() const { return m_qrUrl.value_or(QString()); }
    View view() const;
    QString error() const { return m_error.value_or(QString()); }
    bool midnightStyle() const { return m_midnightStyle; }

    // One attempt in the given mode (the algorithm behind startBrowser/startQr).
    QCoro::Task<void> start(bool qr);

    // The text shown for a failed attempt.
    static QString authErrorMessage(const i18n::Translations &texts, std::exception_ptr error);

Q_SIGNALS:
    // Each only when its value differs from the one last told.
    void busyChanged();
    void pollingChanged();
    void useQrChanged();
    void qrUrlChanged();
    void viewChanged();
    void errorChanged();

private:
    void stopPolling();
    void notifySections() { m_sections.notify(); }
    QVariantList busySection() const { return {busy()}; }
    QVariantList pollingSection() const { return {isPolling()}; }
    QVariantList useQrSection() const { return {useQr()}; }
    QVariantList qrUrlSection() const { return {qrUrl()}; }
    QVariantList viewSection() const { return {QVariant::fromValue(view())}; }
    QVariantList errorSection() const { return {error()}; }

    QCoro::Task<void> initService();
    QCoro::Task<void> retryLater(bool qr);
    void openInBrowser(const QUrl &url);
    void closeInAppView();

    PlexPinAuthFlowDependencies m_deps;
    TokenHandler m_onTokenReceived;
    bool m_autoStartQrOnTv;
    bool m_midnightStyle;
    std::shared_ptr<PlexAuthService> m_service;
    bool m_initStarted = false;
    bool m_disposed = false;
    bool m_isPolling = false;
    bool m_useQr = false;
    std::optional<QString> m_qrUrl;
    std::optional<QString> m_error;
    NotifySections<PlexPinAuthFlowState> m_sections{
            *this,
            {{&PlexPinAuthFlowState::busySection, &PlexPinAuthFlowState::busyChanged},
             {&PlexPinAuthFlowState::pollingSection, &PlexPinAuthFlowState::pollingChanged},
             {&PlexPinAuthFlowState::useQrSection, &PlexPinAuthFlowState::useQrChanged},
             {&PlexPinAuthFlowState::qrUrlSection, &PlexPinAuthFlowState::qrUrlChanged},
             {&PlexPinAuthFlowState::viewSection, &PlexPinAuthFlowState::viewChanged},
             {&PlexPinAuthFlowState::errorSection, &PlexPinAuthFlowState::errorChanged}}};
    LifeGuard m_life;
    // Stops the current attempt's polling, its wait between checks too.
    QPointer<AbortController> m_pollStop;
};

} // namespace zorvan
