/*
 * Runs the external player page: the switch, the detected players, the custom ones and the dialog
 * that adds to them. Changes go round in one direction: an action writes a setting, the bindings
 * followed in the constructor call rebuild, and rebuild refills both list models from the settings
 * and the detection result. The actions therefore leave the models alone. They run detached and
 * take their player, id and context by value, because rows can be replaced while they wait.
 */
#include "app/screens/settings/playback/external_player_screen.h"

#include <algorithm>

#include "app/composition/context/app_context.h"
#include "app/i18n/translations.h"
#include "app/navigation/navigator.h"
#include "app/navigation/settings_page.h"
#include "app/screens/settings/settings_log.h"
#include "app/screens/settings/widgets/settings_input_dialogs.h"
#include "app/services/settings/preference_services.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/clock.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/material_icons.h"

namespace zorvan {

namespace {

constexpr IconGlyph kPlayerOpenInNewIcon{0xE89E}; // open_in_new
constexpr IconGlyph kGenericPlayerIcon{0xE1C4}; // play_circle

const QUrl
        kAddCustomPlayerDialogFile(QStringLiteral("qrc:/Zorvan/screens/settings/playback/AddCustomPlayerDialog.qml"));

// Checks the parts before anything dereferences them. The constructor calls it for its first
// binding, so a missing part throws before the page follows any setting, and
// openExternalPlayerScreen catches the error.
const PreferenceServices &requiredExternalPlayerPreferences(const ExternalPlayerScreenParts &parts)
{
    if (!parts.preferences || !parts.texts)
        throw ArgumentError(QStringLiteral("The external player page needs the preferences and the texts"));
    return *parts.preferences;
}

QString customPlayerTypeName(CustomPlayerType type)
{
    return enumName(type);
}

} // namespace

// Keeps the current choice in the list even when the detection did not find it. With A and B
// detected and C selected, C is appended last if it is a known player that this platform supports;
// an id findById does not know leaves the list as it was.
std::vector<ExternalPlayer> withSelected(std::vector<ExternalPlayer> players, const QString &selectedId)
{
    for (const ExternalPlayer &player : players) {
        if (player.id == selectedId)
            return players;
    }
    const std::optional<ExternalPlayer> known = KnownPlayers::findById(selectedId);
    if (known && known->isPlatformSupported)
        players.push_back(*known);
    return players;
}

// ---- The player lists ------------------------------------------------------------------

ExternalPlayerListModel::ExternalPlayerListModel(bool deletable, QObject *parent)
    : QAbstractListModel(parent), m_deletable(deletable)
{}

int ExternalPlayerListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_players.size());
}

QVariant ExternalPlayerListModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const ExternalPlayer &player = m_players[std::size_t(index.row())];
    // The system default is recognised by its id, because its title is translated: its row shows
    // m_systemDefaultTitle, the others their stored name.
    const bool systemDefault = player.id == KnownPlayers::systemDefault().id;
    switch (role) {
    case PlayerIdRole:
        return player.id;
    case TitleRole:
        return systemDefault ? m_systemDefaultTitle : player.name;
    case IconSourceRole:
        return player.iconAsset ? QStringLiteral("qrc:/Zorvan/") + *player.iconAsset : QString();
    case IconIsVectorRole:
        return player.iconAsset && player.iconAsset->endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive);
    case FallbackIconRole:
        return int(systemDefault && !player.iconAsset ? kPlayerOpenInNewIcon.codePoint : kGenericPlayerIcon.codePoint);
    case CheckedRole:
        return player.id == m_selectedId;
    case DeletableRole:
        return m_deletable;
    default:
        return {};
    }
}

QHash<int, QByteArray> ExternalPlayerListModel::roleNames() const
{
    return {{PlayerIdRole, "playerId"},         {TitleRole, "title"},
            {IconSourceRole, "iconSource"},     {IconIsVectorRole, "iconIsVector"},
            {FallbackIconRole, "fallbackIcon"}, {CheckedRole, "checked"},
            {DeletableRole, "deletable"}};
}

// Compares ids and names before the new list is moved in. A, B with another selection updates the
// rows in place; B, A or A alone resets the model, as order and length count too. A changed icon
// arrives either way, since the stored list is replaced in both cases.
void ExternalPlayerListModel::setPlayers(std::vector<ExternalPlayer> players, const QString &selectedId,
                                         const QString &systemDefaultTitle)
{
    // The same players in the same order (a new selection, say): the rows
    // stay, so the one holding the focus keeps it.
    const bool sameRows = std::equal(
            players.begin(), players.end(), m_players.begin(), m_players.end(),
            [](const ExternalPlayer &a, const ExternalPlayer &b) { return a.id == b.id && a.name == b.name; });
    if (sameRows) {
        m_players = std::move(players);
        m_selectedId = selectedId;
        m_systemDefaultTitle = systemDefaultTitle;
        // An empty list has no first or last row to name. Without a list of roles the signal
        // covers them all, which the check mark and the translated title need.
        if (!m_players.empty())
            Q_EMIT dataChanged(index(0), index(int(m_players.size()) - 1));
        return;
    }
    beginResetModel();
    m_players = std::move(players);
    m_selectedId = selectedId;
    m_systemDefaultTitle = systemDefaultTitle;
    endResetModel();
}

