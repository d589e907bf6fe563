#pragma once

#include "app/utils/shared_future.h"

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// The state of the first-run sign-in screen, as far as its sign-in paths go:
// when the screen was opened because local sign-in data could not be
// recovered, the first sign-in first acknowledges that to the database; a
// failed acknowledgement blocks sign-in with an inline error until an attempt
// succeeds. UI thread only.
class AuthScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the screen's C++ with the database and the texts")
    Q_PROPERTY(QString inlineError READ inlineError NOTIFY inlineErrorChanged)
public:
    // `acknowledgeRecovery` is the database's acknowledgement of the lost data
    // (AppDatabase::acknowledgeTvosDatabaseRecoveryRequired).
    AuthScreenState(bool localDataRecoveryRequired, std::function<QCoro::Task<void>()> acknowledgeRecovery,
                    const i18n::Translations &texts, std::function<bool()> isMounted = {}, QObject *parent = nullptr);
    ~AuthScreenState() override;

    QString inlineError() const { return m_inlineError.value_or(QString()); }

    // Whether a sign-in may go on: at once without a required recovery or
    // once it was acknowledged on this screen; otherwise after the (shared)
    // acknowledgement succeeded, while the screen is still shown.
    QCoro::Task<bool> prepareDatabaseRecoveryForSignIn();

Q_SIGNALS:
    void inlineErrorChanged();

private:
    void setInlineError(std::optional<QString> text);
    bool isMounted() const { return !m_isMounted || m_isMounted(); }

    bool m_localDataRecoveryRequired;
    std::function<QCoro::Task<void>()> m_acknowledgeRecovery;
    const i18n::Translations &m_texts;
    std::function<bool()> m_isMounted;
    bool m_acknowledged = false;
    std::optional<SharedFuture<void>> m_acknowledgement;
    std::optional<QString> m_inlineError;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

} // namespace zorvan
