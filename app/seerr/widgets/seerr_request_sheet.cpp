/*
 * Drives the sheet in which a user requests a movie or the seasons of a series. Construction
 * starts load(), which gathers settings, server instances and title details; default choices
 * follow, and the user's picks then change the same members. Nearly all display values are
 * computed on demand from those members, and changed() compares them with the last snapshot to
 * decide which signals to send. The coroutines wait through a life guard and look at the closed
 * flag afterwards, because the sheet can end during a wait. showSeerrRequestSheet() owns the
 * object while its page is open and closes it afterwards.
 */
#include "app/seerr/widgets/seerr_request_sheet.h"

#include "app/catalog/services/seerr_catalog_source.h"
#include "app/focus/focus_manager.h"
#include "app/focus/focus_node.h"
#include "app/focus/focusable_wrapper.h"
#include "app/i18n/translations.h"
#include "app/keys/key_classification.h"
#include "app/seerr/services/seerr_client.h"
#include "app/seerr/services/seerr_errors.h"
#include "app/seerr/services/seerr_log.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/text/display_safe_error.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/sheets/overlay_sheet.h"
#include "app/widgets/snack_bar.h"

#include <QQmlEngine>
#include <QQuickItem>

#include <algorithm>
#include <memory>

namespace zorvan {

// ---- season rows ----

void SeerrSeasonRowsModel::setRows(QList<Row> rows)
{
    // The count has its own signal, so it is compared across the update. Rows are matched by
    // season number, which lets a changed check mark update a row in place.
    const int before = count();
    updateKeyedRows(
            m_rows, std::move(rows), [](const Row &row) { return QString::number(row.seasonNumber); },
            [](const Row &a, const Row &b) { return a == b; },
            {TitleRole, SubtitleRole, CheckedRole, BlockedRole, BlockedLabelRole, EnabledRole});
    if (count() != before)
        Q_EMIT countChanged();
}

int SeerrSeasonRowsModel::rowCount(const QModelIndex &parent) const
{
    // A flat list: rows have no children, so a valid parent has a count of 0.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SeerrSeasonRowsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows[index.row()];
    switch (role) {
    case SeasonNumberRole:
        return row.seasonNumber;
    case TitleRole:
        return row.title;
    case SubtitleRole:
        return row.subtitle;
    case CheckedRole:
        return row.checked;
    case BlockedRole:
        // Both blocked roles come from the one optional label, so the flag and the text cannot
        // disagree.
        return row.blockedLabel.has_value();
    case BlockedLabelRole:
        return row.blockedLabel.value_or(QString());
    case EnabledRole:
        return row.enabled;
    case FocusNameRole:
        // The same form as the debug label that attachSeasonRow() gives the row's node, for
        // example "seerr_season_3".
        return QStringLiteral("seerr_season_%1").arg(row.seasonNumber);
    default:
        return {};
    }
}

QHash<int, QByteArray> SeerrSeasonRowsModel::roleNames() const
{
    // These names are what the QML delegates bind to, so renaming one here breaks the view that
    // uses it.
    return {{SeasonNumberRole, "seasonNumber"}, {TitleRole, "title"},        {SubtitleRole, "subtitle"},
            {CheckedRole, "checked"},           {BlockedRole, "blocked"},    {BlockedLabelRole, "blockedLabel"},
            {EnabledRole, "enabled"},           {FocusNameRole, "focusName"}};
}

// ---- the sheet ----

// What each section of the view shows; a section is told only when its part changed.
struct SeerrRequestSheet::Sections
{
    struct View
    {
        ViewState state = ViewState::loading;
        QString nothingText;
        // The defaulted comparison covers all members, so a field added to a section takes part in
        // change detection without further code. It still has to be filled in sections().
        bool operator==(const View &) const = default;
    };
    struct Seasons
    {
        bool shows = false;
        bool all = false;
        bool operator==(const Seasons &) const = default;
    };
    struct Variant
    {
        bool shows = false;
        bool is4k = false;
        bool operator==(const Variant &) const = default;
    };
    struct Advanced
    {
        bool shows = false;
        bool loading = false;
        bool showsServer = false;
        QString server;
        bool showsProfile = false;
        QString profile;
        bool showsRootFolder = false;
        QString rootFolder;
        bool showsLanguage = false;
        QString language;
        bool operator==(const Advanced &) const = default;
    };
    struct Submit
    {
        bool submitting = false;
        bool canSubmit = false;
        QString error;
        bool operator==(const Submit &) const = default;
    };

