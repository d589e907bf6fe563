/*
 * Holds the user code and the two page addresses of a device-code dialog. A setter ignores an
 * equal value and signals only after storing a new one, so a binding that rereads the property
 * sees the new value.
 */
#include "app/widgets/account/device_code_dialog.h"

#include "app/widgets/snack_bar.h"

#include <QClipboard>
#include <QGuiApplication>

namespace zorvan {

DeviceCodeDialogState::DeviceCodeDialogState(QObject *parent) : QObject(parent) {}

void DeviceCodeDialogState::setUserCode(const QString &code)
{
    if (code == m_userCode)
        return;
    m_userCode = code;
    Q_EMIT userCodeChanged();
}

void DeviceCodeDialogState::setVerificationUrl(const QString &url)
{
    if (url == m_verificationUrl)
        return;
    m_verificationUrl = url;
    Q_EMIT verificationUrlChanged();
    // pageUrl() is computed from both addresses, so either setter announces it. While a complete
    // address is set, this signal goes out although pageUrl() stays the same.
    Q_EMIT pageUrlChanged();
}

void DeviceCodeDialogState::setVerificationUrlComplete(const QString &url)
{
    if (url == m_verificationUrlComplete)
        return;
    m_verificationUrlComplete = url;
    Q_EMIT verificationUrlCompleteChanged();
    Q_EMIT pageUrlChanged();
}

QString DeviceCodeDialogState::pageUrl() const
{
    return m_verificationUrlComplete.isEmpty() ? m_verificationUrl : m_verificationUrlComplete;
}

void DeviceCodeDialogState::copyCode(QQuickItem *context, const QString &copiedText)
{
    if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(m_userCode);
    if (context && context->isVisible())
        showAppSnackBar(context, copiedText);
}

} // namespace zorvan
