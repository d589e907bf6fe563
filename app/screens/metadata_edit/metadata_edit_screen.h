#pragma once

#include "app/media/items/media_item.h"
#include "app/mixins/screen_state.h"
#include "app/services/metadata_edit/metadata_edit_adapter.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/dialogs/date_picker_dialog.h"
#include "app/widgets/dialogs/text_input_dialog.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QDate>
#include <QObject>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;
class Route;

namespace i18n {
class Translations;
}

// A choice field's dialog: the options in order, the preselected value.
struct MetadataChoiceRequest
{
    QString title;
    QList<MetadataEditOption> options;
    QString current;
};

// What the metadata editor reads and asks of the application: the client of
// the item's server, today, the editors' dialogs, messages and leaving the
// page. The application's is made over the context; tests give a scripted one.
class MetadataEditScreenEnvironment : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;

    virtual const i18n::Translations &texts() const = 0;
    // The client of the server, else another online visible server's; throws
    // NoClientAvailableException when there is none.
    virtual std::shared_ptr<MediaServerClient> getMediaClientWithFallback(const std::optional<QString> &serverId) = 0;
    virtual QDate today() const = 0;
    virtual QCoro::Task<std::optional<QString>> editText(TextInputDialogRequest request) = 0;
    virtual QCoro::Task<std::optional<QDate>> pickDate(DatePickerRequest request) = 0;
    virtual QCoro::Task<std::optional<QStringList>> editTags(QString title, QStringList tags) = 0;
    // The picked option's value, none when cancelled or dismissed.
    virtual QCoro::Task<std::optional<QString>> pickChoice(MetadataChoiceRequest request) = 0;
    // True when the artwork picker changed the artwork.
    virtual QCoro::Task<bool> pickArtwork(std::shared_ptr<MetadataEditAdapter> adapter,
                                          std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field) = 0;
    virtual void showSuccessSnackBar(const QString &text) = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
    virtual void popPage(const QVariant &result) = 0;
};

// The full-page metadata editor's state (MetadataEditScreen.qml): finds the
// backend's adapter, loads a draft, shows its schema as sections of field
// rows, opens each field's editor, saves draft fields with one Save action and
// lets immediate fields and artwork write themselves. While a write runs
// (`saving`) every row and the Save action are disabled, editors drop their
// results and the page refuses to be left. The newest load wins; results for
// an item the page no longer shows are dropped.
class MetadataEditScreenState : public QObject, public ScreenState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by pushMetadataEditScreen")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString saveTooltip READ saveTooltip CONSTANT)
    Q_PROPERTY(QString unavailableText READ unavailableText CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool saving READ saving NOTIFY savingChanged)
    // Adapter and draft are there: the form shows.
    Q_PROPERTY(bool ready READ ready NOTIFY readyChanged)
    Q_PROPERTY(bool canSave READ canSave NOTIFY canSaveChanged)
    // The server whose client loads the artwork previews.
    Q_PROPERTY(QString imageServerId READ imageServerId NOTIFY imageServerIdChanged)
    // One map per non-empty section: title and rows (key, label, type,
    // subtitle, notSet; artwork rows: imagePath, previewWidth, previewHeight,
    // contain, imageType).
    Q_PROPERTY(zorvan::KeyedListModel *sections READ sectionsModel CONSTANT)

public:
    MetadataEditScreenState(MetadataEditScreenEnvironment &environment, MediaItem item, QObject *parent = nullptr);
    ~MetadataEditScreenState() override;

    // The same id, backend and server id.
    static bool sameMedia(const MediaItem &a, const MediaItem &b);
    // The label of the first option holding the value, else the value itself
    // when it is a non-empty text, else none.
    static std::optional<QString> choiceDisplayValue(const MetadataEditField &field, const MetadataEditValue &value);
    // What a row shows under its label; none for "Not set" (and for artwork rows).
    static std::optional<QString> rowSubtitle(const MetadataEditField &field, const MetadataEditValue &value);

    QString title() const;
    QString saveTooltip() const;
    QString unavailableText() const;
    bool loading() const { return m_loading; }
    bool saving() const { return m_saving; }
    bool ready() const { return m_adapter && m_draft; }
    bool canSave() const;
    QString imageServerId() const;
    QVariantList sections() const;
    KeyedListModel *sectionsModel() const { return m_sectionsModel; }
    const MediaItem &item() const { return m_item; }
    const std::shared_ptr<MetadataEditAdapter> &adapter() const { return m_adapter; }
    const std::shared_ptr<MetadataEditDraft> &draft() const { return m_draft; }

    // The page shows another item: a different media restarts loading.
    void setItem(MediaItem item);
    // Leaving the page is refused while a write runs.
    void attachRoute(Route &route);

    // Opens the editor of the field with that key.
    Q_INVOKABLE void openField(const QString &key);
    // The Save action.
    Q_INVOKABLE void save();

    QCoro::Task<void> loadMetadata();
    QCoro::Task<void> editField(MetadataEditField field);
    QCoro::Task<void> runSave();

Q_SIGNALS:
    // Each rebuild tells these when their values differ.
    void loadingChanged();
    void savingChanged();
    void readyChanged();
    void canSaveChanged();
    void imageServerIdChanged();
    void sectionsChanged();

protected:
    void initState() override;
    void markNeedsBuild() override { m_sections.notify(); }

private:
    std::optional<MetadataEditField> fieldFor(const QString &key) const;
    // Still shown, not saving and on the same draft.
    bool acceptsEditorResult(const std::shared_ptr<MetadataEditDraft> &draft) const;
    QCoro::Task<void> editChoice(MetadataEditField field, std::shared_ptr<MetadataEditDraft> draft);
    QCoro::Task<void> saveImmediate(MetadataEditField field, std::shared_ptr<MetadataEditDraft> draft, QString value);
    QCoro::Task<void> editArtwork(MetadataEditField field, std::shared_ptr<MetadataEditDraft> draft);

    MetadataEditScreenEnvironment &m_environment;
    MediaItem m_item;
    std::shared_ptr<MetadataEditAdapter> m_adapter;
    std::shared_ptr<MetadataEditDraft> m_draft;
    bool m_loading = true;
    bool m_saving = false;
    QVariantList loadingSection() const { return {loading()}; }
    QVariantList savingSection() const { return {saving()}; }
    QVariantList readySection() const { return {ready()}; }
    QVariantList canSaveSection() const { return {canSave()}; }
    QVariantList imageServerIdSection() const { return {imageServerId()}; }
    QVariantList sectionsSection() const { return {sections()}; }
    NotifySections<MetadataEditScreenState> m_sections{
            *this,
            {{&MetadataEditScreenState::loadingSection, &MetadataEditScreenState::loadingChanged},
             {&MetadataEditScreenState::savingSection, &MetadataEditScreenState::savingChanged},
             {&MetadataEditScreenState::readySection, &MetadataEditScreenState::readyChanged},
             {&MetadataEditScreenState::canSaveSection, &MetadataEditScreenState::canSaveChanged},
             {&MetadataEditScreenState::imageServerIdSection, &MetadataEditScreenState::imageServerIdChanged},
             {&MetadataEditScreenState::sectionsSection, &MetadataEditScreenState::sectionsChanged}}};
    LifeGuard m_loads; // a newer load drops an older one's answer
    KeyedListModel *m_sectionsModel = nullptr;
};

} // namespace zorvan