// The row number comes from the page and may be -1 or out of date, so it is checked here. The
// result is a copy, which stays valid after the next reset.
std::optional<ExternalPlayer> ExternalPlayerListModel::playerAt(int row) const
{
    if (row < 0 || row >= int(m_players.size()))
        return std::nullopt;
    return m_players[std::size_t(row)];
}

// ---- The page ----------------------------------------------------------------------------

ExternalPlayerScreenState::ExternalPlayerScreenState(ExternalPlayerScreenParts parts, QObject *parent)
    : QObject(parent),
      m_parts(std::move(parts)),
      m_enabled(requiredExternalPlayerPreferences(m_parts), SettingsCatalogue::useExternalPlayer),
      m_selected(requiredExternalPlayerPreferences(m_parts), SettingsCatalogue::selectedExternalPlayer),
      m_custom(requiredExternalPlayerPreferences(m_parts), SettingsCatalogue::customExternalPlayers),
      m_detectedPlayers(new ExternalPlayerListModel(false, this)),
      m_customPlayers(new ExternalPlayerListModel(true, this))
{
    const SettingRowContext rows{.preferences = *m_parts.preferences, .texts = m_parts.texts};
    const auto *texts = m_parts.texts().externalPlayer();
    m_useExternalPlayer = new SettingSwitchTileState(rows, SettingsCatalogue::useExternalPlayer,
                                                     {.icon = int(kPlayerOpenInNewIcon.codePoint),
                                                      .title = texts->useExternalPlayer(),
                                                      .subtitle = texts->useExternalPlayerDescription()},
                                                     this);
    m_enabled.follow(this, [this] { rebuild(); });
    m_selected.follow(this, [this] { rebuild(); });
    m_custom.follow(this, [this] { rebuild(); });
    // Without a detection from outside, the page makes and owns one; knownPlayers then points to
    // the object m_ownDetection holds, which must live as long as that pointer is used.
    if (!m_parts.knownPlayers) {
        m_ownDetection = std::make_unique<KnownPlayers>(std::make_shared<SystemPlatformProbe>());
        m_parts.knownPlayers = m_ownDetection.get();
    }
    rebuild();
    runDetached(awaitDetection(), QStringLiteral("External player page: the detection failed"));
}

ExternalPlayerScreenState::~ExternalPlayerScreenState()
{
    m_life.end();
}

// The token is taken before the wait, because afterwards the page and its members may be gone. If
// the detection throws, m_detected stays unset and the detected list empty, while the custom list
// goes on working.
QCoro::Task<void> ExternalPlayerScreenState::awaitDetection()
{
    const SharedFuture<std::vector<ExternalPlayer>> detection = m_parts.knownPlayers->getForCurrentPlatform();
    const LifeGuard::Token page = m_life.token();
    std::vector<ExternalPlayer> players = co_await detection;
    if (!page.alive())
        co_return;
    m_detected = std::move(players);
    rebuild();
}

// With the switch off, both models get an empty list. An unset m_detected means there is no
// detection result yet and gives no rows; a detection that found nothing still goes through
// withSelected, so the selected player can appear alone. Both models get the selected id, so the
// check mark leaves one list when the choice moves to the other.
void ExternalPlayerScreenState::rebuild()
{
    const QString selectedId = m_selected.value().id;
    const QString systemDefaultTitle = m_parts.texts().externalPlayer()->systemDefault();
    if (m_enabled.value() && m_detected)
        m_detectedPlayers->setPlayers(withSelected(*m_detected, selectedId), selectedId, systemDefaultTitle);
    else
        m_detectedPlayers->setPlayers({}, selectedId, systemDefaultTitle);
    if (m_enabled.value())
        m_customPlayers->setPlayers(m_custom.value(), selectedId, systemDefaultTitle);
    else
        m_customPlayers->setPlayers({}, selectedId, systemDefaultTitle);
    Q_EMIT sectionChanged();
}

void ExternalPlayerScreenState::selectDetected(int row, QQuickItem *context)
{
    // The row is turned into a player before anything is awaited, so a rebuild during the write
    // cannot change which one gets selected.
    if (const std::optional<ExternalPlayer> player = m_detectedPlayers->playerAt(row))
        runDetached(runSelect(*player, context), QStringLiteral("External player page: the selection failed"));
}

