#pragma once

#include "app/media/loading/library_query.h"
#include "app/media/media_backend.h"
#include "app/screens/libraries/alpha_jump_helper.h"
#include "app/utils/http/url_utils.h"

#include <QCoroTask>
#include <QMap>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace zorvan {

// What the libraries browser asks of a Plex server beyond the client
// contract: the first characters of a section and the values of a filter.
class PlexSectionBrowse
{
public:
    virtual ~PlexSectionBrowse() = default;
    virtual QCoro::Task<QList<LibraryFirstCharacter>>
    getFirstCharacters(QString libraryId, QueryParameters extraParameters, std::optional<int> type) = 0;
    virtual QCoro::Task<QList<MediaFilterValue>> getFilterValues(QString filterKey) = 0;
};

// Answers the Plex side of the library's server; throws when there is none.
using PlexSectionBrowseGetter = std::function<std::shared_ptr<PlexSectionBrowse>()>;

using AlphaCharacters = std::pair<QList<LibraryFirstCharacter>, AlphaJumpHelper>;

// How a backend gets and uses the letters of the browse tab's alpha bar.
class LibraryAlphaBarStrategy
{
public:
    virtual ~LibraryAlphaBarStrategy() = default;

    virtual bool shouldShow(bool isFolders, bool isPhone, int letterCount, const std::optional<QString> &alphaPrefix,
                            const std::optional<QString> &sortKey, int totalItems) const = 0;
    virtual QCoro::Task<AlphaCharacters> loadCharacters(bool descending, QMap<QString, QString> filters,
                                                        std::optional<int> typeId) const = 0;
    virtual QString currentLetter(int index, const AlphaJumpHelper &helper,
                                  const std::optional<QString> &alphaPrefix) const = 0;
    virtual void onLetterPressed(int index, const AlphaJumpHelper &helper, const std::optional<QString> &alphaPrefix,
                                 const std::function<void(std::optional<QString>)> &applyPrefix,
                                 const std::function<void(int)> &scrollToIndex) const = 0;

    // Plex: letters from the server, a jump scrolls; Jellyfin and Emby: the
    // fixed alphabet, a jump filters by name prefix; none for other backends.
    static std::shared_ptr<const LibraryAlphaBarStrategy>
    forBackend(MediaBackend backend, bool isShared, QString libraryId, PlexSectionBrowseGetter plexClient);
};

class PlexAlphaBarStrategy final : public LibraryAlphaBarStrategy
{
public:
    PlexAlphaBarStrategy(PlexSectionBrowseGetter plexClient, QString libraryId, bool isShared)
        : m_plexClient(std::move(plexClient)), m_libraryId(std::move(libraryId)), m_isShared(isShared)
    {}

    bool shouldShow(bool isFolders, bool isPhone, int letterCount, const std::optional<QString> &alphaPrefix,
                    const std::optional<QString> &sortKey, int totalItems) const override;
    QCoro::Task<AlphaCharacters> loadCharacters(bool descending, QMap<QString, QString> filters,
                                                std::optional<int> typeId) const override;
    QString currentLetter(int index, const AlphaJumpHelper &helper,
                          const std::optional<QString> &alphaPrefix) const override;
    void onLetterPressed(int index, const AlphaJumpHelper &helper, const std::optional<QString> &alphaPrefix,
                         const std::function<void(std::optional<QString>)> &applyPrefix,
                         const std::function<void(int)> &scrollToIndex) const override;

private:
    PlexSectionBrowseGetter m_plexClient;
    QString m_libraryId;
    bool m_isShared;
};

class MediaBrowserAlphaBarStrategy final : public LibraryAlphaBarStrategy
{
public:
    static std::shared_ptr<const MediaBrowserAlphaBarStrategy> instance();

    bool shouldShow(bool isFolders, bool isPhone, int letterCount, const std::optional<QString> &alphaPrefix,
                    const std::optional<QString> &sortKey, int totalItems) const override;
    QCoro::Task<AlphaCharacters> loadCharacters(bool descending, QMap<QString, QString> filters,
                                                std::optional<int> typeId) const override;
    QString currentLetter(int index, const AlphaJumpHelper &helper,
                          const std::optional<QString> &alphaPrefix) const override;
    void onLetterPressed(int index, const AlphaJumpHelper &helper, const std::optional<QString> &alphaPrefix,
                         const std::function<void(std::optional<QString>)> &applyPrefix,
                         const std::function<void(int)> &scrollToIndex) const override;

    // "#" and "A" to "Z", one item each.
    static QList<LibraryFirstCharacter> fixedLetters();
};

} // namespace zorvan
