#pragma once

#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

// The tag edit dialog's state (TagEditDialog.qml): a working copy of the
// field's list, the entry being typed, adding and removing. The caller's list
// is never changed; Save closes with the working list, anything else with none.
class TagEditDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showTagEditDialog")
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString addTagText MEMBER m_addTagText CONSTANT)
    Q_PROPERTY(QString cancelText MEMBER m_cancelText CONSTANT)
    Q_PROPERTY(QString saveText MEMBER m_saveText CONSTANT)
    Q_PROPERTY(QStringList tags READ tags NOTIFY tagsChanged)
    Q_PROPERTY(zorvan::TextEditingController *controller READ controller CONSTANT)

public:
    struct Texts
    {
        QString addTag;
        QString cancel;
        QString save;
    };
    TagEditDialogState(QString title, QStringList tags, Texts texts, QObject *parent = nullptr);

    QString title() const { return m_title; }
    const QStringList &tags() const { return m_tags; }
    TextEditingController *controller() { return &m_controller; }

    // Adds the trimmed entry at the end and clears the field; nothing for an
    // empty entry or one the list already holds (letter case counts). True
    // when it was added.
    Q_INVOKABLE bool addTag();
    // Removes the tag at `index`.
    Q_INVOKABLE void removeTag(int index);
    // Save: closes `shell` with the working list.
    Q_INVOKABLE void save(zorvan::DialogShellState *shell);

Q_SIGNALS:
    void tagsChanged();
    // The entry field takes the focus back (after an add or a removal).
    void focusEntryRequested();

private:
    QString m_title;
    QStringList m_tags;
    QString m_addTagText;
    QString m_cancelText;
    QString m_saveText;
    TextEditingController m_controller;
};

// Shows the tag edit dialog on the navigator nearest `context`, titled with
// the field's label and seeded with `tags`: the edited list after Save (empty
// when every tag was removed), none after Cancel or a dismissal.
QCoro::Task<std::optional<QStringList>> showTagEditDialog(QQuickItem *context, const i18n::Translations &texts,
                                                          QString title, QStringList tags);

} // namespace zorvan
