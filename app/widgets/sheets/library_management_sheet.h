#pragma once

#include "app/focus/dpad_reorder_list.h"
#include "app/media/items/media_hub.h"
#include "app/utils/material_icons.h"
#include "app/utils/notify_sections.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QSet>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>

namespace zorvan {

class HiddenLibrariesProvider;
class LibrariesProvider;
class ProviderExtensions;
namespace i18n {
class Translations;
}

// One entry of a library's maintenance menu.
struct ContextMenuItem
{
    QString id;
    IconGlyph icon;
    QString label;
    QString confirmTitle;
    QString confirmMessage;
    bool destructive = false;
};

// Plex libraries: scan, analyze, refresh and empty trash; Jellyfin and Emby
// libraries: refresh only.
QList<ContextMenuItem> libraryMenuItems(const i18n::Translations &texts, const MediaLibrary &library);

// What a maintenance action needs of the application around the opener.
class LibraryActionEnvironment
{
public:
    using Operation = std::function<QCoro::Task<void>()>;
    virtual ~LibraryActionEnvironment() = default;
    virtual const i18n::Translations &texts() const = 0;
    // The opener is still shown.
    virtual bool isMounted() const = 0;
    virtual QCoro::Task<bool> confirm(const ContextMenuItem &entry) = 0;
    // The action on the library's client: the Plex client for scan, analyze
    // and empty trash, the client of any backend for refresh. Raises with
    // "No client available" when the library has no valid server id or its
    // server has no client.
    virtual Operation operationFor(const QString &actionId, const MediaLibrary &library) = 0;
    virtual void showSnackBar(const QString &text, int durationMs) = 0;
    virtual void showSuccessSnackBar(const QString &text) = 0;
    virtual void showErrorSnackBar(const QString &text) = 0;
};

// Confirms and runs the action `actionId` on `library`: a progress message,
// then success, or the action's failure text with the error.
QCoro::Task<void> handleLibraryMenuAction(LibraryActionEnvironment &environment, QString actionId,
                                          MediaLibrary library);

// The action `actionId` on the library's client: scan, analyze and empty
// trash on its Plex client, refresh on its client of any backend. Fails with
// NoClientAvailableException ("No client available") when the library has no
// valid server id or its server has no client; an unknown id does nothing.
LibraryActionEnvironment::Operation libraryActionOperation(const ProviderExtensions &clients,
                                                           const i18n::Translations &texts, const QString &actionId,
                                                           const MediaLibrary &library);

// The maintenance actions of a sheet opened over `opener`: the confirmation
// dialog and the snack bars go over it, and they are dropped once it is gone.
class OpenerLibraryActions final : public LibraryActionEnvironment
{
public:
    // `texts` and `clients` outlive the actions.
    OpenerLibraryActions(QQuickItem *opener, const i18n::Translations &texts, const ProviderExtensions &clients);

    const i18n::Translations &texts() const override { return m_texts; }
    bool isMounted() const override { return m_opener != nullptr; }
    QCoro::Task<bool> confirm(const ContextMenuItem &entry) override;
    Operation operationFor(const QString &actionId, const MediaLibrary &library) override;
    void showSnackBar(const QString &text, int durationMs) override;
    void showSuccessSnackBar(const QString &text) override;
    void showErrorSnackBar(const QString &text) override;

private:
    QPointer<QQuickItem> m_opener;
    const i18n::Translations &m_texts;
    const ProviderExtensions &m_clients;
};

struct LibraryManagementSheetRequest
{
    LibrariesProvider *libraries = nullptr;
    HiddenLibrariesProvider *hiddenLibraries = nullptr;
    // After the provider took a new order.
    std::function<void()> onOrderChanged;
    // Replaces the default toggle of the hidden set.
    std::function<void(const MediaLibrary &)> onToggleVisibility;
    // The libraries' menus run their actions through these.
    std::shared_ptr<LibraryActionEnvironment> actions;
};

// The TV layout shows the management sheet as a dialog; elsewhere it is a sheet.
bool libraryManagementUsesDialog(QQuickItem *context);

// Opens the management sheet over `context`: on the TV layout as a dialog
// route (LibraryManagementDialog.qml) that Back and the barrier leave alone,
// elsewhere as a sheet (the nearest sheet host, else a bottom sheet with a
// drag handle) with the provider's libraries in its
// order; completes when the sheet has closed. Each new order goes to the
// libraries provider (which saves it) and then to `onOrderChanged`; the
// visibility button hides or shows the library in the hidden set unless
// `onToggleVisibility` is given; a library's menu opens over the sheet and
// its action runs with the opener's messages.
QCoro::Task<void> showLibraryManagementSheet(QQuickItem *context, LibraryManagementSheetRequest request);

// The sheet that orders, hides and maintains the libraries of every server:
// a working copy of the list that drags and D-pad moves reorder (each drop
// and each confirmed move hands the whole list to `onOrderChanged`), a
// visibility button and a menu per row. The list is one focus element whose
// keys go through the D-pad reorder rules. LibraryManagementSheet.qml draws
// it. UI thread only.
class LibraryManagementSheetState : public QObject, public DpadReorderListMixin<MediaLibrary>
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showLibraryManagementSheet")
    Q_PROPERTY(zorvan::KeyedListModel *rows READ rowModel CONSTANT)
    Q_PROPERTY(bool isDialog READ isDialog CONSTANT)
    Q_PROPERTY(int focusedRow READ focusedIndex NOTIFY focusedRowChanged)
    Q_PROPERTY(int focusedColumn READ focusedColumn NOTIFY focusedColumnChanged)
    Q_PROPERTY(int movingRow READ movingRow NOTIFY movingRowChanged)

public:
    struct Inputs
    {
        bool isDialog = false;
        QList<MediaLibrary> libraries;
        std::function<QSet<QString>()> hiddenKeys;
        std::function<void(const QList<MediaLibrary> &)> onOrderChanged;
        std::function<void(const MediaLibrary &)> onToggleVisibility;
        // Opens the library's menu over the sheet.
        std::function<void(const MediaLibrary &)> onOpenMenu;
        std::function<void()> onClose;
    };

