/*
 * Runs the load cycle and builds the action bar shared by pages that show one music item with a
 * list. loadItems() shows the loading state, waits for the subclass's fetchItems(), and then
 * publishes either the new list or an error message. A result is published only if the page is
 * still there and no newer load has taken over. The subclass hook itemsReplaced() runs before the
 * rebuild, so that data derived from the list is ready by then.
 */
#include "app/music/screens/music_detail_screen.h"

#include "app/i18n/translations.h"
#include "app/media/error_message_utils.h"
#include "app/media/media_server_client.h"
#include "app/music/services/music_log.h"
#include "app/music/widgets/track_row.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/logging/app_logger.h"

namespace zorvan {

namespace {

constexpr int playIcon = 0xE037;

} // namespace

MusicListDetailScreen::MusicListDetailScreen(DetailPageEnvironment &environment, MusicDetailEnvironment &music,
                                             MediaItem item, QObject *parent)
    : BaseMediaListDetailScreen(environment, parent), m_music(music), m_item(std::move(item))
{}

QString MusicListDetailScreen::emptyMessage() const
{
    return texts().messages()->noItemsAvailable();
}

QCoro::Task<void> MusicListDetailScreen::loadItems()
{
    if (!isMounted())
        co_return;
    const LifeGuard::Token life = screenLife().token();
    // Each call begins a load of its own. When two overlap, the older one finds its token ended
    // after the wait and leaves, so a late answer cannot replace a newer list.
    const LifeGuard::Token load = m_loads.begin();
    setLoadState(true, std::nullopt);
    markNeedsBuild();
    QList<MediaItem> loaded;
    std::exception_ptr failure;
    try {
        loaded = co_await fetchItems();
    } catch (...) {
        // Stored instead of handled here, so that the check below comes before either outcome
        // touches the page.
        failure = std::current_exception();
    }
    if (!life.alive() || !load.alive() || !isMounted())
        co_return;
    if (failure) {
        // Without a server the panel says so; other failures read as a load error of the item.
        QString message;
        try {
            // Thrown again only to sort it by type; both handlers catch it at once and nothing
            // leaves this block.
            std::rethrow_exception(failure);
        } catch (const NoClientAvailableException &noClient) {
            message = noClient.message();
        } catch (...) {
            message = localizedLoadErrorMessage(texts(), failure, QString(), title());
        }
        setLoadState(false, message);
        markNeedsBuild();
        co_return;
    }
    // The failure branch has returned by now, so a failed reload does not replace the items. From
    // here the order matters: new items first, then the hook that relies on them, then the rebuild
    // that shows both.
    forgetCards();
    setItems(std::move(loaded));
    setLoadState(false, std::nullopt);
    itemsReplaced();
    markNeedsBuild();
    autoFocusFirstItemAfterLoad();
}

std::shared_ptr<MediaServerClient> MusicListDetailScreen::instantMixClient() const
{
    std::optional<QString> serverId = m_item.serverId();
    // A blank id such as "  " is treated as no id, so the lookup goes to its fallback and does not
    // search for a server with a blank name.
    if (serverId && serverId->trimmed().isEmpty())
        serverId.reset();
    return clients().tryGetMediaClientWithFallback(serverId);
}

QCoro::Task<void> MusicListDetailScreen::playInstantMix()
{
    // The qualification is needed: inside the class the plain name would find this method and not
    // the free function.
    co_await zorvan::playInstantMix(m_music.musicCaller(), m_item);
}

QList<DetailAppBarAction> MusicListDetailScreen::musicAppBarActions(std::function<void()> play,
                                                                    std::function<void()> shuffle,
                                                                    QList<DetailAppBarAction> extra) const
{
    auto *self = const_cast<MusicListDetailScreen *>(this);
    // Left empty without a client, which makes buildMusicActions() leave out the instant mix.
    std::function<void()> instantMix;
    if (instantMixClient())
        instantMix = [self] { runDetached(self->playInstantMix(), QStringLiteral("Instant mix failed")); };
    const auto labelOf = [this](const QString &key) {
        if (key == u"common.shuffle")
            return texts().common()->shuffle();
        if (key == u"music.instantMix")
            return texts().music()->instantMix();
        // Any key other than the two above is labelled as play, just as an action with a zero icon
        // gets the play icon below.
        return texts().common()->play();
    };
    QList<DetailAppBarAction> actions;
    for (MusicAction &action : buildMusicActions(std::move(instantMix), std::move(play), std::move(shuffle))) {
        actions.append({.id = action.id,
                        .icon = action.icon ? action.icon : playIcon,
                        .label = labelOf(action.tooltipKey),
                        .run = std::move(action.onPressed)});
    }
    actions.append(std::move(extra));
    return actions;
}

} // namespace zorvan
