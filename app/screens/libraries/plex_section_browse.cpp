/*
 * Adapts a Plex client to the section browse interface by forwarding its two queries. The factory
 * at the end yields an adapter, or null for a client of another kind.
 */
#include "app/screens/libraries/plex_section_browse.h"

#include "app/services/plex/plex_client.h"

namespace zorvan {

namespace {

class PlexClientSectionBrowse final : public PlexSectionBrowse
{
public:
    explicit PlexClientSectionBrowse(std::shared_ptr<PlexClient> client) : m_client(std::move(client)) {}

    QCoro::Task<QList<LibraryFirstCharacter>> getFirstCharacters(QString libraryId, QueryParameters extraParameters,
                                                                 std::optional<int> type) override
    {
        // The coroutine's own reference keeps the client alive across the wait, even if this
        // adapter is destroyed meanwhile; no member is read after it.
        const auto client = m_client;
        QList<LibraryFirstCharacter> letters =
                co_await client->getFirstCharacters(std::move(libraryId), std::move(extraParameters), type);
        co_return letters;
    }
    QCoro::Task<QList<MediaFilterValue>> getFilterValues(QString filterKey) override
    {
        const auto client = m_client;
        QList<MediaFilterValue> values = co_await client->getFilterValues(std::move(filterKey));
        co_return values;
    }

private:
    std::shared_ptr<PlexClient> m_client;
};

} // namespace

std::shared_ptr<PlexSectionBrowse> plexSectionBrowseFor(std::shared_ptr<ManagedPlexClient> client)
{
    // The cast shares ownership with the managed client, so the adapter prolongs its life.
    auto plex = std::dynamic_pointer_cast<PlexClient>(std::move(client));
    if (!plex)
        return nullptr;
    return std::make_shared<PlexClientSectionBrowse>(std::move(plex));
}

} // namespace zorvan
