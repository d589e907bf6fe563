#pragma once

#include "app/live_tv/core/dvr_models.h"
#include "app/media/items/media_hub.h"
#include "app/utils/async/life_guard.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;
class RecordingActionsHost;

// What the sheet works on: the server, the line under the title, the
// candidate rules (a programme's template entries, or the one rule edited)
// and, when editing, the key the update goes to.
struct RecordOptionsContent
{
    std::shared_ptr<MediaServerClient> client;
    QString subtitle;
    QList<MediaSubscription> entries;
    bool isEdit = false;
    std::optional<QString> ruleKey;
};

// Two values are the same preference value when both are null, or when their
// text forms are equal (the text "1" equals the number 1; true equals "true").
bool sameSettingValue(const Json &a, const Json &b);
// A flag's shown state: a boolean itself, a number not zero, a text "true" or "1" in any case.
bool coerceSettingBool(const Json &value);
// The integer field's text with only the parts matching "-?\d*" kept.
QString filterIntegerText(const QString &text);
// The field's text as an integer; null when it does not read as one.
Json parseIntegerText(const QString &text);

// The preference rows of the rule being configured: its settings that are
// neither hidden nor advanced, in order, with their current values.
class RecordOptionsSettingsModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by RecordOptionsSheetState")

public:
    enum Role { idRole = Qt::UserRole + 1, labelRole, summaryRole, kindRole, valueTextRole, checkedRole };
    // Which row a setting gets.
    enum class Kind { boolRow, enumRow, intRow, textRow };
    Q_ENUM(Kind)

    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    struct Row
    {
        SubscriptionSetting setting;
        Kind kind = Kind::textRow;
        Json current;
    };
    // A new rule: every row again.
    void reset(QList<Row> rows);
    // One row's value changed.
    void setCurrent(int row, Json current);
    const Row *row(int index) const;

    static Kind kindOf(const SubscriptionSetting &setting);
    // The enum row's value text: the label of the option of the current value, else its text.
    static QString valueText(const Row &row);

private:
    QList<Row> m_rows;
};

// The record options sheet: one of the proposed rules, its preferences as
// the user changed them and the library the recordings go to. Made by the
// recording actions; RecordOptionsSheet.qml draws it. Every way the sheet
// ends emits `finished` once; after that nothing changes.
class RecordOptionsSheetState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the recording actions")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool isEdit READ isEdit CONSTANT)
    Q_PROPERTY(QStringList entryTitles READ entryTitles CONSTANT)
    Q_PROPERTY(int entryIndex READ entryIndex NOTIFY entryChanged)
    Q_PROPERTY(bool showsEntryChooser READ showsEntryChooser CONSTANT)
    Q_PROPERTY(QString targetLabel READ targetLabel NOTIFY targetChanged)
    Q_PROPERTY(bool showsTarget READ showsTarget NOTIFY targetChanged)
    Q_PROPERTY(bool targetPickable READ targetPickable NOTIFY targetChanged)
    Q_PROPERTY(zorvan::RecordOptionsSettingsModel *settings READ settings CONSTANT)
    Q_PROPERTY(QString airingsType READ airingsType NOTIFY entryChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    Q_PROPERTY(QString primaryText READ primaryText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)
    Q_PROPERTY(QString saveToText READ saveToText CONSTANT)

public:
    RecordOptionsSheetState(RecordingActionsHost &host, RecordOptionsContent content, QObject *parent = nullptr);
    ~RecordOptionsSheetState() override;

    QString title() const;
    QString subtitle() const { return m_content.subtitle; }
    bool isEdit() const { return m_content.isEdit; }
    QStringList entryTitles() const;
    int entryIndex() const { return m_entryIndex; }
    bool showsEntryChooser() const { return m_content.entries.size() >= 2; }
    const MediaSubscription &entry() const { return m_content.entries.at(m_entryIndex); }
    QString airingsType() const { return entry().airingsType.value_or(QString()); }
    RecordOptionsSettingsModel *settings() const { return m_settings.get(); }
    bool saving() const { return m_saving; }
    QString primaryText() const;
    QString cancelText() const;
    QString saveToText() const;
    bool isOpen() const { return m_open; }

    // The preferences the user set that differ from the rule's own.
    const QList<std::pair<QString, Json>> &changedPrefs() const { return m_changedPrefs; }
    std::optional<qint64> pickedSectionId() const { return m_pickedSectionId; }
    const QList<MediaLibrary> &libraries() const { return m_libraries; }
    // The libraries the rule may record into: of its kind, not shared, with an integer id.
    QList<MediaLibrary> eligibleLibraries() const;
    std::optional<qint64> savedSectionId() const;
    std::optional<qint64> effectiveSectionId() const;
    QString targetLabel() const;
    bool showsTarget() const;
    bool targetPickable() const { return eligibleLibraries().size() >= 2; }

    // Loads the libraries (when recording); called once the sheet is shown.
    QCoro::Task<void> loadLibraries();
    Q_INVOKABLE void chooseEntry(int index);
    // The value the user set on a row, compared with the rule's own.
    void setPref(int row, Json value);
    Q_INVOKABLE void toggleBool(int row);
    Q_INVOKABLE void openEnumPicker(int row);
    // The text field's edit: the kept text (integers filtered) for the field.
    Q_INVOKABLE QString editText(int row, const QString &text);
    Q_INVOKABLE void openTargetPicker();
    void pickSection(qint64 sectionId);
    Q_INVOKABLE void save();
    QCoro::Task<void> saveNow();
    Q_INVOKABLE void cancel() { close(RecordOutcome::cancelled); }
    // The sheet went away without an outcome of its own (Back, a swipe).
    void dismissed();

Q_SIGNALS:
    void entryChanged();
    void targetChanged();
    void savingChanged();
    // Once: the outcome, or null when the sheet was dismissed.
    void finished(QVariant outcome);

private:
    void close(std::optional<RecordOutcome> outcome);
    void rebuildRows();
    Json currentValueFor(const SubscriptionSetting &setting) const;
    QCoro::Task<void> pickEnum(int row);
    QCoro::Task<void> pickTarget();
    void persistTargetPick();

    RecordingActionsHost &m_host;
    RecordOptionsContent m_content;
    int m_entryIndex = 0;
    QList<std::pair<QString, Json>> m_changedPrefs;
    QList<MediaLibrary> m_libraries;
    std::optional<qint64> m_pickedSectionId;
    bool m_saving = false;
    bool m_open = true;
    std::unique_ptr<RecordOptionsSettingsModel> m_settings;
    LifeGuard m_life;
};

} // namespace zorvan