void ExternalPlayerScreenState::selectCustom(int row, QQuickItem *context)
{
    if (const std::optional<ExternalPlayer> player = m_customPlayers->playerAt(row))
        runDetached(runSelect(*player, context), QStringLiteral("External player page: the selection failed"));
}

void ExternalPlayerScreenState::deleteCustom(int row, QQuickItem *context)
{
    if (const std::optional<ExternalPlayer> player = m_customPlayers->playerAt(row))
        runDetached(runDelete(player->id, context), QStringLiteral("External player page: the removal failed"));
}

void ExternalPlayerScreenState::addCustomPlayer(QQuickItem *context)
{
    runDetached(runAdd(context), QStringLiteral("External player page: adding a player failed"));
}

QCoro::Task<void> ExternalPlayerScreenState::runSelect(ExternalPlayer player, QPointer<QQuickItem> context)
{
    const i18n::Translations &texts = m_parts.texts();
    QCoro::Task<void> write = m_selected.write(std::move(player), {}, m_life.token());
    co_await guardSettingsOperation(context.data(), texts, std::move(write),
                                    QStringLiteral("Selecting the external player"));
}

QCoro::Task<void> ExternalPlayerScreenState::runDelete(QString id, QPointer<QQuickItem> context)
{
    const i18n::Translations &texts = m_parts.texts();
    // Shared with the binding, so it outlives the page if the page goes first.
    std::shared_ptr<SettingsService> settings = m_parts.preferences->settingsOrNull();
    // Without settings there is nothing to remove from, and the call ends without a message. After
    // a removal the row goes when m_custom's callback rebuilds the lists.
    if (!settings)
        co_return;
    QCoro::Task<void> removal = settings->removeCustomExternalPlayer(std::move(id));
    co_await guardSettingsOperation(context.data(), texts, std::move(removal),
                                    QStringLiteral("Removing the custom player"));
}

QCoro::Task<void> ExternalPlayerScreenState::runAdd(QPointer<QQuickItem> context)
{
    const i18n::Translations &texts = m_parts.texts();
    // A function given in the parts takes the place of the dialog. The player it returns is not
    // used here: the new row comes through m_custom, and adding a player does not select it.
    QCoro::Task<std::optional<ExternalPlayer>> adding = m_parts.addCustomPlayer
            ? m_parts.addCustomPlayer(context.data())
            : showAddCustomPlayerDialog(context.data(), *m_parts.preferences, texts);
    co_await guardSettingsOperation(context.data(), texts, std::move(adding),
                                    QStringLiteral("Adding the custom player"));
}

// ---- The add dialog ------------------------------------------------------------------------

AddCustomPlayerDialogState::AddCustomPlayerDialogState(const i18n::Translations &texts, QObject *parent)
    : QObject(parent), m_texts(texts), m_name(QString()), m_value(QString())
{}

QVariantList AddCustomPlayerDialogState::segments() const
{
    const auto *t = m_texts.externalPlayer();
    return {QVariantMap{{QStringLiteral("value"), int(CustomPlayerType::command)},
                        {QStringLiteral("label"), t->playerCommand()},
                        {QStringLiteral("icon"), 0}},
            QVariantMap{{QStringLiteral("value"), int(CustomPlayerType::urlScheme)},
                        {QStringLiteral("label"), t->playerUrlScheme()},
                        {QStringLiteral("icon"), 0}}};
}

QString AddCustomPlayerDialogState::valueLabel() const
{
    const auto *t = m_texts.externalPlayer();
    return m_type == CustomPlayerType::urlScheme ? t->playerUrlScheme() : t->playerCommand();
}

QString AddCustomPlayerDialogState::valueHint() const
{
    return m_type == CustomPlayerType::urlScheme ? QStringLiteral("myplayer://play?url=")
                                                 : QStringLiteral("/usr/bin/player");
}

// Any number other than the URL scheme's counts as a command, so m_type holds a valid type
// whatever the page passes. The label and hint follow the type, so their signal goes out as well.
void AddCustomPlayerDialogState::setType(int type)
{
    const auto chosen =
            type == int(CustomPlayerType::urlScheme) ? CustomPlayerType::urlScheme : CustomPlayerType::command;
    if (chosen == m_type)
        return;
    m_type = chosen;
    Q_EMIT typeChanged();
    Q_EMIT valueTextsChanged();
}

