/*
 * Asks the runner over a method channel about a local media file and maps the outcome name in its
 * reply to a verdict, with a failed call or a reply of another shape becoming unknown.
 */
#include "app/mpv/media_file_probe.h"

#include "app/mpv/mpv_log.h"
#include "app/utils/logging/app_logger.h"
#include "engine/method_channel.h"

namespace zorvan {

namespace {

engine::Value mediaProbeArguments(const QString &path)
{
    return engine::ValueMap{{QStringLiteral("path"), path}};
}

MediaFileVerdict mediaProbeVerdict(const engine::MethodResponse &response)
{
    const engine::Value &value = response.value();
    // A null pointer stands for both a reply that is not a map and a map without the key, so it is
    // tested before isString.
    const engine::Value *outcome = value.isMap() ? value.toMap().find(QStringLiteral("outcome")) : nullptr;
    if (!response.isSuccess() || !outcome || !outcome->isString()) {
        appLogger(lcPlayer())
                .warning(QStringLiteral("The media probe did not answer"),
                         response.error() ? response.error()->message : QString());
        return MediaFileVerdict::unknown;
    }
    const QString &name = outcome->asString();
    if (name == u"complete")
        return MediaFileVerdict::complete;
    if (name == u"incomplete")
        return MediaFileVerdict::incomplete;
    if (name == u"notMedia")
        return MediaFileVerdict::notMedia;
    // An unlisted name is unknown too, but without the warning logged above.
    return MediaFileVerdict::unknown;
}

} // namespace

MediaFileProbe::MediaFileProbe(engine::BinaryMessenger messenger) : m_messenger(std::move(messenger)) {}

// The path is taken by value so that the coroutine owns it, and the channel and arguments are
// locals that outlive the wait.
QCoro::Task<MediaFileVerdict> MediaFileProbe::check(QString path) const
{
    const engine::MethodChannel channel(QStringLiteral("zorvan/media_probe"), m_messenger);
    const QString method = QStringLiteral("probe");
    const engine::Value arguments = mediaProbeArguments(path);
    const engine::MethodResponse response = co_await channel.invoke(method, arguments);
    co_return mediaProbeVerdict(response);
}

} // namespace zorvan
