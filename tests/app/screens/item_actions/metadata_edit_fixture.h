/*
 * Supplies the metadata tests with a fake Plex server holding one show, the real client that talks
 * to it, and an editor environment that answers dialogs from queues. The server's metadata and the
 * item from show() describe the same show, and the editor combines the two when it loads. Tests
 * fill the queues before they open a field, then read the recorded dialog requests, messages and
 * pops, and the PUT requests the server received. The helpers at the end read the rows and titles
 * out of the state's nested variant lists.
 */
#pragma once

#include "app/database/app_database.h"
#include "app/i18n/locale_settings.h"
#include "app/i18n/translations.h"
#include "app/models/plex/plex_config.h"
#include "app/screens/metadata_edit/metadata_edit_screen.h"
#include "app/services/plex/plex_api_cache.h"
#include "app/services/plex/plex_client.h"
#include "app/utils/errors.h"
#include "tests/support/coro.h"
#include "tests/support/event_loop.h"
#include "tests/support/fake_plex_server.h"

#include <deque>

namespace zorvan::test {

// A Plex server on loopback with one show (rating key 42, section 1) and the
// real client over it.
struct PlexShowLoopback
{
    FakePlexServer server{QStringLiteral("machine-1")};
    std::shared_ptr<AppDatabase> database = std::make_shared<AppDatabase>(QStringLiteral(":memory:"));
    ApiCacheRegistry registry;
    // Needs registry and database, so it has to stay declared after them.
    std::shared_ptr<PlexApiCache> cache = PlexApiCache::initialize(registry, database);
    i18n::LocaleSettings ownLocale;

    // The parameter is the show's stored episode order; the default is the value the editor
    // displays as "Library default". Only two preferences are served, so any other one, such as
    // showOrdering, has no value and its row reads "Not set".
    explicit PlexShowLoopback(QString episodeSort = QStringLiteral("-1"))
    {
        const Json preferences{{"Setting",
                                Json::array({Json{{"id", "episodeSort"}, {"value", episodeSort.toStdString()}},
                                             Json{{"id", "flattenSeasons"}, {"value", "0"}}})}};
        // Genres and summary are missing from this reply; the editor's "Drama, Sci-Fi" comes from
        // the item that show() builds.
        server.container(QStringLiteral("/library/metadata/42"),
                         Json{{"Metadata",
                               Json::array({Json{{"ratingKey", "42"},
                                                 {"type", "show"},
                                                 {"title", "The Expanse"},
                                                 {"librarySectionID", 1},
                                                 {"Preferences", preferences}}})}});
    }

    // Runs the asynchronous creation to its end, so callers can use it in a member initializer.
    // The locale is passed on by pointer; fixtures declare it ahead of the client so that it is
    // destroyed later.
    std::shared_ptr<PlexClient> client(i18n::LocaleSettings &locale)
    {
        PlexConfig config;
        config.baseUrl = server.baseUrl();
        config.token = QStringLiteral("token-1");
        config.clientIdentifier = QStringLiteral("device-1");
        config.version = QStringLiteral("1.0");
        config.platform = QStringLiteral("Linux");
        // The server id is the one show() puts into its item, which ties the item to this client.
        PlexClientOptions options{.serverId = server.machineIdentifier(),
                                  .profileScopeId = QStringLiteral("machine-1/~plex-profile/p1"),
                                  .serverName = QStringLiteral("Den")};
        return runTask(PlexClient::create(config, std::move(options), {.cache = cache, .locale = &locale}));
    }

    // The item as a caller would hand it to the editor. Its id and library id match the server's
    // rating key 42 and section 1, and a save is sent to that section.
    MediaItem show() const
    {
        return MediaItem::create(MediaBackend::plex, QStringLiteral("42"), MediaKind::show,
                                 {.guid = QStringLiteral("plex://show/1"),
                                  .title = QStringLiteral("The Expanse"),
                                  .summary = QStringLiteral("Space."),
                                  .genres = QStringList{QStringLiteral("Drama"), QStringLiteral("Sci-Fi")},
                                  .libraryId = QStringLiteral("1"),
                                  .serverId = server.machineIdentifier()});
    }

