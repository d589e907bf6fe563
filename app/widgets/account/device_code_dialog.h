#pragma once

#include <QObject>
#include <QQuickItem>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// What the device-code dialog shows of a code: the page the QR code and the
// open button lead to (the one with the code filled in when the service gave
// one), the plain page as the address shown, and the copy of the user code.
class DeviceCodeDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString userCode READ userCode WRITE setUserCode NOTIFY userCodeChanged)
    Q_PROPERTY(QString verificationUrl READ verificationUrl WRITE setVerificationUrl NOTIFY verificationUrlChanged)
    Q_PROPERTY(QString verificationUrlComplete READ verificationUrlComplete WRITE setVerificationUrlComplete NOTIFY
                       verificationUrlCompleteChanged)
    // Told with either page.
    Q_PROPERTY(QString pageUrl READ pageUrl NOTIFY pageUrlChanged)
    Q_PROPERTY(QString shownUrl READ shownUrl NOTIFY verificationUrlChanged)

public:
    explicit DeviceCodeDialogState(QObject *parent = nullptr);

    QString userCode() const { return m_userCode; }
    void setUserCode(const QString &code);
    QString verificationUrl() const { return m_verificationUrl; }
    void setVerificationUrl(const QString &url);
    QString verificationUrlComplete() const { return m_verificationUrlComplete; }
    void setVerificationUrlComplete(const QString &url);

    // The complete page when there is one, else the plain page.
    QString pageUrl() const;
    // Always the plain page: the address the user types by hand.
    QString shownUrl() const { return m_verificationUrl; }

    // Puts the user code on the clipboard and, while `context` is shown,
    // says so in a snack bar with `copiedText`.
    Q_INVOKABLE void copyCode(QQuickItem *context, const QString &copiedText);

Q_SIGNALS:
    void userCodeChanged();
    void verificationUrlChanged();
    void verificationUrlCompleteChanged();
    void pageUrlChanged();

private:
    QString m_userCode;
    QString m_verificationUrl;
    QString m_verificationUrlComplete;
};

} // namespace zorvan
