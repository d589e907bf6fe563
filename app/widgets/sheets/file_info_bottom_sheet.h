#pragma once

#include "app/media/items/media_file_info.h"
#include "app/utils/material_icons.h"
#include "app/widgets/keyed_list_model.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQuickItem>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the file-information sheet lists of an item's files: every version
// with its overview, its files and their streams, its attachments and its
// delivery facts. Absent values leave their fields out, and a section without
// a field or path is not listed at all.

// One label and value. A text value longer than 42 characters takes a whole row.
struct FileInfoField
{
    QString label;
    QString value;
    bool monospace = false;
    bool wide = false;
    friend bool operator==(const FileInfoField &, const FileInfoField &) = default;
};

struct FileInfoSection
{
    QString title;
    IconGlyph icon;
    QString subtitle;
    QStringList chips;
    QList<FileInfoField> fields;
    // The file's path, shown above the fields with a copy action.
    std::optional<QString> path;
};

// One entry of the sheet's list, in order.
struct FileInfoRow
{
    enum class Kind { headline, versionHeader, section, noStreams, gap };
    Kind kind = Kind::section;
    // headline: the title; versionHeader: "Version i of n"; noStreams: the text.
    QString text;
    // versionHeader: the version's own title.
    QString secondary;
    // headline: the summary chips.
    QStringList chips;
    FileInfoSection section;
};

struct FileInfoClockStyle
{
    // The platform's 24-hour setting ('H' in the locale's time format).
    bool use24h = true;
};
// The platform's setting, from QLocale::system().timeFormat().
FileInfoClockStyle systemClockStyle();

QList<FileInfoRow> fileInfoRows(const MediaFileInfo &info, const QString &title, const i18n::Translations &texts,
                                FileInfoClockStyle clock = {});

// A server URL or path without its sign-in parameters (api_key, ApiKey,
// X-Plex-Token, X-Emby-Token, in any letter case).
QString withoutTokenParameters(const QString &url);

// A field's width in the field grid: two columns 16 apart from an available
// width of 456, else one; a wide field always takes the whole row.
double fileInfoFieldWidth(double availableWidth, bool wide);

// The system clipboard, replaceable in tests; `write` answers whether the
// text was placed.
class FileInfoClipboard
{
public:
    virtual ~FileInfoClipboard() = default;
    virtual bool write(const QString &text) = 0;
};

// The state of FileInfoBottomSheet.qml: the rows as QML maps, and the copy of
// a path with its success snack bar. It fetches nothing and never refreshes.
class FileInfoBottomSheetState : public QQuickItem
{
    Q_OBJECT
    QML_ELEMENT
    // Maps of "kind" (a RowKind), "text", "secondary", "chips" and, for sections, "title",
    // "icon", "subtitle", "path" and "fields" (maps of "label", "value",
    // "monospace", "wide").
    Q_PROPERTY(zorvan::KeyedListModel *rows READ rowModel CONSTANT)

public:
    // A row's kind as QML reads it (FileInfoRow::Kind).
    enum class RowKind { headline, versionHeader, section, noStreams, gap };
    Q_ENUM(RowKind)

    explicit FileInfoBottomSheetState(QQuickItem *parent = nullptr);

    void setFileInfo(MediaFileInfo info, QString title, const i18n::Translations &texts,
                     FileInfoClockStyle clock = systemClockStyle());
    const QList<FileInfoRow> &rowValues() const { return m_rows; }
    QVariantList rows() const;
    KeyedListModel *rowModel() const { return m_rowModel; }

    void setClipboard(FileInfoClipboard *clipboard) { m_clipboard = clipboard; }
    // Shows "File path copied" as a success snack bar; by default the
    // application's snack bars.
    void setSnackBar(std::function<void(const QString &)> success) { m_snackBar = std::move(success); }

    // Copies the path; once placed, and while the sheet is still shown, says so.
    Q_INVOKABLE void copyPath(const QString &path);
    Q_INVOKABLE double fieldWidth(double availableWidth, bool wide) const
    {
        return fileInfoFieldWidth(availableWidth, wide);
    }

Q_SIGNALS:
    void rowsChanged();

protected:
    void componentComplete() override;

private:
    QList<FileInfoRow> m_rows;
    QString m_copiedText;
    FileInfoClipboard *m_clipboard = nullptr;
    std::function<void(const QString &)> m_snackBar;
    KeyedListModel *m_rowModel = nullptr;
};

// Shows the sheet with the item's file information and display title
// through the adaptive sheet presenter (the nearest sheet host, else a modal
// bottom sheet); ends when it is closed.
QCoro::Task<void> showFileInfoBottomSheet(QQuickItem *context, MediaFileInfo info, QString title,
                                          const i18n::Translations &texts);

} // namespace zorvan