    explicit LibraryManagementSheetState(Inputs inputs, QObject *parent = nullptr);
    ~LibraryManagementSheetState() override;

    const QList<MediaLibrary> &workingLibraries() const { return m_libraries; }
    bool isDialog() const { return m_inputs.isDialog; }
    int movingRow() const { return movingIndex().value_or(-1); }
    QVariantList rows() const;
    KeyedListModel *rowModel() const { return m_rowModel; }
    // Libraries of more than one server name their server.
    bool hasMultipleServers() const;

    // The list's focus element: its keys take the reorder rules.
    Q_INVOKABLE void attachList(QQuickItem *list);
    // A drag dropped the row at `oldIndex` at `newIndex`.
    Q_INVOKABLE void reorder(int oldIndex, int newIndex);
    Q_INVOKABLE void toggleVisibility(int index);
    Q_INVOKABLE void openMenu(int index);
    // The header's close button.
    Q_INVOKABLE void close() { closeReorderSheet(); }
    // The hidden set changed: the rows follow.
    Q_INVOKABLE void hiddenLibrariesChanged() { m_sections.notify(); }

Q_SIGNALS:
    // Each only when its value differs from the one last told.
    void rowsChanged();
    void focusedRowChanged();
    void focusedColumnChanged();
    void movingRowChanged();
    // The view's list came into being (menus open over it).
    void listAttached(QQuickItem *list);

protected:
    QList<MediaLibrary> &reorderItems() override { return m_libraries; }
    // The dialog form's list scrolls to the focused row; the sheet form's does not.
    ReorderScrollController *reorderScrollController() override;
    int reorderColumnCount() const override { return 3; }
    void onReorderColumnActivated(int column, int index) override;
    void onReorderMoveConfirmed() override;
    void closeReorderSheet() override;
    void reorderRebuild() override { m_sections.notify(); }

private:
    Inputs m_inputs;
    QList<MediaLibrary> m_libraries;
    QPointer<QQuickItem> m_list;
    QVariantList rowsSection() const { return {rows()}; }
    QVariantList focusedRowSection() const { return {focusedIndex()}; }
    QVariantList focusedColumnSection() const { return {focusedColumn()}; }
    QVariantList movingRowSection() const { return {movingRow()}; }
    NotifySections<LibraryManagementSheetState> m_sections{
            *this,
            {{&LibraryManagementSheetState::rowsSection, &LibraryManagementSheetState::rowsChanged},
             {&LibraryManagementSheetState::focusedRowSection, &LibraryManagementSheetState::focusedRowChanged},
             {&LibraryManagementSheetState::focusedColumnSection, &LibraryManagementSheetState::focusedColumnChanged},
             {&LibraryManagementSheetState::movingRowSection, &LibraryManagementSheetState::movingRowChanged}}};
    std::unique_ptr<ReorderScrollController> m_scroll;
    KeyedListModel *m_rowModel = nullptr;
};

} // namespace zorvan
