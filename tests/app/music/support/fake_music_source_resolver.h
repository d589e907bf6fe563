#pragma once

// A source resolver for the music service's tests: every track resolves to
// "http://127.0.0.1/<id>.flac" with the given client, unless a test scripts a
// failure for its id or holds its resolutions until released.

#include "app/music/services/music_source_resolver.h"
#include "app/utils/async/shared_future.h"

#include <QHash>
#include <QStringList>

#include <exception>
#include <memory>

namespace zorvan::test {

class FakeMusicSourceResolver final : public MusicSourceResolver
{
public:
    // The ids asked for, in order.
    QStringList resolved;
    // The resolutions of an id fail with this error.
    QHash<QString, std::exception_ptr> failures;
    // The client every source carries (none: no progress reporting).
    std::shared_ptr<MediaServerClient> client;

    static QString urlOf(const QString &id) { return QStringLiteral("http://127.0.0.1/%1.flac").arg(id); }

    // Resolutions of `id` from now on wait until release(id).
    void hold(const QString &id) { m_holds.insert(id, Promise<void>()); }
    void release(const QString &id)
    {
        if (m_holds.contains(id))
            m_holds.take(id).setValue();
    }

    QCoro::Task<MusicSource> resolve(MediaItem item) override
    {
        const QString id = item.id();
        resolved << id;
        if (m_holds.contains(id)) {
            const SharedFuture<void> released = m_holds.value(id).future();
            co_await released;
        }
        if (const std::exception_ptr failure = failures.value(id))
            std::rethrow_exception(failure);
        co_return MusicSource{.url = urlOf(id), .client = client};
    }

private:
    QHash<QString, Promise<void>> m_holds;
};

} // namespace zorvan::test
