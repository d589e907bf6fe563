#pragma once

// The seam between the engine's worker loop and the backend that serves its
// requests. Values cross as QVariant: the IPTV value types, texts, 64-bit
// integers, booleans, QList/QSet of those; an invalid QVariant is "absent".

#include "app/iptv/core/models/iptv_models.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>

namespace zorvan {

// What the backend announces to the UI side. Both are called on the worker
// thread; the worker turns each call into one message.
struct IptvBackendHooks
{
    std::function<void(const QSet<QString> &topics)> onTopics;
    std::function<void(const QString &playlistId, const RefreshProgress &progress)> onRefreshState;
};

class IptvRequestDispatcher
{
public:
    virtual ~IptvRequestDispatcher() = default;
    // Serves one request. Fails with IptvFailure for a failure the user should
    // read; any other exception becomes the generic text at the worker.
    virtual QCoro::Task<QVariant> dispatch(QString method, QVariantList args) = 0;
};

// Opens the backend on the worker thread. Throws when the store cannot be
// opened; the worker then reports the start-up as failed.
using IptvBackendFactory =
        std::function<std::unique_ptr<IptvRequestDispatcher>(const QString &dbPath, IptvBackendHooks hooks)>;

} // namespace zorvan
