#pragma once

#include "app/models/external_player.h"
#include "app/screens/settings/settings_screens_environment.h"
#include "app/screens/settings/widgets/setting_rows.h"
#include "app/utils/async/life_guard.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QAbstractListModel>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace zorvan {

class KnownPlayers;

// The list to show under "Select Player": `players` as they are when one has
// `selectedId`; else with the catalogue entry of `selectedId` appended when
// there is one offered on this platform (a selected player detection did not
// find still shows, last); else `players`.
std::vector<ExternalPlayer> withSelected(std::vector<ExternalPlayer> players, const QString &selectedId);

// One list of players as their rows draw them. Replaced as a whole when the
// players or the selection change.
class ExternalPlayerListModel : public QAbstractListModel
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the external player page")

public:
    enum Role {
        PlayerIdRole = Qt::UserRole + 1,
        TitleRole,
        // "qrc:/Zorvan/<asset>", empty without an icon asset.
        IconSourceRole,
        IconIsVectorRole,
        // The glyph without an icon or when the bitmap fails: open-in-new for
        // System Default, else the generic player glyph.
        FallbackIconRole,
        CheckedRole,
        DeletableRole,
    };

    explicit ExternalPlayerListModel(bool deletable, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void setPlayers(std::vector<ExternalPlayer> players, const QString &selectedId, const QString &systemDefaultTitle);
    const std::vector<ExternalPlayer> &players() const { return m_players; }
    // The player of `row`; none outside the list.
    std::optional<ExternalPlayer> playerAt(int row) const;

private:
    bool m_deletable;
    std::vector<ExternalPlayer> m_players;
    QString m_selectedId;
    QString m_systemDefaultTitle;
};

// What the external player page reads besides its preferences.
struct ExternalPlayerScreenParts
{
    const PreferenceServices *preferences = nullptr;
    std::function<const i18n::Translations &()> texts;
    // The application's detection of the installed players; null: the page
    // detects them itself over the system.
    KnownPlayers *knownPlayers = nullptr;
    // The add dialog (showAddCustomPlayerDialog when unset).
    std::function<QCoro::Task<std::optional<ExternalPlayer>>(QQuickItem *)> addCustomPlayer;
};

// The External Player page (ExternalPlayerScreen.qml): the switch of
// "use_external_player"; while it is on, the detected players under "Select
// Player" (once detection has finished) and the stored custom players under
// "Custom Players", each list rebuilt whenever "use_external_player",
// "selected_external_player" or "custom_external_players" changes. Choosing a
// row stores its player as the selected one; a custom row's delete button
// removes it (the System Default player is selected when it was). A failed
// write shows "Could not save changes. Try again.". Made with its page and
// owned by it. UI thread only.
class ExternalPlayerScreenState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by openExternalPlayerScreen")
    Q_PROPERTY(zorvan::SettingSwitchTileState *useExternalPlayer READ useExternalPlayer CONSTANT)
    Q_PROPERTY(bool enabled READ isEnabled NOTIFY sectionChanged)
    Q_PROPERTY(bool detectionFinished READ detectionFinished NOTIFY sectionChanged)
    Q_PROPERTY(zorvan::ExternalPlayerListModel *detectedPlayers READ detectedPlayers CONSTANT)
    Q_PROPERTY(zorvan::ExternalPlayerListModel *customPlayers READ customPlayers CONSTANT)

public:
    // Throws ArgumentError without preferences or texts, and the settings
    // service's StateError while start-up has not initialised it.
    explicit ExternalPlayerScreenState(ExternalPlayerScreenParts parts, QObject *parent = nullptr);
    ~ExternalPlayerScreenState() override;

    SettingSwitchTileState *useExternalPlayer() const { return m_useExternalPlayer; }
    bool isEnabled() const { return m_enabled.value(); }
    bool detectionFinished() const { return m_detected.has_value(); }
    ExternalPlayerListModel *detectedPlayers() const { return m_detectedPlayers; }
    ExternalPlayerListModel *customPlayers() const { return m_customPlayers; }

    // A row of "Select Player" or "Custom Players" activated in `context`.
    Q_INVOKABLE void selectDetected(int row, QQuickItem *context);
    Q_INVOKABLE void selectCustom(int row, QQuickItem *context);
    // The delete button of a custom row.
    Q_INVOKABLE void deleteCustom(int row, QQuickItem *context);
    // "Add Custom Player": the add dialog, then the new player stored.
    Q_INVOKABLE void addCustomPlayer(QQuickItem *context);

    // The same, for a caller that waits for them.
    QCoro::Task<void> runSelect(ExternalPlayer player, QPointer<QQuickItem> context);
    QCoro::Task<void> runDelete(QString id, QPointer<QQuickItem> context);
    QCoro::Task<void> runAdd(QPointer<QQuickItem> context);

