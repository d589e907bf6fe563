#include "app/screens/profile/auth_screen.h"

#include "app/i18n/translations.h"
#include "app/services/services_log.h"
#include "app/utils/app_logger.h"

namespace zorvan {

AuthScreenState::AuthScreenState(bool localDataRecoveryRequired, std::function<QCoro::Task<void>()> acknowledgeRecovery,
                                 const i18n::Translations &texts, std::function<bool()> isMounted, QObject *parent)
    : QObject(parent),
      m_localDataRecoveryRequired(localDataRecoveryRequired),
      m_acknowledgeRecovery(std::move(acknowledgeRecovery)),
      m_texts(texts),
      m_isMounted(std::move(isMounted))
{}

AuthScreenState::~AuthScreenState()
{
    *m_alive = false;
}

void AuthScreenState::setInlineError(std::optional<QString> text)
{
    if (text == m_inlineError)
        return;
    m_inlineError = std::move(text);
    Q_EMIT inlineErrorChanged();
}

QCoro::Task<bool> AuthScreenState::prepareDatabaseRecoveryForSignIn()
{
    if (!m_localDataRecoveryRequired || m_acknowledged)
        co_return true;
    const auto alive = m_alive;
    if (!m_acknowledgement)
        m_acknowledgement = share(m_acknowledgeRecovery());
    const SharedFuture<void> acknowledgement = *m_acknowledgement;
    try {
        co_await acknowledgement;
    } catch (...) {
        appLogger(lcProfiles())
                .warning(QStringLiteral("Local data recovery could not be acknowledged"),
                         errorText(std::current_exception()));
        if (!*alive)
            co_return false;
        // The next sign-in attempt tries again.
        if (m_acknowledgement && m_acknowledgement->sameAs(acknowledgement))
            m_acknowledgement.reset();
        if (isMounted())
            setInlineError(m_texts.auth()->localDataRecoveryRequired());
        co_return false;
    }
    if (!*alive)
        co_return false;
    m_acknowledged = true;
    if (isMounted())
        setInlineError(std::nullopt);
    co_return isMounted();
}

} // namespace zorvan
