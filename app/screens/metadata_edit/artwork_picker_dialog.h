#pragma once

#include "app/services/metadata_edit/metadata_edit_adapter.h"
#include "app/services/platform/file_picker_service.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/dialogs/text_input_dialog.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QQuickItem;

namespace zorvan {

// What the artwork picker asks around it: the image file picker, the URL
// prompt, the two messages and closing itself with true.
struct ArtworkPickerHooks
{
    // The picked image files with their bytes, none when cancelled.
    std::function<QCoro::Task<std::optional<std::vector<PickedFile>>>()> pickImage;
    std::function<QCoro::Task<std::optional<QString>>(TextInputDialogRequest)> askText;
    std::function<void(const QString &)> showSuccess;
    std::function<void(const QString &)> showError;
    // Closes the dialog with true.
    std::function<void()> closeWithChange;
};

// The artwork picker's state (ArtworkPickerDialog.qml): the server's
// candidates for one artwork field, and the three ways to change it (a
// candidate, an uploaded file, a URL), one change at a time. While a change
// runs every control is disabled and the dialog cannot be closed; it closes
// with true after a successful change and stays open after a failure. Made
// by showArtworkPickerDialog, parented to the dialog: what ends after the
// dialog has gone changes nothing and shows nothing.
class ArtworkPickerDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showArtworkPickerDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY loadingChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool showsEmpty READ showsEmpty NOTIFY showsEmptyChanged)
    // One map per candidate: thumbUrl, selected, label (its accessibility label).
    Q_PROPERTY(zorvan::KeyedListModel *options READ optionModel CONSTANT)
    Q_PROPERTY(int gridColumns READ gridColumns CONSTANT)
    Q_PROPERTY(double gridAspectRatio READ gridAspectRatio CONSTANT)
    // The whole image shown (logos) rather than cropped to fill.
    Q_PROPERTY(bool contain READ contain CONSTANT)
    Q_PROPERTY(QString imageType READ imageType CONSTANT)
    Q_PROPERTY(QString imageServerId READ imageServerId CONSTANT)
    Q_PROPERTY(QString noArtworkText READ noArtworkText CONSTANT)
    Q_PROPERTY(QString fromUrlText READ fromUrlText CONSTANT)
    Q_PROPERTY(QString uploadText READ uploadText CONSTANT)
    Q_PROPERTY(QString cancelText READ cancelText CONSTANT)

public:
    ArtworkPickerDialogState(std::shared_ptr<MetadataEditAdapter> adapter, std::shared_ptr<MetadataEditDraft> draft,
                             MetadataEditField field, const i18n::Translations &texts, ArtworkPickerHooks hooks,
                             QObject *parent = nullptr);
    ~ArtworkPickerDialogState() override;

    QString title() const;
    bool loading() const { return m_loading; }
    bool busy() const { return m_busy; }
    bool showsEmpty() const { return !m_loading && m_options.isEmpty(); }
    const QList<MetadataArtworkOption> &options() const { return m_options; }
    QVariantList optionRows() const;
    KeyedListModel *optionModel() const { return m_optionModel; }
    int gridColumns() const;
    double gridAspectRatio() const;
    bool contain() const;
    QString imageType() const;
    QString imageServerId() const;
    QString noArtworkText() const;
    QString fromUrlText() const;
    QString uploadText() const;
    QString cancelText() const;

    // Fetches the candidates once.
    void start();
    // The three changes; each ignored while one runs.
    Q_INVOKABLE void selectArtwork(int index);
    Q_INVOKABLE void uploadFile();
    Q_INVOKABLE void addFromUrl();

    QCoro::Task<void> loadArtwork();
    QCoro::Task<void> runUpload();
    QCoro::Task<void> runFromUrl();
    // Runs one change: busy while it runs, then the message and, on success, the close.
    QCoro::Task<void> runArtworkUpdate(std::function<QCoro::Task<bool>()> operation);

Q_SIGNALS:
    // Each only when its value differs from the one last told.
    void loadingChanged();
    void busyChanged();
    void showsEmptyChanged();
    void optionsChanged();

private:
    std::shared_ptr<MetadataEditAdapter> m_adapter;
    std::shared_ptr<MetadataEditDraft> m_draft;
    MetadataEditField m_field;
    const i18n::Translations &m_texts;
    ArtworkPickerHooks m_hooks;
    LifeGuard m_life;
    bool m_loading = true;
    bool m_busy = false;
    QVariantList loadingSection() const { return {loading()}; }
    QVariantList busySection() const { return {busy()}; }
    QVariantList showsEmptySection() const { return {showsEmpty()}; }
    QVariantList optionsSection() const { return {optionRows()}; }
    NotifySections<ArtworkPickerDialogState> m_sections{
            *this,
            {{&ArtworkPickerDialogState::loadingSection, &ArtworkPickerDialogState::loadingChanged},
             {&ArtworkPickerDialogState::busySection, &ArtworkPickerDialogState::busyChanged},
             {&ArtworkPickerDialogState::showsEmptySection, &ArtworkPickerDialogState::showsEmptyChanged},
             {&ArtworkPickerDialogState::optionsSection, &ArtworkPickerDialogState::optionsChanged}}};
    QList<MetadataArtworkOption> m_options;
    KeyedListModel *m_optionModel = nullptr;
};

// Shows the artwork picker for `field` on the navigator nearest `context`;
// true after a successful change, false otherwise. Messages go to `context`.
QCoro::Task<bool> showArtworkPickerDialog(QQuickItem *context, const i18n::Translations &texts,
                                          FilePickerService &filePicker, std::shared_ptr<MetadataEditAdapter> adapter,
                                          std::shared_ptr<MetadataEditDraft> draft, MetadataEditField field);

} // namespace zorvan
