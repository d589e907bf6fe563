#pragma once

// The messages between the UI side and the engine worker. Each is a value
// copied when it crosses; neither side keeps a reference into the other's
// state. The worker's messages reach the UI side in the order it sent them.

#include "app/iptv/core/models/iptv_models.h"
#include "app/iptv/core/refresh/iptv_errors.h"

#include <QSet>
#include <QString>
#include <QVariant>
#include <QVariantList>

#include <functional>
#include <optional>
#include <variant>

namespace zorvan {

class EngineRequestPort;

// UI side to worker: one call. `args` by position; a request without
// arguments sends an empty list.
struct EngineRequest
{
    qint64 id = 0;
    QString method;
    QVariantList args;
};

// Worker to UI side, the first message: the worker's request port. Ends the
// start-up.
struct EngineReady
{
    EngineRequestPort *requestPort = nullptr;
};

// Worker to UI side, instead of `EngineReady` when the backend did not open.
// The worker has stopped by the time it arrives.
struct EngineStartFailed
{
    IptvFailure failure;
};

// The one answer to a request: a present `failure` means the request failed.
struct EngineReply
{
    qint64 id = 0;
    QVariant value;
    std::optional<IptvFailure> failure;
};

// The data named by the topics changed.
struct EngineTopics
{
    QSet<QString> topics;
};

// A refresh of the playlist changed state.
struct EngineRefreshState
{
    QString playlistId;
    RefreshProgress progress;
};

using EngineMessage = std::variant<EngineReady, EngineStartFailed, EngineReply, EngineTopics, EngineRefreshState>;

// Sends one message to the UI side; callable from the worker thread.
using EngineSend = std::function<void(EngineMessage message)>;

} // namespace zorvan