// Both fields are trimmed before the check, so a name of blanks counts as empty and " My player "
// becomes "My player".
std::optional<AddCustomPlayerDialogState::Record> AddCustomPlayerDialogState::record() const
{
    const QString name = m_name.text().trimmed();
    const QString value = m_value.text().trimmed();
    if (name.isEmpty() || value.isEmpty())
        return std::nullopt;
    return Record{.name = name, .type = m_type, .value = value};
}

// With a field missing it returns false and does not close the dialog. The type travels as its
// name, not its number, because recordFrom looks it up by name.
bool AddCustomPlayerDialogState::save(DialogShellState *shell)
{
    const std::optional<Record> made = record();
    if (!made)
        return false;
    if (shell)
        shell->close(QVariantMap{{QStringLiteral("name"), made->name},
                                 {QStringLiteral("type"), customPlayerTypeName(made->type)},
                                 {QStringLiteral("value"), made->value}});
    return true;
}

// Reads back the map that save made. An answer that is no map converts to an empty one and so
// gives no record; an unknown type name falls back to command, so the entry is not lost.
std::optional<AddCustomPlayerDialogState::Record> AddCustomPlayerDialogState::recordFrom(const QVariant &answer)
{
    const QVariantMap map = answer.toMap();
    const QString name = map.value(QStringLiteral("name")).toString();
    const QString value = map.value(QStringLiteral("value")).toString();
    if (name.isEmpty() || value.isEmpty())
        return std::nullopt;
    const auto type = enumFromName<CustomPlayerType>(map.value(QStringLiteral("type")).toString());
    return Record{.name = name, .type = type.value_or(CustomPlayerType::command), .value = value};
}

// Appends the player described in the dialog to the stored list and returns it; without a record
// it returns nothing and writes nothing. The coroutine holds its own shared pointer to the
// settings, which keeps them alive while the dialog is open.
QCoro::Task<std::optional<ExternalPlayer>>
showAddCustomPlayerDialog(QQuickItem *context, const PreferenceServices &preferences, const i18n::Translations &texts)
{
    preferences.settingsInstance(); // the state error before start-up initialised the settings
    std::shared_ptr<SettingsService> settings = preferences.settingsOrNull();
    // Held by a unique_ptr until the dialog's item takes it over, so the state is freed if pushing
    // the dialog throws.
    auto state = std::make_unique<AddCustomPlayerDialogState>(texts);
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state.get())}};
    Route *route = pushScopedDialog(context, kAddCustomPlayerDialogFile, properties, {});
    // The dialog's item owns its state.
    state.release()->setParent(route->item());
    const SharedFuture<QVariant> result = route->result();
    const QVariant answer = co_await result;
    const std::optional<AddCustomPlayerDialogState::Record> record = AddCustomPlayerDialogState::recordFrom(answer);
    if (!record)
        co_return std::nullopt;
    // The id is the clock's milliseconds behind a prefix: at 5000 it is "custom_5000".
    const QString id = QStringLiteral("custom_") + QString::number(appClock().nowMs());
    ExternalPlayer player = ExternalPlayer::custom(id, record->name, record->type, record->value);
    // Read after the dialog has answered, not before: the write replaces the whole list, so an
    // earlier copy would undo changes made while the dialog was open.
    std::vector<ExternalPlayer> players = settings->read(SettingsCatalogue::customExternalPlayers);
    players.push_back(player);
    co_await settings->write(SettingsCatalogue::customExternalPlayers, std::move(players));
    co_return player;
}

// ---- The page, opened from the playback settings -------------------------------------------

void openExternalPlayerScreen(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment)
{
    if (!from || !environment || !environment->app) {
        appLogger(lcSettings()).warning(QStringLiteral("External Player: no application to open the page over"));
        return;
    }
    AppContext &app = *environment->app;
    ExternalPlayerScreenParts parts;
    parts.preferences = &app.preferences();
    // The environment's texts come first. Otherwise the function asks the app on each call, so a
    // changed language is picked up; it holds the app by reference, so the app must outlive the
    // page.
    if (environment->services && environment->services->texts)
        parts.texts = environment->services->texts;
    else
        parts.texts = [&app]() -> const i18n::Translations & { return app.localeSettings().currentTranslations(); };
    ExternalPlayerScreenState *state = nullptr;
    // The constructor throws when a required part is missing; the error is then logged and no page
    // opens.
    try {
        state = new ExternalPlayerScreenState(std::move(parts));
    } catch (...) {
        appLogger(lcSettings())
                .warning(QStringLiteral("External Player: the page could not be made"),
                         errorText(std::current_exception()));
        return;
    }
    pushSettingsPage(from, QStringLiteral("qrc:/Zorvan/screens/settings/playback/"),
                     QStringLiteral("ExternalPlayerScreen.qml"), state, lcSettings(),
                     QStringLiteral("External Player"));
}

} // namespace zorvan
