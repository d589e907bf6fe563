/*
 * Tracks which profile's session is current and answers taps that arrive over two method channels.
 * Both channels share one handler, which checks the arguments and passes the content id to the tap
 * handler set by the owner. Beginning or ending a session updates the profile id and the counter
 * together, so a changed counter tells that the session changed.
 */
#include "app/services/platform/system_shelf_service.h"

#include "app/services/services_log.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

const QString kContentIdPrefix = QStringLiteral("quilby_");

} // namespace

SystemShelfService::SystemShelfService(engine::BinaryMessenger messenger)
    : m_watchNext(QString::fromLatin1(watchNextChannel), messenger),
      m_shelf(QString::fromLatin1(shelfChannel), messenger)
{
    // Captures `this`, so the destructor takes it off both channels before the members go.
    auto handler = [this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result) {
        handleCall(call, std::move(result));
    };
    m_watchNext.setMethodCallHandler(handler);
    m_shelf.setMethodCallHandler(handler);
}

SystemShelfService::~SystemShelfService()
{
    m_watchNext.setMethodCallHandler({});
    m_shelf.setMethodCallHandler({});
}

void SystemShelfService::beginProfileSession(const QString &profileId)
{
    if (profileId.isEmpty())
        throw ArgumentError(QStringLiteral("must not be empty"), QStringLiteral("profileId"), profileId);
    if (profileId == m_currentProfileId)
        return;
    m_currentProfileId = profileId;
    // Beginning A, A again, then B gives 1, 1, 2; ending A is then ignored, and ending B gives 3.
    ++m_sessionCounter;
}

QCoro::Task<void> SystemShelfService::endProfileSession(const QString &profileId)
{
    if (profileId.isEmpty() || profileId != m_currentProfileId)
        co_return;
    // Done before the first suspension, so the state is already updated while the mutation still
    // waits in the queue.
    m_currentProfileId.clear();
    ++m_sessionCounter;
    // Nothing to clear on this platform; the queue keeps the order a native
    // shelf would need.
    auto mutation = []() -> QCoro::Task<void> { co_return; };
    try {
        co_await m_mutations.run(mutation);
    } catch (...) {
        appLogger(lcProfileSwitch())
                .warning(QStringLiteral("System shelf mutation failed"), errorText(std::current_exception()));
    }
}

QCoro::Task<bool> SystemShelfService::syncFromContinueWatching()
{
    co_return false;
}

QCoro::Task<bool> SystemShelfService::syncServerSources()
{
    co_return false;
}

QCoro::Task<std::optional<QString>> SystemShelfService::getInitialDeepLink()
{
    co_return std::nullopt;
}

std::optional<std::pair<ServerId, QString>> SystemShelfService::parseContentId(const QString &contentId)
{
    if (!contentId.startsWith(kContentIdPrefix))
        return std::nullopt;
    // The server id ends at the first underscore after the prefix and the rest is joined again:
    // "quilby_srv_a_b" gives "srv" and "a_b", while "quilby_srv" has one part and gives none.
    const QStringList parts = contentId.mid(kContentIdPrefix.size()).split(QLatin1Char('_'));
    if (parts.size() < 2)
        return std::nullopt;
    return std::pair{ServerId(parts.first()), parts.mid(1).join(QLatin1Char('_'))};
}

void SystemShelfService::handleCall(const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> result)
{
    if (call.method != u"onWatchNextTap" && call.method != u"onShelfItemTap")
        return result->success();
    const engine::Value *contentId = call.arguments.isMap() ? call.arguments.toMap().find(u"contentId") : nullptr;
    // A tap without a non-empty string id, or before a tap handler is set, is answered false.
    if (!contentId || !contentId->isString() || contentId->asString().isEmpty() || !m_tapHandler)
        return result->success(engine::Value(false));
    m_tapHandler(contentId->asString());
    result->success(engine::Value(true));
}

} // namespace zorvan