    // Returns a copy in the order of the server's request list, so a test must call it again to
    // see requests made later.
    QList<RecordedRequest> puts() const
    {
        QList<RecordedRequest> puts;
        for (const RecordedRequest &request : server.requests())
            if (request.method == "PUT")
                puts.append(request);
        return puts;
    }
};

// The editor's environment with scripted dialog answers (none when a queue is
// empty) and recorded messages and pops.
class ScriptedMetadataEditEnvironment final : public MetadataEditScreenEnvironment
{
public:
    // The texts are kept by reference and must outlive the environment. A null client is allowed
    // and stands for a server that cannot be reached.
    ScriptedMetadataEditEnvironment(const i18n::Translations &texts, std::shared_ptr<MediaServerClient> client)
        : client(std::move(client)), m_texts(texts)
    {}
    const i18n::Translations &texts() const override { return m_texts; }
    // Ignores the requested server id. With a null client it throws, which is how a test brings
    // the editor into its state without a client.
    std::shared_ptr<MediaServerClient> getMediaClientWithFallback(const std::optional<QString> &) override
    {
        if (!client)
            throw StateError(QStringLiteral("No client available"));
        return client;
    }
    // A fixed day keeps tests of the date field independent of the clock.
    QDate today() const override { return QDate(2024, 5, 1); }
    // The request is recorded before an answer is taken, so even a dialog without a scripted
    // answer can be counted. The other dialog methods with a queue work the same way.
    QCoro::Task<std::optional<QString>> editText(TextInputDialogRequest request) override
    {
        textRequests.push_back(request);
        co_return next(texts_);
    }
    QCoro::Task<std::optional<QDate>> pickDate(DatePickerRequest request) override
    {
        dateRequests.push_back(request);
        co_return next(dates);
    }
    QCoro::Task<std::optional<QStringList>> editTags(QString, QStringList tags) override
    {
        tagRequests.push_back(tags);
        co_return next(tagAnswers);
    }
    QCoro::Task<std::optional<QString>> pickChoice(MetadataChoiceRequest request) override
    {
        choiceRequests.push_back(request);
        co_return next(choices);
    }
    // Has no queue: the flag answers every call until a test changes it.
    QCoro::Task<bool> pickArtwork(std::shared_ptr<MetadataEditAdapter>, std::shared_ptr<MetadataEditDraft>,
                                  MetadataEditField) override
    {
        co_return artworkChanged;
    }
    void showSuccessSnackBar(const QString &text) override { successes.append(text); }
    void showErrorSnackBar(const QString &text) override { errors.append(text); }
    void popPage(const QVariant &result) override { pops.append(result); }

    std::shared_ptr<MediaServerClient> client;
    // Named with an underscore because texts() is already the method that returns the
    // translations.
    std::deque<std::optional<QString>> texts_;
    std::deque<std::optional<QDate>> dates;
    std::deque<std::optional<QStringList>> tagAnswers;
    std::deque<std::optional<QString>> choices;
    bool artworkChanged = false;
    std::vector<TextInputDialogRequest> textRequests;
    std::vector<DatePickerRequest> dateRequests;
    std::vector<QStringList> tagRequests;
    std::vector<MetadataChoiceRequest> choiceRequests;
    QStringList successes;
    QStringList errors;
    QVariantList pops;

private:
    // Takes the answers first in, first out. With "Renamed" and "The Expanse" queued, the first
    // call gives "Renamed", the second "The Expanse" and a third nothing, which the editor sees as
    // a cancelled dialog.
    template <typename T>
    static std::optional<T> next(std::deque<std::optional<T>> &queue)
    {
        if (queue.empty())
            return std::nullopt;
        std::optional<T> answer = std::move(queue.front());
        queue.pop_front();
        return answer;
    }
    const i18n::Translations &m_texts;
};

// The row of `key` in the state's sections, or an empty map.
inline QVariantMap rowOf(const MetadataEditScreenState &state, const QString &key)
{
    // The first row with the key wins. Missing entries turn into empty values on the way through
    // QVariant, so a test that indexes the result of an unknown key fails its comparison and does
    // not crash.
    for (const QVariant &section : state.sections())
        for (const QVariant &row : section.toMap().value(QStringLiteral("rows")).toList())
            if (row.toMap().value(QStringLiteral("key")).toString() == key)
                return row.toMap();
    return {};
}

// Keeps the order of the sections, so tests can compare it with the order on the page.
inline QStringList sectionTitles(const MetadataEditScreenState &state)
{
    QStringList titles;
    for (const QVariant &section : state.sections())
        titles.append(section.toMap().value(QStringLiteral("title")).toString());
    return titles;
}

} // namespace zorvan::test
