/*
 * Gives the browse tab's alphabet bar its letters and decides what a press on one does, with one
 * strategy for Plex and one for Jellyfin and Emby. The helper that loadCharacters returns beside
 * the letters is what currentLetter and onLetterPressed later take as a parameter. The Plex
 * strategy works by position in the list; the other works by a name prefix that the caller keeps
 * and passes in, so it has no state of its own.
 */
#include "app/screens/libraries/library_alpha_bar_strategy.h"

namespace zorvan {

std::shared_ptr<const LibraryAlphaBarStrategy> LibraryAlphaBarStrategy::forBackend(MediaBackend backend, bool isShared,
                                                                                   QString libraryId,
                                                                                   PlexSectionBrowseGetter plexClient)
{
    switch (backend) {
    case MediaBackend::plex:
        // Made anew on each call, since it carries one library's id and shared flag.
        return std::make_shared<PlexAlphaBarStrategy>(std::move(plexClient), std::move(libraryId), isShared);
    case MediaBackend::jellyfin:
    case MediaBackend::emby:
        return MediaBrowserAlphaBarStrategy::instance();
    default:
        return nullptr;
    }
}

bool PlexAlphaBarStrategy::shouldShow(bool isFolders, bool, int letterCount, const std::optional<QString> &,
                                      const std::optional<QString> &sortKey, int totalItems) const
{
    // Both limits must be met: 5 letters over 500 items or 26 letters over 79 items give no bar, 6
    // letters over 80 items do.
    if (isFolders || letterCount < 6 || totalItems < 80)
        return false;
    // Letters lead to the right place only in title order. A missing or empty key counts as that
    // order, and the prefix test also accepts a key with something after "titleSort".
    return !sortKey || sortKey->isEmpty() || sortKey->startsWith(QLatin1String("titleSort"));
}

QCoro::Task<AlphaCharacters> PlexAlphaBarStrategy::loadCharacters(bool descending, QMap<QString, QString> filters,
                                                                  std::optional<int> typeId) const
{
    // Answers without asking for a client; zero letters then fail the minimum of 6 in shouldShow.
    if (m_isShared) {
        const QList<LibraryFirstCharacter> none;
        co_return AlphaCharacters{none, AlphaJumpHelper(none, descending)};
    }
    // Replaces an entry of the same name in this call's own copy of the filters.
    filters.insert(QStringLiteral("includeCollections"), QStringLiteral("1"));
    QueryParameters parameters;
    for (auto it = filters.cbegin(); it != filters.cend(); ++it)
        parameters.append({it.key(), it.value()});
    // The local pointer keeps the client alive while the request is suspended.
    const std::shared_ptr<PlexSectionBrowse> client = m_plexClient();
    QList<LibraryFirstCharacter> letters = co_await client->getFirstCharacters(m_libraryId, parameters, typeId);
    // Built before the list is moved into the result; the other way round it would get an emptied
    // list.
    AlphaJumpHelper helper(letters, descending);
    co_return AlphaCharacters{std::move(letters), std::move(helper)};
}

QString PlexAlphaBarStrategy::currentLetter(int index, const AlphaJumpHelper &helper,
                                            const std::optional<QString> &) const
{
    return helper.currentLetter(index);
}

void PlexAlphaBarStrategy::onLetterPressed(int index, const AlphaJumpHelper &, const std::optional<QString> &,
                                           const std::function<void(std::optional<QString>)> &,
                                           const std::function<void(int)> &scrollToIndex) const
{
    // Passed on unchanged, so it must already be a position to scroll to, not a letter's place as
    // in the other strategy.
    scrollToIndex(index);
}

std::shared_ptr<const MediaBrowserAlphaBarStrategy> MediaBrowserAlphaBarStrategy::instance()
{
    static const auto strategy = std::make_shared<const MediaBrowserAlphaBarStrategy>();
    return strategy;
}

QList<LibraryFirstCharacter> MediaBrowserAlphaBarStrategy::fixedLetters()
{
    // The sizes do not come from the library, so positions worked out from these 27 entries say
    // nothing about where items stand.
    QList<LibraryFirstCharacter> letters{{QStringLiteral("#"), 1}};
    for (char c = 'A'; c <= 'Z'; ++c)
        letters.append({QString(QLatin1Char(c)), 1});
    return letters;
}

bool MediaBrowserAlphaBarStrategy::shouldShow(bool isFolders, bool isPhone, int letterCount,
                                              const std::optional<QString> &alphaPrefix, const std::optional<QString> &,
                                              int totalItems) const
{
    if (isPhone || isFolders || letterCount < 1)
        return false;
    // A set prefix keeps the bar up below 80 items: if "Q" cuts 500 items to 12, the bar must stay
    // so that the letter can be pressed again to clear it.
    return totalItems >= 80 || alphaPrefix.has_value();
}

QCoro::Task<AlphaCharacters> MediaBrowserAlphaBarStrategy::loadCharacters(bool descending, QMap<QString, QString>,
                                                                          std::optional<int>) const
{
    QList<LibraryFirstCharacter> letters = fixedLetters();
    AlphaJumpHelper helper(letters, descending);
    co_return AlphaCharacters{std::move(letters), std::move(helper)};
}

QString MediaBrowserAlphaBarStrategy::currentLetter(int, const AlphaJumpHelper &,
                                                    const std::optional<QString> &alphaPrefix) const
{
    return alphaPrefix.value_or(QString());
}

void MediaBrowserAlphaBarStrategy::onLetterPressed(int index, const AlphaJumpHelper &helper,
                                                   const std::optional<QString> &alphaPrefix,
                                                   const std::function<void(std::optional<QString>)> &applyPrefix,
                                                   const std::function<void(int)> &) const
{
    if (index < 0 || index >= helper.letters().size())
        return;
    // Read from the helper, so that the index and the letter follow the same order.
    const QString letter = helper.letters().at(index);
    // A second press clears the filter: with "B" set, "B" applies no prefix and "C" switches to
    // "C". With none set, the comparison is false for every letter.
    if (alphaPrefix == letter)
        applyPrefix(std::nullopt);
    else
        applyPrefix(letter);
}

} // namespace zorvan
