#pragma once

#include <QObject>
#include <QStringList>

namespace zorvan {

// The connectivity a transfer manager follows for its Wi-Fi-only tasks: the
// current link kinds (the vocabulary of `connectivity::`) and their changes.
// UI thread.
class TransferConnectivity : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    virtual QStringList current() const = 0;

Q_SIGNALS:
    void changed(const QStringList &kinds);
};

// The platform's network information as `NetworkConnectivityFeed` reads it;
// follows its changes once the application has loaded a backend.
class SystemTransferConnectivity final : public TransferConnectivity
{
    Q_OBJECT

public:
    explicit SystemTransferConnectivity(QObject *parent = nullptr);
    QStringList current() const override;
};

} // namespace zorvan
