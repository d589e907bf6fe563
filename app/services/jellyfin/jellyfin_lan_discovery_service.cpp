/*
 * Broadcasts a question over UDP, collects the answers that arrive within a fixed window and
 * returns them as a sorted list of servers. discover() drives a run: the socket listener hands
 * each datagram to parseDiscoveryResponse(), and an accepted server goes into a map keyed by its
 * id, with a list beside it that keeps the order of arrival. The sockets listen before the
 * question goes out, so an early answer is not missed. They are closed before the results are read
 * and sorted.
 */
#include "app/services/jellyfin/jellyfin_lan_discovery_service.h"

#include "app/services/services_log.h"
#include "app/utils/clock.h"
#include "app/utils/http/udp_broadcast_sockets.h"
#include "app/utils/http/url_utils.h"
#include "app/utils/json/decoded_json.h"
#include "app/utils/logging/app_logger.h"

#include <QStringDecoder>

#include <algorithm>
#include <map>
#include <memory>

namespace zorvan {

namespace {

QString dialectWord(MediaBrowserDialect dialect)
{
    return dialect == MediaBrowserDialect::emby ? QStringLiteral("Emby") : QStringLiteral("Jellyfin");
}

// The trimmed text under `key`, else under `fallback`; none when neither is
// a text with something in it.
std::optional<QString> usableText(const JsonValue &object, std::string_view key, std::string_view fallback)
{
    // A blank first spelling does not block the second: with "Name" blank and "name" holding
    // "Den", the loop goes on and answers "Den".
    for (const std::string_view name : {key, fallback}) {
        if (const std::optional<QString> text = object.member(name).text()) {
            const QString trimmed = text->trimmed();
            if (!trimmed.isEmpty())
                return trimmed;
        }
    }
    return std::nullopt;
}

} // namespace

JellyfinLanDiscoveryService::JellyfinLanDiscoveryService(JellyfinLanDiscoveryOptions options)
    : m_options(std::move(options))
{}

QByteArray JellyfinLanDiscoveryService::discoveryQuestion(MediaBrowserDialect dialect)
{
    return dialect == MediaBrowserDialect::emby ? QByteArrayLiteral("who is EmbyServer?")
                                                : QByteArrayLiteral("who is JellyfinServer?");
}

std::optional<DiscoveredJellyfinServer> JellyfinLanDiscoveryService::parseDiscoveryResponse(const QByteArray &bytes,
                                                                                            MediaBrowserDialect dialect)
{
    // Stateless makes a character cut off at the end of the datagram an error instead of holding
    // it back for a further call, so hasError() judges the whole datagram.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = strict.decode(bytes);
    if (strict.hasError())
        return std::nullopt;
    JsonValue json;
    try {
        json = DecodedJson::parse(text.toUtf8());
    } catch (const JsonBodyError &) {
        return std::nullopt; // a malformed answer is not worth a log line
    }
    if (!json.isObject())
        return std::nullopt;
    const std::optional<QString> address = usableText(json, "Address", "address");
    const std::optional<QString> id = usableText(json, "Id", "id");
    const std::optional<QString> name = usableText(json, "Name", "name");
    if (!address || !id || !name)
        return std::nullopt;
    const QString canonical = canonicalizeBaseUrl(*address);
    if (canonical.isEmpty())
        return std::nullopt;
    return DiscoveredJellyfinServer{canonical, *id, *name, dialect};
}

QList<DiscoveredJellyfinServer>
JellyfinLanDiscoveryService::sortDiscoveredServers(QList<DiscoveredJellyfinServer> servers)
{
    const auto key = [](const DiscoveredJellyfinServer &s) {
        // Names that differ only in case tie here and fall to the address, then the id, so the
        // order does not depend on who answered first.
        return std::tuple(s.name.toLower(), s.address, s.id, enumName(s.dialect));
    };
    std::stable_sort(servers.begin(), servers.end(), [&key](const auto &a, const auto &b) { return key(a) < key(b); });
    return servers;
}

QCoro::Task<QList<DiscoveredJellyfinServer>> JellyfinLanDiscoveryService::discover(MediaBrowserDialect dialect) const
{
    const QString word = dialectWord(dialect);
    // The listener holds copies of both pointers, so the containers live as long as either the
    // callback or this run needs them.
    auto found = std::make_shared<std::map<QString, DiscoveredJellyfinServer>>();
    auto order = std::make_shared<QList<QString>>();
    std::unique_ptr<UdpBroadcastSocketSet> sockets;
    try {
        sockets = UdpBroadcastSockets::bind(m_options.bindAddresses);
        sockets->listen(
                [found, order, dialect](const QByteArray &datagram) {
                    std::optional<DiscoveredJellyfinServer> server = parseDiscoveryResponse(datagram, dialect);
                    if (server && !found->contains(server->id)) {
                        *order << server->id;
                        // This moves the whole record, id included, into the map, so the id must
                        // have been added to `order` before.
                        found->emplace(server->id, std::move(*server));
                    }
                },
                word + QStringLiteral(" LAN discovery"));
        const QByteArray question = discoveryQuestion(dialect);
        // With no socket bound no answer can arrive, so both waits are skipped.
        if (sockets->size() > 0) {
            sockets->send(question, m_options.target, m_options.port);
            // A datagram may get lost, hence the second question. The listener works through both
            // waits, 350 + 1300 = 1650 ms.
            co_await sleepFor(resendAfterMs);
            sockets->send(question, m_options.target, m_options.port);
            co_await sleepFor(listenAfterLastSendMs);
        }
    } catch (...) {
        appLogger(lcServers())
                .warning(word + QStringLiteral(" LAN discovery failed"), errorText(std::current_exception()));
    }
    // Still null when bind() itself threw.
    if (sockets)
        sockets->close();
    QList<DiscoveredJellyfinServer> servers;
    for (const QString &id : *order)
        servers << found->at(id);
    co_return sortDiscoveredServers(std::move(servers));
}

} // namespace zorvan
