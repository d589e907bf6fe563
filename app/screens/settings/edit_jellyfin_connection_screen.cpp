/*
 * Lets the user change the addresses of one stored connection and saves them only after a server
 * has answered. save() starts runSave(), which parses the text, races the addresses, stores the
 * result and then emits finished(true). Empty input ends as a field error before any network work,
 * while later failures become the form's error text through onError. The work suspends twice, and
 * after each wait it checks that the screen still exists before touching it.
 */
#include "app/screens/settings/edit_jellyfin_connection_screen.h"

#include "app/exceptions/media_server_url_exception.h"
#include "app/i18n/translations.h"
#include "app/screens/settings/jellyfin_screens_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/text/display_safe_error.h"

namespace zorvan {

// The controller's text is built from m_connection, since the parameter has been moved from by
// then. This relies on m_connection being declared before m_urlsController. Two stored addresses
// show as two lines.
EditJellyfinConnectionScreenState::EditJellyfinConnectionScreenState(EditJellyfinConnectionScreenDependencies deps,
                                                                     JellyfinConnection connection, QObject *parent)
    : QObject(parent),
      m_deps(std::move(deps)),
      m_connection(std::move(connection)),
      m_urlsController(createTextEditingController(m_connection.baseUrls.join(QLatin1Char('\n'))))
{}

EditJellyfinConnectionScreenState::~EditJellyfinConnectionScreenState() = default;

const i18n::Translations &EditJellyfinConnectionScreenState::texts() const
{
    // Dereferenced without a check: the dependency must be set and must give texts whenever the
    // screen asks.
    return *m_deps.texts();
}

QString EditJellyfinConnectionScreenState::product() const
{
    return m_connection.dialect == MediaBrowserDialect::emby ? QStringLiteral("Emby") : QStringLiteral("Jellyfin");
}

QString EditJellyfinConnectionScreenState::title() const
{
    return texts().connections()->editMediaBrowserTitle({.product = product()});
}

QString EditJellyfinConnectionScreenState::intro() const
{
    return texts().connections()->editMediaBrowserIntro({.serverName = m_connection.serverName});
}

QStringList EditJellyfinConnectionScreenState::enteredUrls() const
{
    return JellyfinEndpointDiscovery::parseUserEnteredUrls(m_urlsController ? m_urlsController->text() : QString());
}

void EditJellyfinConnectionScreenState::save()
{
    if (!isMounted() || busy())
        return;
    runDetached(runSave(), QStringLiteral("Saving the connection failed"));
}

QCoro::Task<void> EditJellyfinConnectionScreenState::runSave()
{
    if (!isMounted())
        co_return;
    const QStringList entries = enteredUrls();
    // Stays unset when there is an entry, so a save with valid input also clears the error left by
    // an earlier empty one.
    std::optional<QString> urlsError;
    if (entries.isEmpty())
        urlsError = texts().addServer()->required();
    if (urlsError != m_urlsError)
        setState([this, &urlsError] { m_urlsError = urlsError; });
    if (urlsError)
        co_return;
    // Taken while the screen exists, so the operation can later ask whether it still does without
    // reading the object itself.
    const LifeGuard::Token life = screenLife().token();
    const MediaBrowserDialect dialect = m_connection.dialect;
    // The coroutine reads its captures through this function object even after a wait, so the
    // object must stay alive until the task ends.
    std::function<QCoro::Task<void>()> operation = [this, life, entries, dialect]() -> QCoro::Task<void> {
        const JellyfinEndpointUserInputCandidates candidates =
                JellyfinEndpointDiscovery::buildUserInputCandidates(entries, dialect);
        const JellyfinEndpointDiscovery discovery(dialect, m_deps.makeTransport, &texts());
        JellyfinEndpointRaceRequest request{.candidates = candidates.baseUrls,
                                            .expectedServerId = m_connection.serverMachineId,
                                            .preferredBaseUrl = m_connection.baseUrl,
                                            .baseUrlsToPersist = candidates.baseUrlsToPersist,
                                            .baseUrlsToValidate = std::nullopt,
                                            .baseUrlValidationGroups = candidates.baseUrlValidationGroups,
                                            .mayLeaveHttps = true};
        const JellyfinEndpointRaceResult race = co_await discovery.raceEndpoints(std::move(request));
        // The token comes first: isMounted() reads this object, which may have been destroyed
        // during the wait.
        if (!life.alive() || !isMounted())
            co_return;
        // The edit is made on a copy, so a failed store leaves m_connection as it was and the user
        // can try again.
        JellyfinConnection edited = m_connection.copyWith(
                {.baseUrl = race.activeBaseUrl, .baseUrls = race.baseUrls, .serverName = race.serverInfo.name});
        co_await m_deps.upsertConnection(edited);
        // The connection is already stored here; a closed screen only misses its own update and
        // the signal.
        if (!life.alive() || !isMounted())
            co_return;
        m_connection = std::move(edited);
        Q_EMIT finished(true);
    };
    // Address errors carry a text for the user and are shown without a log entry. Any other
    // failure, including one from upsertConnection, is logged and wrapped in the probe message.
    std::function<QString(const std::exception_ptr &)> onError = [this](const std::exception_ptr &failure) {
        std::optional<QString> text;
        visitError<MediaServerUrlException>(failure, [&text](const MediaServerUrlException &error) {
            text = error.userMessage() ? *error.userMessage() : error.message();
        });
        if (text)
            return displaySafeErrorText(*text);
        const QString error = formFailureText(failure);
        appLogger(lcJellyfinScreens())
                .error(QStringLiteral("Edit ") + product() + QStringLiteral(" connection failed"), error);
        return texts().addServer()->probeFailed({.probeError = error});
    };
    co_await runAsync(std::move(operation), std::move(onError));
}

} // namespace zorvan
