#pragma once

// The card environment of the card benchmarks: English texts, the default
// card settings, no watch-state store, and navigation and menus that do
// nothing.

#include "app/i18n/locale_settings.h"
#include "app/widgets/cards/media_card.h"

namespace zorvan::bench {

class BenchCardEnvironment final : public MediaCardEnvironment
{
public:
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    MediaCardSettings settings() const override { return {}; }
    bool isTvLayout() const override { return tv; }
    QCoro::Task<MediaNavigationResult> navigateToMediaItem(MediaItem, MediaNavigationOptions) override
    {
        co_return MediaNavigationResult::navigated;
    }
    void navigateToMediaItemDetails(const MediaItem &, bool, std::function<void(const MediaItem &)>) override {}
    QCoro::Task<void> showMediaContextMenu(MediaContextMenuRequest, std::optional<QPointF>) override { co_return; }
    void showCatalogItemMenu(const CatalogItem &, std::optional<QPointF>) override {}
    void showAppSnackBar(const QString &) override {}

    i18n::LocaleSettings locale;
    bool tv = false;
};

} // namespace zorvan::bench