Q_SIGNALS:
    void sectionChanged();

private:
    void rebuild();
    QCoro::Task<void> awaitDetection();

    ExternalPlayerScreenParts m_parts;
    SettingBinding<bool> m_enabled;
    SettingBinding<ExternalPlayer> m_selected;
    SettingBinding<std::vector<ExternalPlayer>> m_custom;
    std::unique_ptr<KnownPlayers> m_ownDetection;
    std::optional<std::vector<ExternalPlayer>> m_detected;
    SettingSwitchTileState *m_useExternalPlayer = nullptr;
    ExternalPlayerListModel *m_detectedPlayers = nullptr;
    ExternalPlayerListModel *m_customPlayers = nullptr;
    LifeGuard m_life;
};

// The add dialog (AddCustomPlayerDialog.qml): the name, the kind (Command or
// URL Scheme, Command first) and the value, whose label and hint follow the
// kind. Save trims both texts and closes the dialog with the new player's
// record only when neither is empty. UI thread only.
class AddCustomPlayerDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showAddCustomPlayerDialog")
    Q_PROPERTY(zorvan::TextEditingController *name READ name CONSTANT)
    Q_PROPERTY(zorvan::TextEditingController *value READ value CONSTANT)
    Q_PROPERTY(QVariantList segments READ segments CONSTANT)
    // The chosen kind: the `value` of one of the segments.
    Q_PROPERTY(int type READ type NOTIFY typeChanged)
    // Follow the type.
    Q_PROPERTY(QString valueLabel READ valueLabel NOTIFY valueTextsChanged)
    Q_PROPERTY(QString valueHint READ valueHint NOTIFY valueTextsChanged)

public:
    struct Record
    {
        QString name;
        CustomPlayerType type = CustomPlayerType::command;
        QString value;
    };

    explicit AddCustomPlayerDialogState(const i18n::Translations &texts, QObject *parent = nullptr);

    TextEditingController *name() { return &m_name; }
    TextEditingController *value() { return &m_value; }
    QVariantList segments() const;
    int type() const { return int(m_type); }
    QString valueLabel() const;
    QString valueHint() const;

    Q_INVOKABLE void setType(int type);
    // Save in `shell`: the record when both texts have something besides
    // blanks (the dialog then closes with it), else none.
    Q_INVOKABLE bool save(zorvan::DialogShellState *shell);
    std::optional<Record> record() const;

    // The record a closed dialog answered; none for a dismissal.
    static std::optional<Record> recordFrom(const QVariant &answer);

Q_SIGNALS:
    void typeChanged();
    void valueTextsChanged();

private:
    const i18n::Translations &m_texts;
    TextEditingController m_name;
    TextEditingController m_value;
    CustomPlayerType m_type = CustomPlayerType::command;
};

// Shows the add dialog on the navigator nearest `context`; on Save, the new
// player ("custom_" + now in milliseconds) appended to
// "custom_external_players" and returned. None when dismissed. Throws the
// settings service's StateError while it is not initialised.
QCoro::Task<std::optional<ExternalPlayer>>
showAddCustomPlayerDialog(QQuickItem *context, const PreferenceServices &preferences, const i18n::Translations &texts);

// The External Player page on the navigator nearest `from` (the playback
// settings' "External Player" row).
void openExternalPlayerScreen(QQuickItem *from, const SettingsScreensEnvironmentPtr &environment);

} // namespace zorvan