    View view;
    Seasons seasons;
    Variant variant;
    Advanced advanced;
    Submit submit;
};

namespace {

// Falls back to the id when the server gave no name: id 7 without a label shows as "#7".
QString labelOr(const std::optional<QString> &label, qint64 id)
{
    return label ? *label : QStringLiteral("#") + QString::number(id);
}

// The client went away with its account while the sheet was open.
[[noreturn]] void throwClientGone()
{
    throw StateError(QStringLiteral("The Seerr account is no longer connected"));
}

} // namespace

SeerrRequestSheet::SeerrRequestSheet(const i18n::Translations &texts, MediaKind kind, SeerrClient &client,
                                     QString title, qint64 tmdbId, SeerrRequestSheetPresenter presenter,
                                     QObject *parent)
    : QObject(parent),
      m_texts(texts),
      m_kind(kind),
      m_client(&client),
      m_title(std::move(title)),
      m_tmdbId(tmdbId),
      m_presenter(std::move(presenter)),
      m_seasonRows(this)
{
    // The snapshot must exist before load() starts. A QCoro task runs at once up to its first
    // suspension, and load() calls changed(), which reads and replaces the snapshot.
    m_shown = std::make_unique<Sections>(sections());
    runDetached(load(), QStringLiteral("Seerr: the request sheet's load failed"));
}

SeerrRequestSheet::~SeerrRequestSheet()
{
    // Ends the guard that the sheet's coroutines wait through while the other members still exist.
    m_life.end();
}

SeerrClient *SeerrRequestSheet::client() const
{
    // Treats a destroyed client and a disposed one alike. Coroutines ask again after a wait,
    // because the account can be disconnected in the meantime.
    return m_client && !m_client->isDisposed() ? m_client.data() : nullptr;
}

qint64 SeerrRequestSheet::permissions() const
{
    // Reads the live session, so a change of rights takes effect at the next question. A disposed
    // client that still exists keeps answering; one that is gone gives 0.
    return m_client ? m_client->session().permissions : 0;
}

bool SeerrRequestSheet::advancedAllowed() const
{
    return seerrHasPermission(permissions(), {SeerrPermission::REQUEST_ADVANCED});
}

// Needs both the server's switch for this kind of media and the user's permission. Until the
// public settings are loaded the answer is no.
bool SeerrRequestSheet::fourKPossible() const
{
    if (!m_publicSettings)
        return false;
    if (isMovie()) {
        return m_publicSettings->movie4kEnabled
                && seerrHasPermission(permissions(), {SeerrPermission::REQUEST_4K, SeerrPermission::REQUEST_4K_MOVIE});
    }
    return m_publicSettings->series4kEnabled
            && seerrHasPermission(permissions(), {SeerrPermission::REQUEST_4K, SeerrPermission::REQUEST_4K_TV});
}

bool SeerrRequestSheet::partialRequests() const
{
    // Without loaded settings partial requests count as enabled, so the choice of seasons stays
    // the default.
    return !m_publicSettings || m_publicSettings->partialRequestsEnabled;
}

QList<SeerrServiceInstance> SeerrRequestSheet::serversForVariant() const
{
    QList<SeerrServiceInstance> servers;
    for (const SeerrServiceInstance &server : m_servers) {
        // Servers are split strictly by variant: a 4K instance is not offered for a standard
        // request, nor the other way round.
        if (server.is4k == m_is4k)
            servers.append(server);
    }
    return servers;
}

// The pointers lead into m_mediaInfo, so they must not be kept beyond a reload that replaces it.
QList<const SeerrRequest *> SeerrRequestSheet::activeRequests() const
{
    QList<const SeerrRequest *> active;
    if (!m_mediaInfo || !m_mediaInfo->requests)
        return active;
    for (const SeerrRequest &request : *m_mediaInfo->requests) {
        // A request without a 4K flag counts as a standard one. A declined request blocks nothing,
        // so the title can be asked for again.
        if (request.is4k.value_or(false) == m_is4k && request.status != SeerrRequestStatus::declined)
            active.append(&request);
    }
    return active;
}

std::optional<QString> SeerrRequestSheet::blockedLabel(SeerrMediaStatus status, bool activeRequest) const
{
    const i18n::TranslationsSeerr &seerr = *m_texts.seerr();
    // The media status outranks a request: processing with an active request shows the processing
    // text. Only for unknown and deleted does the request decide, so deleted media can be
    // requested again unless a request is already active.
    switch (status) {
    case SeerrMediaStatus::available:
        return seerr.statusAvailable();
    case SeerrMediaStatus::partiallyAvailable:
        return seerr.statusPartiallyAvailable();
    case SeerrMediaStatus::processing:
        return seerr.statusProcessing();
    case SeerrMediaStatus::pending:
        return seerr.statusRequested();
    case SeerrMediaStatus::unknown:
    case SeerrMediaStatus::deleted:
        break;
    }
    return activeRequest ? std::optional(seerr.statusRequested()) : std::nullopt;
}

// Combines the season's own status with the active requests of the current variant. If season 2 is
// missing from the status list but named in a pending request, the status stays unknown and the
// request yields the "requested" label. Without media info nothing is blocked.
std::optional<QString> SeerrRequestSheet::seasonBlockedLabel(qint64 seasonNumber) const
{
    if (!m_mediaInfo)
        return std::nullopt;
    SeerrMediaStatus status = SeerrMediaStatus::unknown;
    if (m_mediaInfo->seasons) {
        for (const SeerrSeasonInfo &season : *m_mediaInfo->seasons) {
            if (season.seasonNumber == seasonNumber) {
                status = m_is4k ? season.status4k : season.status;
                break;
            }
        }
    }
    bool requested = false;
    for (const SeerrRequest *request : activeRequests()) {
        // A request that carries no season list matches no season here.
        if (request->seasons
            && std::any_of(request->seasons->cbegin(), request->seasons->cend(),
                           [seasonNumber](const SeerrRequestSeason &s) { return s.seasonNumber == seasonNumber; })) {
            requested = true;
            break;
        }
    }
    return blockedLabel(status, requested);
}

std::optional<QString> SeerrRequestSheet::movieBlockedLabel() const
{
    if (!m_mediaInfo)
        return std::nullopt;
    // The status field and the active requests both follow the chosen variant, so a movie
    // available in standard quality can still be requested in 4K.
    return blockedLabel(m_is4k ? m_mediaInfo->status4k : m_mediaInfo->status, !activeRequests().isEmpty());
}

// Keeps the order of m_seasons; handleSeasonKey() relies on it when it takes the last entry as the
// lowest row that can be chosen.
QList<qint64> SeerrRequestSheet::requestableSeasons() const
{
    QList<qint64> numbers;
    for (const SeerrSeason &season : m_seasons) {
        if (!seasonBlockedLabel(season.seasonNumber))
            numbers.append(season.seasonNumber);
    }
    return numbers;
}

QList<qint64> SeerrRequestSheet::selectedSeasons() const
{
    QList<qint64> numbers(m_selectedSeasons.cbegin(), m_selectedSeasons.cend());
    // The set has no order to rely on, so the numbers are sorted: a choice of 3, 1 and 2 is sent
    // as 1, 2, 3.
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

bool SeerrRequestSheet::nothingToRequest() const
{
    // A series without a single offered season also counts as nothing to request, since its list
    // is empty.
    return isMovie() ? movieBlockedLabel().has_value() : requestableSeasons().isEmpty();
}

// The order matters: while loading or after a failure the season list may be empty, which would
// otherwise read as nothing to request.
SeerrRequestSheet::ViewState SeerrRequestSheet::viewState() const
{
    if (m_loading)
        return ViewState::loading;
    if (m_loadFailed)
        return ViewState::loadFailed;
    return nothingToRequest() ? ViewState::nothingToRequest : ViewState::ready;
}

QString SeerrRequestSheet::nothingToRequestText() const
{
    // A movie names its actual state, such as available. A series may have seasons blocked for
    // different reasons, so it gets the general text.
    if (isMovie()) {
        if (std::optional<QString> label = movieBlockedLabel())
            return *label;
    }
    return m_texts.seerr()->nothingToRequest();
}

bool SeerrRequestSheet::showsSeasons() const
{
    // With partial requests disabled the series is requested as a whole, and there is nothing to
    // choose.
    return viewState() == ViewState::ready && !isMovie() && partialRequests();
}

bool SeerrRequestSheet::allSeasonsChecked() const
{
    const QList<qint64> requestable = requestableSeasons();
    // std::all_of is true for an empty list, so that case is excluded first. Blocked seasons do
    // not count: with season 1 blocked and 2 to 4 chosen, the result is true.
    return !requestable.isEmpty() && std::all_of(requestable.cbegin(), requestable.cend(), [this](qint64 n) {
        return m_selectedSeasons.contains(n);
    });
}

bool SeerrRequestSheet::showsAdvanced() const
{
    // An empty server list hides the section, which is also what happens when the user lacks the
    // permission and load() never asks for the servers.
    return viewState() == ViewState::ready && advancedAllowed() && !serversForVariant().isEmpty();
}

// Tells whether the section offers something to operate, which is narrower than showsAdvanced().
// One server whose detail holds no profiles, folders or languages shows the section but gives
// false here, so key handling can pass over it.
bool SeerrRequestSheet::visibleAdvancedControls() const
{
    if (!advancedAllowed())
        return false;
    const QList<SeerrServiceInstance> servers = serversForVariant();
    if (servers.isEmpty())
        return false;
    // With two or more servers the server picker itself is a control, so the detail need not have
    // arrived.
    if (servers.size() > 1)
        return true;
    return m_serverDetail
            && (!m_serverDetail->profiles.value_or(QList<SeerrServiceProfile>{}).isEmpty()
                || !m_serverDetail->rootFolders.value_or(QList<SeerrRootFolder>{}).isEmpty()
                || !m_serverDetail->languageProfiles.value_or(QList<SeerrServiceProfile>{}).isEmpty());
}

bool SeerrRequestSheet::showsServerPicker() const
{
    return showsAdvanced() && serversForVariant().size() > 1;
}

QString SeerrRequestSheet::serverValue() const
{
    // Empty without a selection; a server without a name appears by its id.
    return m_selectedServer ? labelOr(m_selectedServer->name, m_selectedServer->id) : QString();
}

bool SeerrRequestSheet::showsQualityProfilePicker() const
{
    // A missing detail, a missing list and an empty list all hide the picker.
    return showsAdvanced() && m_serverDetail && m_serverDetail->profiles && !m_serverDetail->profiles->isEmpty();
}

QString SeerrRequestSheet::qualityProfileValue() const
{
    // Looks the chosen id up in the loaded list. If the id is 9 and the list holds 1 and 4, the
    // shown text is empty although m_profileId keeps its value.
    if (m_serverDetail && m_serverDetail->profiles && m_profileId) {
        for (const SeerrServiceProfile &profile : *m_serverDetail->profiles) {
            if (profile.id == *m_profileId)
                return labelOr(profile.name, profile.id);
        }
    }
    return {};
}

bool SeerrRequestSheet::showsRootFolderPicker() const
{
    return showsAdvanced() && m_serverDetail && m_serverDetail->rootFolders && !m_serverDetail->rootFolders->isEmpty();
}

QString SeerrRequestSheet::rootFolderValue() const
{
    // A folder is stored as its path, so its text needs no lookup in the detail and is there
    // before the detail arrives.
    return m_rootFolder.value_or(QString());
}

bool SeerrRequestSheet::showsLanguageProfilePicker() const
{
    return showsAdvanced() && m_serverDetail && m_serverDetail->languageProfiles
            && !m_serverDetail->languageProfiles->isEmpty();
}

QString SeerrRequestSheet::languageProfileValue() const
{
    if (m_serverDetail && m_serverDetail->languageProfiles && m_languageProfileId) {
        for (const SeerrServiceProfile &profile : *m_serverDetail->languageProfiles) {
            if (profile.id == *m_languageProfileId)
                return labelOr(profile.name, profile.id);
        }
    }
    return {};
}

// The server choice is no condition here: a request can be sent while the detail is loading or
// after that load failed.
bool SeerrRequestSheet::canSubmit() const
{
    if (m_submitting || m_loading || m_loadFailed || nothingToRequest())
        return false;
    if (isMovie())
        return true;
    // An empty choice stops a series only when seasons can be chosen; otherwise the whole series
    // is meant.
    return !(partialRequests() && m_selectedSeasons.isEmpty());
}

// ---- loading ----

QCoro::Task<void> SeerrRequestSheet::load()
{
    const LifeGuard::Token life = m_life.token();
    // Set before the first await, so that retry() refuses a second load while this one is running.
    m_loading = true;
    m_loadFailed = false;
    changed();
    try {
        SeerrClient *reader = client();
        if (!reader)
            throwClientGone();
        // The settings and the instances are read together; the reads keep
        // their answers in a holder of their own, which outlives this frame.
        struct Answers
        {
            std::optional<SeerrPublicSettings> settings;
            QList<SeerrServiceInstance> servers;
        };
        auto answers = std::make_shared<Answers>();
        std::vector<QCoro::Task<void>> reads;
        // The lambda captures nothing and takes parameters instead. Parameters are kept in the
        // coroutine frame, whereas captures would vanish with the temporary lambda at the end of
        // this statement.
        reads.push_back([](QPointer<SeerrClient> c, std::shared_ptr<Answers> into) -> QCoro::Task<void> {
            into->settings = co_await c->getPublicSettings();
        }(reader, answers));
        // Without the advanced permission the servers are not asked for. The list then stays
        // empty, and chooseDefaultServer() selects none.
        if (advancedAllowed()) {
            const bool movie = isMovie();
            reads.push_back(
                    [](QPointer<SeerrClient> c, std::shared_ptr<Answers> into, bool movie) -> QCoro::Task<void> {
                        if (movie)
                            into->servers = co_await c->getRadarrServices();
                        else
                            into->servers = co_await c->getSonarrServices();
                    }(reader, answers, movie));
        }
        co_await life.guard(awaitAll(std::move(reads)));
        // The wait may have outlasted the account, so the client is looked up again before the
        // details are requested.
        if (!client())
            throwClientGone();
        std::optional<SeerrMediaInfo> mediaInfo;
        QList<SeerrSeason> seasons;
        if (isMovie()) {
            const SeerrDetails details = co_await life.guard(client()->getMovie(m_tmdbId));
            mediaInfo = details.mediaInfo;
        } else {
            const SeerrDetails details = co_await life.guard(client()->getTv(m_tmdbId));
            mediaInfo = details.mediaInfo;
            // Season 0 (specials) and seasons without episodes are never offered.
            for (const SeerrSeason &season : details.seasons.value_or(QList<SeerrSeason>{})) {
                // A missing episode count is taken as 0, so such a season is left out as well.
                if (season.seasonNumber >= 1 && season.episodeCount.value_or(0) > 0)
                    seasons.append(season);
            }
        }
        if (!client())
            throwClientGone();
        if (m_closed)
            co_return;
        // Members are replaced only after the last await. A load that fails on the way leaves the
        // earlier data whole and never mixes old and new.
        m_publicSettings = std::move(answers->settings);
        m_mediaInfo = std::move(mediaInfo);
        m_seasons = std::move(seasons);
        m_servers = std::move(answers->servers);
        m_loading = false;
        changed();
        // Comes last because it picks from m_servers and m_is4k. It publishes a second time
        // through adoptServer(), once the view has already left the loading state.
        chooseDefaultServer();
    } catch (...) {
        // The name is qualified because the sheet has a member errorText() that would hide the
        // free function. The failure is logged even if the sheet was closed meanwhile.
        appLogger(lcSeerr()).warning(QStringLiteral("Seerr: request sheet load failed for tmdb %1").arg(m_tmdbId),
                                     zorvan::errorText(std::current_exception()));
        if (m_closed)
            co_return;
        m_loading = false;
        m_loadFailed = true;
        changed();
    }
}

void SeerrRequestSheet::retry()
{
    // Refused while a load is running, so two loads cannot overwrite each other's results.
    if (m_closed || m_loading)
        return;
    runDetached(load(), QStringLiteral("Seerr: the request sheet's load failed"));
}

// Takes the default instance of the current variant, else its first one, else none. For 4K with
// two servers of which the second is marked default, the second is adopted.
void SeerrRequestSheet::chooseDefaultServer()
{
    const QList<SeerrServiceInstance> servers = serversForVariant();
    const auto preferred = std::find_if(servers.cbegin(), servers.cend(),
                                        [](const SeerrServiceInstance &server) { return server.isDefault; });
    if (preferred != servers.cend())
        adoptServer(*preferred);
    else if (!servers.isEmpty())
        adoptServer(servers.first());
    else
        adoptServer(std::nullopt);
}

// The single place where the server changes, so everything that depends on it is replaced along
// with it. Profile, folder and language start from the instance's active values and not from what
// was chosen for the previous server.
void SeerrRequestSheet::adoptServer(std::optional<SeerrServiceInstance> server)
{
    m_selectedServer = std::move(server);
    m_serverDetail.reset();
    // A detail still on its way is for another instance: its answer is dropped.
    m_loadingServerDetail = false;
    m_profileId = m_selectedServer ? m_selectedServer->activeProfileId : std::nullopt;
    m_rootFolder = m_selectedServer ? m_selectedServer->activeDirectory : std::nullopt;
    m_languageProfileId = m_selectedServer ? m_selectedServer->activeLanguageProfileId : std::nullopt;
    // Published before the detail load, so the new server's name appears at once while the pickers
    // that need the detail are hidden.
    changed();
    if (m_selectedServer && advancedAllowed())
        runDetached(loadServerDetail(*m_selectedServer), QStringLiteral("Seerr: the service detail load failed"));
}

QCoro::Task<void> SeerrRequestSheet::loadServerDetail(SeerrServiceInstance server)
{
    const LifeGuard::Token life = m_life.token();
    // Compares ids when the answer arrives: if server 1 was asked and the user has since chosen
    // server 2, the answer of 1 is discarded. The reference is to the coroutine's own parameter,
    // which lives as long as the coroutine.
    const auto stillSelected = [this, &server] { return m_selectedServer && m_selectedServer->id == server.id; };
    m_loadingServerDetail = true;
    changed();
    try {
        if (!client())
            throwClientGone();
        SeerrServiceDetail detail;
        if (isMovie())
            detail = co_await life.guard(client()->getRadarrService(server.id));
        else
            detail = co_await life.guard(client()->getSonarrService(server.id));
        // Leaves m_loadingServerDetail alone, because the flag now belongs to the load of the
        // newer selection.
        if (m_closed || !stillSelected())
            co_return;
        m_loadingServerDetail = false;
        if (detail.server) {
            // Values already known from the service list win; the detail fills only those still
            // missing.
            if (!m_profileId)
                m_profileId = detail.server->activeProfileId;
            if (!m_rootFolder)
                m_rootFolder = detail.server->activeDirectory;
            if (!m_languageProfileId)
                m_languageProfileId = detail.server->activeLanguageProfileId;
        }
        m_serverDetail = std::move(detail);
        changed();
    } catch (...) {
        // A failed detail is not an error of the sheet. The pickers stay hidden, and the request
        // can still go out with the server and the values known so far.
        appLogger(lcSeerr()).warning(QStringLiteral("Seerr: service detail load failed"),
                                     zorvan::errorText(std::current_exception()));
        if (m_closed || !stillSelected())
            co_return;
        m_loadingServerDetail = false;
        changed();
    }
}

// ---- the user's choices ----

void SeerrRequestSheet::toggleSeason(qint64 seasonNumber)
{
    // The number is checked against the current list, so a blocked or unknown season cannot enter
    // the choice.
    if (m_closed || m_submitting || !requestableSeasons().contains(seasonNumber))
        return;
    // Removal reports whether the season was there: if it was, it is now deselected, and if not,
    // it is added.
    if (!m_selectedSeasons.remove(seasonNumber))
        m_selectedSeasons.insert(seasonNumber);
    changed();
}

void SeerrRequestSheet::setAllSeasons(bool checked)
{
    if (m_closed || m_submitting)
        return;
    if (checked) {
        // Only requestable seasons are added; blocked ones appear checked but never become part of
        // the choice.
        for (qint64 n : requestableSeasons())
            m_selectedSeasons.insert(n);
    } else {
        m_selectedSeasons.clear();
    }
    changed();
}

void SeerrRequestSheet::set4k(bool value)
{
    if (m_closed || m_submitting || value == m_is4k)
        return;
    // Must be set before requestableSeasons() is asked, since blocking depends on the variant.
    m_is4k = value;
    // A season blocked in the new variant cannot stay chosen.
    const QList<qint64> requestable = requestableSeasons();
    // Erasing returns the next position, so only the other branch advances. With 1 and 2 chosen
    // and 2 blocked in the new variant, 1 remains.
    for (auto it = m_selectedSeasons.begin(); it != m_selectedSeasons.end();) {
        if (requestable.contains(*it))
            ++it;
        else
            it = m_selectedSeasons.erase(it);
    }
    changed();
    // The former server belongs to the other variant, so a new one is selected together with its
    // own defaults.
    chooseDefaultServer();
}

// Each entry carries the id as its value, which comes back through runPicker() to choose(). Before
// the detail is loaded, only the server list can have entries.
AppMenuEntries SeerrRequestSheet::pickerEntries(Picker picker) const
{
    AppMenuEntries entries;
    const auto add = [&entries](qint64 id, QString label, bool selected) {
        entries.push_back(AppMenuItem{.value = id, .label = std::move(label), .selected = selected});
    };
    switch (picker) {
    case Picker::server:
        for (const SeerrServiceInstance &server : serversForVariant())
            add(server.id, labelOr(server.name, server.id), m_selectedServer && m_selectedServer->id == server.id);
        break;
    case Picker::qualityProfile:
        if (m_serverDetail && m_serverDetail->profiles) {
            // Comparing an empty optional with an id gives false, so no entry is marked when
            // nothing is chosen.
            for (const SeerrServiceProfile &profile : *m_serverDetail->profiles)
                add(profile.id, labelOr(profile.name, profile.id), m_profileId == profile.id);
        }
        break;
    case Picker::rootFolder:
        if (m_serverDetail && m_serverDetail->rootFolders) {
            // The explicit check is needed because two empty optionals compare equal: without it a
            // folder without a path would be marked while none is chosen.
            for (const SeerrRootFolder &folder : *m_serverDetail->rootFolders)
                add(folder.id, labelOr(folder.path, folder.id), m_rootFolder && folder.path == m_rootFolder);
        }
        break;
    case Picker::languageProfile:
        if (m_serverDetail && m_serverDetail->languageProfiles) {
            for (const SeerrServiceProfile &profile : *m_serverDetail->languageProfiles)
                add(profile.id, labelOr(profile.name, profile.id), m_languageProfileId == profile.id);
        }
        break;
    }
    return entries;
}

// Looks the id up again, because the lists may have changed while the menu was open. An id that is
// no longer there leaves the choice as it was.
void SeerrRequestSheet::choose(Picker picker, qint64 id)
{
    if (m_closed || m_submitting)
        return;
    switch (picker) {
    case Picker::server:
        for (const SeerrServiceInstance &server : serversForVariant()) {
            if (server.id == id) {
                // adoptServer() publishes the change itself, so this case returns without reaching
                // changed() below.
                adoptServer(server);
                return;
            }
        }
        return;
    case Picker::qualityProfile:
        if (m_serverDetail && m_serverDetail->profiles) {
            for (const SeerrServiceProfile &profile : *m_serverDetail->profiles) {
                if (profile.id == id)
                    m_profileId = profile.id;
            }
        }
        break;
    case Picker::rootFolder:
        if (m_serverDetail && m_serverDetail->rootFolders) {
            for (const SeerrRootFolder &folder : *m_serverDetail->rootFolders) {
                if (folder.id == id)
                    m_rootFolder = folder.path;
            }
        }
        break;
    case Picker::languageProfile:
        if (m_serverDetail && m_serverDetail->languageProfiles) {
            for (const SeerrServiceProfile &profile : *m_serverDetail->languageProfiles) {
                if (profile.id == id)
                    m_languageProfileId = profile.id;
            }
        }
        break;
    }
    changed();
}

void SeerrRequestSheet::openPicker(Picker picker, QQuickItem *anchor)
{
    // A presenter without a menu function makes the pickers do nothing.
    if (m_closed || m_submitting || !m_presenter.showMenu)
        return;
    runDetached(runPicker(picker, anchor), QStringLiteral("Seerr: the request sheet's menu failed"));
}

QCoro::Task<void> SeerrRequestSheet::runPicker(Picker picker, QPointer<QQuickItem> anchor)
{
    const LifeGuard::Token life = m_life.token();
    AppMenuEntries entries = pickerEntries(picker);
    // An empty menu is never opened, for instance when the detail was dropped by a change of
    // server.
    if (entries.empty())
        co_return;
    const std::optional<QVariant> choice = co_await life.guard(m_presenter.showMenu(anchor, std::move(entries)));
    // A choice counts only while its row is still on screen.
    if (!choice || !anchor || !anchor->isVisible() || m_closed)
        co_return;
    // The menu returns the entry's value as a QVariant, so it is turned back into the 64-bit id
    // that choose() expects.
    choose(picker, choice->toLongLong());
}

// ---- the request ----

void SeerrRequestSheet::submit()
{
    // canSubmit() is false while a request is running. The flag is set before submitRequest()
    // first waits, so a quick second press cannot send the request twice.
    if (m_closed || !canSubmit())
        return;
    runDetached(submitRequest(), QStringLiteral("Seerr: the request failed"));
}

QCoro::Task<void> SeerrRequestSheet::submitRequest()
{
    const LifeGuard::Token life = m_life.token();
    m_submitting = true;
    // An error from an earlier attempt disappears as soon as the new one starts.
    m_errorText.reset();
    changed();
    // The payload is assembled before the wait, from the choices as they stand at this moment.
    SeerrRequestPayload payload{.mediaType = isMovie() ? QStringLiteral("movie") : QStringLiteral("tv"),
                                .mediaId = m_tmdbId,
                                .is4k = m_is4k};
    // With partial requests disabled the season list is left unset, which differs from sending an
    // empty one.
    if (!isMovie() && partialRequests())
        payload.seasons = selectedSeasons();
    // Server, profile, folder and language are added only with the advanced permission; otherwise
    // they stay unset.
    if (advancedAllowed() && m_selectedServer) {
        payload.serverId = m_selectedServer->id;
        payload.profileId = m_profileId;
        payload.rootFolder = m_rootFolder;
        payload.languageProfileId = m_languageProfileId;
    }
    try {
        if (!client())
            throwClientGone();
        // The returned record is not used: an answer that could not be read gives none and still
        // counts as success.
        co_await life.guard(client()->createRequest(std::move(payload)));
        if (m_closed)
            co_return;
        // On success m_submitting stays true, so the button remains disabled while the sheet is
        // going away.
        const QString done = m_texts.seerr()->requestSubmitted();
        if (m_presenter.close)
            m_presenter.close();
        if (m_presenter.showSuccess)
            m_presenter.showSuccess(done);
    } catch (const SeerrApiException &refused) {
        // The server said no: its own words are shown, nothing is logged.
        if (m_closed)
            co_return;
        m_submitting = false;
        m_errorText = refused.message();
        changed();
    } catch (...) {
        const QString error = zorvan::errorText(std::current_exception());
        appLogger(lcSeerr()).warning(QStringLiteral("Seerr: request submit failed"), error);
        if (m_closed)
            co_return;
        m_submitting = false;
        // The user sees the error only in its display form, while the log line above received the
        // full text.
        m_errorText = m_texts.seerr()->requestFailed({.error = displaySafeErrorText(std::current_exception())});
        changed();
    }
}

// ---- keys ----

void SeerrRequestSheet::attachSeasonRow(FocusableWrapperState *row, qint64 seasonNumber)
{
    if (!row)
        return;
    row->node().setDebugLabel(QStringLiteral("seerr_season_%1").arg(seasonNumber));
    QPointer<SeerrRequestSheet> self(this);
    // The row keeps the handler and may outlive the sheet, so it holds a QPointer and ignores the
    // key once the sheet is gone.
    row->setKeyEventHandler([self, seasonNumber](const AppKeyEvent &event) {
        return self ? self->handleSeasonKey(seasonNumber, event) : KeyResult::ignored;
    });
}

void SeerrRequestSheet::attachRequestButton(FocusableWrapperState *button)
{
    // A null button is accepted and forgets the former one; handleSeasonKey() then leaves the Down
    // key alone.
    m_requestButton = button;
    if (button)
        button->node().setDebugLabel(QStringLiteral("seerr_request_submit"));
}

KeyResult SeerrRequestSheet::handleSeasonKey(qint64 seasonNumber, const AppKeyEvent &event)
{
    // isDown() speaks of the key being pressed, isDownKey() of the downward direction. Releases
    // and other keys are left to further handling.
    if ((!event.isDown() && !event.isRepeat()) || !isDownKey(event.logicalKey) || m_closed)
        return KeyResult::ignored;
    const QList<qint64> requestable = requestableSeasons();
    // Moves from the last selectable season straight to the button, skipping blocked rows below
    // it: with 5 blocked out of 1 to 5, this happens on season 4. It does so only when no control
    // lies between. requestFocus() stands last because it acts, and the earlier checks must all
    // have passed by then.
    if (requestable.isEmpty() || requestable.last() != seasonNumber || shows4kSwitch() || visibleAdvancedControls()
        || !canSubmit() || !m_requestButton || !m_requestButton->requestFocus())
        return KeyResult::ignored;
    // Sent only once the focus has really moved, so the view can bring the button into sight.
    Q_EMIT requestButtonRevealed();
    return KeyResult::handled;
}

// ---- life ----

void SeerrRequestSheet::close()
{
    // A repeated call does nothing. The flag set below makes the user's actions return early and
    // the waiting coroutines drop their results.
    if (m_closed)
        return;
    m_closed = true;
    m_life.end();
    m_requestButton = nullptr;
}

// Evaluates all display values at one moment, so that changed() compares two complete states.
SeerrRequestSheet::Sections SeerrRequestSheet::sections() const
{
    Sections s;
    s.view = {.state = viewState(), .nothingText = nothingToRequestText()};
    s.seasons = {.shows = showsSeasons(), .all = allSeasonsChecked()};
    s.variant = {.shows = shows4kSwitch(), .is4k = m_is4k};
    s.advanced = {.shows = showsAdvanced(),
                  .loading = m_loadingServerDetail,
                  .showsServer = showsServerPicker(),
                  .server = serverValue(),
                  .showsProfile = showsQualityProfilePicker(),
                  .profile = qualityProfileValue(),
                  .showsRootFolder = showsRootFolderPicker(),
                  .rootFolder = rootFolderValue(),
                  .showsLanguage = showsLanguageProfilePicker(),
                  .language = languageProfileValue()};
    s.submit = {.submitting = m_submitting, .canSubmit = canSubmit(), .error = errorText()};
    return s;
}

// To be called after a change to the members. The rows are rebuilt in full, and setRows() works
// out what differs; for a movie the list is empty.
void SeerrRequestSheet::changed()
{
    QList<SeerrSeasonRowsModel::Row> rows;
    if (!isMovie()) {
        for (const SeerrSeason &season : m_seasons) {
            const std::optional<QString> blocked = seasonBlockedLabel(season.seasonNumber);
            rows.append({.seasonNumber = season.seasonNumber,
                         .title = season.name ? *season.name
                                              : m_texts.common()->seasonNumber({.number = season.seasonNumber}),
                         .subtitle = season.episodeCount ? m_texts.explore()->episodeCount({.n = *season.episodeCount})
                                                         : QString(),
                         .checked = blocked || m_selectedSeasons.contains(season.seasonNumber),
                         .blockedLabel = blocked,
                         .enabled = !blocked && !m_submitting});
        }
    }
    m_seasonRows.setRows(std::move(rows));

    const Sections now = sections();
    // The new snapshot is stored before the signals go out, so a handler that causes another
    // changed() compares against the current state.
    const Sections before = std::exchange(*m_shown, now);
    if (now.view != before.view)
        Q_EMIT viewStateChanged();
    if (now.seasons != before.seasons)
        Q_EMIT seasonsChanged();
    if (now.variant != before.variant)
        Q_EMIT variantChanged();
    if (now.advanced != before.advanced)
        Q_EMIT advancedChanged();
    if (now.submit != before.submit)
        Q_EMIT submitChanged();
}

// ---- showing ----

QCoro::Task<void> showSeerrRequestSheet(QQuickItem *context, const i18n::Translations &texts, MediaKind kind,
                                        SeerrCatalogSource &source, QString title, qint64 tmdbId)
{
    if (!context || !qmlEngine(context))
        throw StateError(QStringLiteral("The request sheet's caller is not part of a QML scene"));
    SeerrClient *client = source.client();
    if (!client)
        throw StateError(QStringLiteral("The Seerr account is no longer connected"));
    // The callbacks can run after the calling item is gone, so they hold a QPointer and do nothing
    // in that case.
    QPointer<QQuickItem> opener(context);
    SeerrRequestSheetPresenter presenter{
            .close =
                    [opener] {
                        if (opener)
                            OverlaySheetController::closeAdaptive(opener);
                    },
            .showSuccess =
                    [opener](const QString &text) {
                        if (opener)
                            showSuccessSnackBar(opener, text);
                    },
            .showMenu = [](QQuickItem *anchor, AppMenuEntries entries) -> QCoro::Task<std::optional<QVariant>> {
                // Without an anchor or a navigator the menu counts as dismissed and gives no
                // choice. The anchor is used only before the await below.
                Navigator *navigator = anchor ? rootNavigatorOf(anchor) : nullptr;
                if (!navigator)
                    co_return std::nullopt;
                FocusManager *focus = anchor->window() ? FocusManager::of(*anchor->window()) : nullptr;
                AppMenuRequest request;
                request.entries = std::move(entries);
                request.anchorRect = anchor->mapRectToScene(QRectF(0, 0, anchor->width(), anchor->height()));
                // The first entry is focused only in keyboard mode; with a pointer no entry is
                // highlighted in advance.
                request.focusFirstItem = focus && focus->inputMode().isKeyboardMode();
                co_return co_await showAppMenu(*navigator, std::move(request));
            }};
    // The shared pointer lives in this coroutine's frame, which keeps the sheet alive for as long
    // as the page is awaited.
    auto sheet =
            std::make_shared<SeerrRequestSheet>(texts, kind, *client, std::move(title), tmdbId, std::move(presenter));
    // The QML engine could otherwise claim an object without a parent and delete it, although the
    // shared pointer already owns it.
    QQmlEngine::setObjectOwnership(sheet.get(), QQmlEngine::CppOwnership);
    const QVariantMap properties{{QStringLiteral("sheet"), QVariant::fromValue<QObject *>(sheet.get())}};
    const AdaptiveSheetOptions options{.isScrollControlled = true, .showDragHandle = true};
    co_await OverlaySheetController::showAdaptivePage(
            context, QUrl(QStringLiteral("qrc:/Zorvan/seerr/widgets/SeerrRequestSheet.qml")), properties, options);
    // Runs once the page is gone and marks the sheet closed before it is released, so that loads
    // or a menu still waiting change nothing.
    sheet->close();
}

} // namespace zorvan
