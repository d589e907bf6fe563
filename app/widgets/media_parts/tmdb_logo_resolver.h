#pragma once

#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;
class TmdbLogoService;

// The clear logo one view shows for its item: the server's, replaced by the
// TMDB logo when the server has none or the item is a Plex one. A logo found
// before shows at once; otherwise the lookup runs and `changed` is called
// when its answer arrives for the item still shown (an answer for an item
// replaced meanwhile is dropped). UI thread only.
class TmdbLogoResolver
{
public:
    struct Request
    {
        MediaItem item;
        // The item's server, through which its TMDB id is read.
        std::shared_ptr<MediaServerClient> client;
        // False: the server's logo or none, never a lookup.
        bool enabled = true;
        // A TMDB id the caller knows; asked directly.
        std::optional<int> tmdbId;
    };

    // `service` may be null (no lookups); it outlives the resolver.
    TmdbLogoResolver(TmdbLogoService *service, std::function<void()> changed);
    ~TmdbLogoResolver();
    TmdbLogoResolver(const TmdbLogoResolver &) = delete;
    TmdbLogoResolver &operator=(const TmdbLogoResolver &) = delete;

    // Shows `request`'s item; seeds and looks up again only for an item of
    // another global key. std::nullopt shows nothing.
    void setItem(std::optional<Request> request);
    // The logo to draw, or none (the caller shows the title).
    std::optional<QString> logo() const;

private:
    void seedAndResolve();

    TmdbLogoService *m_service;
    std::function<void()> m_changed;
    std::optional<Request> m_request;
    std::optional<QString> m_logoUrl;
    LifeGuard m_life;
};

} // namespace zorvan
