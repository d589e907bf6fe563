/*
 * Turns a proposed or existing recording rule into editable rows, tracks what the user changes,
 * and sends the result to the server's DVR. The constructor picks an entry and builds its rows;
 * edits go through setPref, which keeps only differences from the rule's own values, and saveNow
 * sends those differences. The target library is worked out on demand from the user's pick, the
 * remembered setting and the rule's default, using the list that loadLibraries fills. m_open marks
 * the end: close and dismissed clear it before emitting finished, and code resuming after a wait
 * tests it before changing the sheet.
 */
#include "app/live_tv/screens/record_options_sheet.h"

#include "app/exceptions/media_server_exceptions.h"
#include "app/i18n/translations.h"
#include "app/live_tv/screens/live_tv_log.h"
#include "app/live_tv/screens/recording_actions.h"
#include "app/media/media_server_client.h"
#include "app/services/settings/settings_keys.h"
#include "app/services/settings/settings_service.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_utils.h"
#include "app/utils/logging/app_logger.h"

#include <QRegularExpression>

namespace zorvan {

bool sameSettingValue(const Json &a, const Json &b)
{
    // Null is settled before the text forms are compared, so a cleared integer field stays
    // different from an empty string.
    if (a.is_null() || b.is_null())
        return a.is_null() && b.is_null();
    return json_utils::textForm(a) == json_utils::textForm(b);
}

// Null, arrays and objects fall through to false. Apart from case the text test is exact, so the
// text "2" reads as off while the number 2 reads as on.
bool coerceSettingBool(const Json &value)
{
    if (value.is_boolean())
        return value.get<bool>();
    if (value.is_number())
        return value.get<double>() != 0;
    if (value.is_string()) {
        const QString text = QString::fromStdString(value.get<std::string>()).toLower();
        return text == u"true" || text == u"1";
    }
    return false;
}

QString filterIntegerText(const QString &text)
{
    // The pattern also matches nothing at all, so unwanted characters are stepped over by empty
    // matches that add no text: "1a2" gives "12". A minus sign is kept wherever it stands, so
    // "1-2" comes through whole and parseIntegerText then makes it null.
    static const QRegularExpression allowed(QStringLiteral("-?\\d*"));
    QString kept;
    QRegularExpressionMatchIterator it = allowed.globalMatch(text);
    while (it.hasNext())
        kept += it.next().captured();
    return kept;
}

Json parseIntegerText(const QString &text)
{
    static const QRegularExpression whole(QStringLiteral("^-?\\d+$"));
    if (!whole.match(text).hasMatch())
        return Json();
    // The pattern sets no limit on length, so ok catches numbers outside the qint64 range, such as
    // 9223372036854775808, and they become null too.
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? Json(value) : Json();
}

// ---- rows

int RecordOptionsSettingsModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant RecordOptionsSettingsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case idRole:
        return row.setting.id;
    case labelRole:
        return row.setting.label.value_or(row.setting.id);
    case summaryRole:
        return row.setting.summary.value_or(QString());
    case kindRole:
        return int(row.kind);
    case valueTextRole:
        return valueText(row);
    case checkedRole:
        return coerceSettingBool(row.current);
    default:
        return {};
    }
}

QHash<int, QByteArray> RecordOptionsSettingsModel::roleNames() const
{
    return {{idRole, "settingId"}, {labelRole, "label"},         {summaryRole, "summary"},
            {kindRole, "kind"},    {valueTextRole, "valueText"}, {checkedRole, "checked"}};
}

void RecordOptionsSettingsModel::reset(QList<Row> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void RecordOptionsSettingsModel::setCurrent(int row, Json current)
{
    if (row < 0 || row >= m_rows.size())
        return;
    m_rows[row].current = std::move(current);
    // Only the roles derived from current are announced; the others come from the setting and
    // kind, which stay fixed until reset.
    Q_EMIT dataChanged(index(row), index(row), {valueTextRole, checkedRole});
}

// The pointer leads into m_rows and is good only until reset replaces the list, so code that waits
// has to look the row up again, as pickEnum does.
const RecordOptionsSettingsModel::Row *RecordOptionsSettingsModel::row(int index) const
{
    return index >= 0 && index < m_rows.size() ? &m_rows.at(index) : nullptr;
}

RecordOptionsSettingsModel::Kind RecordOptionsSettingsModel::kindOf(const SubscriptionSetting &setting)
{
    const QString type = setting.type.value_or(QString());
    if (type == u"bool")
        return RecordOptionsSettingsModel::Kind::boolRow;
    // An "int" setting is a choice when it has options and a free number when it has none. Options
    // on a setting of another type are not considered, and a missing type gives a text row.
    if (type == u"int")
        return setting.options().isEmpty() ? RecordOptionsSettingsModel::Kind::intRow
                                           : RecordOptionsSettingsModel::Kind::enumRow;
    return RecordOptionsSettingsModel::Kind::textRow;
}

QString RecordOptionsSettingsModel::valueText(const Row &row)
{
    const QString text = row.current.is_null() ? QString() : json_utils::textForm(row.current);
    if (row.kind == RecordOptionsSettingsModel::Kind::enumRow) {
        // Options are matched by text, so the number 2 finds the option whose value is "2".
        for (const SubscriptionSettingOption &option : row.setting.options()) {
            if (option.value == text)
                return option.label;
        }
    }
    return text;
}

// ---- the sheet

RecordOptionsSheetState::RecordOptionsSheetState(RecordingActionsHost &host, RecordOptionsContent content,
                                                 QObject *parent)
    : QObject(parent),
      m_host(host),
      m_content(std::move(content)),
      m_settings(std::make_unique<RecordOptionsSettingsModel>())
{
    // entry() reads the list at m_entryIndex without a check of its own, so an empty list has to
    // be refused before rebuildRows uses it.
    if (m_content.entries.isEmpty())
        throw ArgumentError(QStringLiteral("The record options need at least one rule"));
    // The first entry marked selected wins; with none marked, m_entryIndex keeps its initial 0.
    for (int i = 0; i < m_content.entries.size(); ++i) {
        if (m_content.entries.at(i).selected.value_or(false)) {
            m_entryIndex = i;
            break;
        }
    }
    rebuildRows();
}

RecordOptionsSheetState::~RecordOptionsSheetState() = default;

QString RecordOptionsSheetState::title() const
{
    const auto *texts = m_host.texts().liveTv();
    return isEdit() ? texts->editRule() : texts->recordOptions();
}

QStringList RecordOptionsSheetState::entryTitles() const
{
    QStringList titles;
    for (const MediaSubscription &entry : m_content.entries)
        titles.append(entry.title.value_or(QString()));
    return titles;
}

QString RecordOptionsSheetState::primaryText() const
{
    return isEdit() ? m_host.texts().common()->save() : m_host.texts().liveTv()->record();
}

QString RecordOptionsSheetState::cancelText() const
{
    return m_host.texts().common()->cancel();
}

QString RecordOptionsSheetState::saveToText() const
{
    return m_host.texts().liveTv()->saveTo();
}

// Row numbers count the shown settings only. If the first of three settings is hidden, row 0 is
// the second one, so the edit methods find a setting through m_settings and not by its position in
// the entry.
void RecordOptionsSheetState::rebuildRows()
{
    QList<RecordOptionsSettingsModel::Row> rows;
    for (const SubscriptionSetting &setting : entry().settings) {
        if (setting.hidden || setting.advanced)
            continue;
        rows.append({.setting = setting,
                     .kind = RecordOptionsSettingsModel::kindOf(setting),
                     .current = currentValueFor(setting)});
    }
    m_settings->reset(std::move(rows));
}

// A stored change wins even when it is null: clearing an integer field whose rule says 5 stores
// null, and the row then shows empty text instead of going back to 5.
Json RecordOptionsSheetState::currentValueFor(const SubscriptionSetting &setting) const
{
    for (const auto &[id, value] : m_changedPrefs) {
        if (id == setting.id)
            return value;
    }
    return setting.effectiveValue();
}

void RecordOptionsSheetState::chooseEntry(int index)
{
    // Switching is refused during a save because persistTargetPick reads the entry and the picked
    // library after the server has answered.
    if (!m_open || m_saving || index == m_entryIndex || index < 0 || index >= m_content.entries.size())
        return;
    m_entryIndex = index;
    // The changes and the pick belong to the previous entry. They are cleared before rebuildRows,
    // which would otherwise apply an old change to a setting with the same id.
    m_changedPrefs.clear();
    m_pickedSectionId.reset();
    rebuildRows();
    Q_EMIT entryChanged();
    // The target follows the entry as well: its type decides which libraries are eligible, and its
    // own section is the fallback.
    Q_EMIT targetChanged();
}

void RecordOptionsSheetState::setPref(int row, Json value)
{
    const RecordOptionsSettingsModel::Row *shown = m_settings->row(row);
    if (!shown || !m_open)
        return;
    const QString id = shown->setting.id;
    // The comparison is with the rule's own value, not the shown one, so going back to it removes
    // the change. With a rule value of 5, entering 6 stores a change and entering 5 again erases
    // it.
    const bool same = sameSettingValue(value, shown->setting.effectiveValue());
    auto it = std::find_if(m_changedPrefs.begin(), m_changedPrefs.end(), [&](const auto &p) { return p.first == id; });
    if (same) {
        if (it != m_changedPrefs.end())
            m_changedPrefs.erase(it);
    } else if (it != m_changedPrefs.end()) {
        it->second = value;
    } else {
        m_changedPrefs.append({id, value});
    }
    m_settings->setCurrent(row, currentValueFor(shown->setting));
}

void RecordOptionsSheetState::toggleBool(int row)
{
    // The shown state is what gets flipped, and the result is stored as a JSON boolean whatever
    // form the value had: the text "1" becomes false.
    if (const RecordOptionsSettingsModel::Row *shown = m_settings->row(row))
        setPref(row, Json(!coerceSettingBool(shown->current)));
}

QString RecordOptionsSheetState::editText(int row, const QString &text)
{
    const RecordOptionsSettingsModel::Row *shown = m_settings->row(row);
    if (!shown)
        return text;
    // The field gets the filtered text back even when it is no number yet: a lone "-" stays
    // visible while the stored value is null, so a negative number can be typed.
    if (shown->kind == RecordOptionsSettingsModel::Kind::intRow) {
        const QString kept = filterIntegerText(text);
        setPref(row, parseIntegerText(kept));
        return kept;
    }
    // An emptied text field stores an empty string, not null.
    setPref(row, Json(text.toStdString()));
    return text;
}

void RecordOptionsSheetState::openEnumPicker(int row)
{
    runDetached(pickEnum(row), QStringLiteral("The option picker failed"));
}

QCoro::Task<void> RecordOptionsSheetState::pickEnum(int row)
{
    const RecordOptionsSettingsModel::Row *shown = m_settings->row(row);
    if (!shown || shown->kind != RecordOptionsSettingsModel::Kind::enumRow)
        co_return;
    OptionPickerRequest request;
    request.title = shown->setting.label.value_or(shown->setting.id);
    for (const SubscriptionSettingOption &option : shown->setting.options())
        request.options.append({.label = option.label, .value = option.value});
    const QString id = shown->setting.id;
    const QVariant chosen = co_await m_life.guard(m_host.showOptionPicker(std::move(request)));
    // chooseEntry may have replaced the rows while the picker was open, so the row must still hold
    // the same setting id before the choice is applied to it. A null choice changes nothing.
    const RecordOptionsSettingsModel::Row *now = m_settings->row(row);
    if (chosen.isNull() || !m_open || !now || now->setting.id != id)
        co_return;
    setPref(row, Json(chosen.toString().toStdString()));
}

// Editing leaves m_libraries empty, because an existing rule's target is not changed here. A
// failed fetch is only logged; the sheet stays usable with the entry's own target section.
QCoro::Task<void> RecordOptionsSheetState::loadLibraries()
{
    if (isEdit() || !m_content.client)
        co_return;
    try {
        QList<MediaLibrary> libraries = co_await m_life.guard(m_content.client->fetchLibraries());
        if (!m_open)
            co_return;
        m_libraries = std::move(libraries);
        Q_EMIT targetChanged();
    } catch (...) {
        appLogger(lcLiveTv())
                .warning(QStringLiteral("Failed to fetch libraries for recording target picker"),
                         errorText(std::current_exception()));
    }
}

// Type 1 takes movie libraries and types 2 to 4 take show libraries; a missing or other type has
// no eligible library, and so no picker.
QList<MediaLibrary> RecordOptionsSheetState::eligibleLibraries() const
{
    std::optional<MediaKind> kind;
    const qint64 type = entry().type.value_or(0);
    if (type == 1)
        kind = MediaKind::movie;
    else if (type >= 2 && type <= 4)
        kind = MediaKind::show;
    QList<MediaLibrary> eligible;
    if (!kind)
        return eligible;
    for (const MediaLibrary &library : m_libraries) {
        // Section ids are handled as qint64 in the pick, the setting and the request, so a library
        // whose id is not an integer cannot be a target.
        bool numeric = false;
        library.id.toLongLong(&numeric);
        if (library.kind == *kind && !library.isShared && numeric)
            eligible.append(library);
    }
    return eligible;
}

std::optional<qint64> RecordOptionsSheetState::savedSectionId() const
{
    if (!entry().type || !m_content.client)
        return std::nullopt;
    SettingsService *settings = m_host.settings();
    const qint64 saved = settings
            ? SettingsService::dvrTargetSectionPref(m_content.client->serverId().value(), int(*entry().type))
                      .readFrom(*settings)
            : 0;
    // Zero stands for nothing remembered, which is also the result without a settings service.
    if (saved <= 0)
        return std::nullopt;
    // A remembered section counts only while it is still eligible. Until loadLibraries has filled
    // the list none is, so the answer can change once it arrives.
    for (const MediaLibrary &library : eligibleLibraries()) {
        if (library.id == QString::number(saved))
            return saved;
    }
    return std::nullopt;
}

// With 7 picked, 5 remembered and 3 in the entry the result is 7; without the pick it is 5, and if
// library 5 is no longer eligible it is 3.
std::optional<qint64> RecordOptionsSheetState::effectiveSectionId() const
{
    if (m_pickedSectionId)
        return m_pickedSectionId;
    if (const std::optional<qint64> saved = savedSectionId())
        return saved;
    return entry().targetLibrarySectionID;
}

QString RecordOptionsSheetState::targetLabel() const
{
    if (const std::optional<qint64> section = effectiveSectionId()) {
        for (const MediaLibrary &library : eligibleLibraries()) {
            if (library.id == QString::number(*section))
                return library.name;
        }
    }
    // Reached when no section is known or its library is not in the eligible list, as when editing
    // or before the libraries have loaded.
    return entry().librarySectionTitle.value_or(QString());
}

bool RecordOptionsSheetState::showsTarget() const
{
    return !targetLabel().isEmpty() || eligibleLibraries().size() >= 2;
}

void RecordOptionsSheetState::openTargetPicker()
{
    if (targetPickable())
        runDetached(pickTarget(), QStringLiteral("The library picker failed"));
}

QCoro::Task<void> RecordOptionsSheetState::pickTarget()
{
    OptionPickerRequest request;
    request.title = saveToText();
    // The conversion cannot fail here, since eligibleLibraries keeps only integer ids.
    for (const MediaLibrary &library : eligibleLibraries())
        request.options.append({.label = library.name, .value = library.id.toLongLong()});
    const QVariant chosen = co_await m_life.guard(m_host.showOptionPicker(std::move(request)));
    if (!chosen.isNull() && m_open)
        pickSection(chosen.toLongLong());
}

// The pick is held in memory only; the setting is written once a rule has been created with it.
void RecordOptionsSheetState::pickSection(qint64 sectionId)
{
    m_pickedSectionId = sectionId;
    Q_EMIT targetChanged();
}

void RecordOptionsSheetState::persistTargetPick()
{
    SettingsService *settings = m_host.settings();
    // Only an explicit pick is remembered, so recording with the entry's default section leaves
    // the setting as it was.
    if (!m_pickedSectionId || !entry().type || !settings || !m_content.client)
        return;
    const IntPref pref =
            SettingsService::dvrTargetSectionPref(m_content.client->serverId().value(), int(*entry().type));
    runDetached(settings->write(pref, *m_pickedSectionId), QStringLiteral("Remembering the recording library failed"));
}

void RecordOptionsSheetState::save()
{
    if (!m_saving && m_open)
        runDetached(saveNow(), QStringLiteral("Saving the recording rule failed"));
}

QCoro::Task<void> RecordOptionsSheetState::saveNow()
{
    LiveTvDvrSupport *dvr = m_content.client ? liveTvDvr(*m_content.client) : nullptr;
    if (!dvr) {
        close(RecordOutcome::failed);
        co_return;
    }
    std::optional<qint64> section;
    if (!isEdit()) {
        // A new rule needs a section to record into, so the sheet ends before anything is sent
        // when there is none. An edit sends no section.
        section = effectiveSectionId();
        if (!section) {
            close(RecordOutcome::targetMissing);
            co_return;
        }
    }
    // Set before the first wait, so a second save() is ignored. It is not cleared again, because
    // every path from here ends the sheet.
    m_saving = true;
    Q_EMIT savingChanged();
    // The client stays with this frame while the server answers.
    const std::shared_ptr<MediaServerClient> client = m_content.client;
    try {
        if (isEdit()) {
            if (!m_content.ruleKey || m_content.ruleKey->isEmpty()) {
                close(RecordOutcome::failed);
                co_return;
            }
            // The request gets its own copy, as setPref may still alter m_changedPrefs while the
            // server answers.
            QList<std::pair<QString, Json>> prefs = m_changedPrefs;
            co_await m_life.guard(dvr->updateRecordingRule(*m_content.ruleKey, std::move(prefs)));
            if (m_open)
                close(RecordOutcome::updated);
            co_return;
        }
        MediaSubscriptionCreateRequest request =
                MediaSubscriptionCreateRequest::fromTemplate(entry(), m_changedPrefs, section);
        co_await m_life.guard(dvr->createRecordingRule(std::move(request)));
        // Runs before the m_open test, so the library is remembered even if the sheet was
        // dismissed while the rule was being created.
        persistTargetPick();
        if (m_open)
            close(RecordOutcome::scheduled);
    } catch (...) {
        const std::exception_ptr error = std::current_exception();
        appLogger(lcLiveTv()).error(QStringLiteral("Failed to save recording rule"), errorText(error));
        if (!m_open)
            co_return;
        // An error that carries no HTTP status leaves this empty, matches neither code and ends as
        // failed.
        const std::optional<int> status = httpStatusOf(error);
        if (status == 403)
            close(RecordOutcome::adminRequired);
        else if (status == 409)
            close(RecordOutcome::alreadyScheduled);
        else
            close(RecordOutcome::failed);
    }
}

void RecordOptionsSheetState::close(std::optional<RecordOutcome> outcome)
{
    if (!m_open)
        return;
    // Cleared before the signal, so a dismissed() call that follows from closing the page does
    // nothing and finished is not emitted twice.
    m_open = false;
    Q_EMIT finished(QVariant::fromValue(int(outcome.value_or(RecordOutcome::cancelled))));
}

void RecordOptionsSheetState::dismissed()
{
    if (!m_open)
        return;
    m_open = false;
    // The null value tells a dismissal apart from cancel(), which sends the cancelled outcome as
    // an integer.
    Q_EMIT finished(QVariant());
}

} // namespace zorvan
