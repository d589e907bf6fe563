/*
 * Edits a list of tags in a dialog that works on its own copy. showTagEditDialog creates the
 * state, hands it to the QML dialog and waits; the dialog calls addTag, removeTag and save on it,
 * and save closes the shell with the list as the answer. The variant type of that answer tells a
 * saved list from a dismissal.
 */
#include "app/widgets/dialogs/tag_edit_dialog.h"

#include "app/i18n/translations.h"
#include "app/widgets/dialogs/dialogs.h"

#include <QPointer>

namespace zorvan {

TagEditDialogState::TagEditDialogState(QString title, QStringList tags, Texts texts, QObject *parent)
    : QObject(parent),
      m_title(std::move(title)),
      m_tags(std::move(tags)),
      m_addTagText(std::move(texts.addTag)),
      m_cancelText(std::move(texts.cancel)),
      m_saveText(std::move(texts.save))
{}

bool TagEditDialogState::addTag()
{
    const QString tag = m_controller.text().trimmed();
    // With "Drama" in the list, " Drama " is refused as a duplicate while "drama" is added. A
    // refused entry stays in the field and no signal is sent.
    if (tag.isEmpty() || m_tags.contains(tag, Qt::CaseSensitive))
        return false;
    m_tags.append(tag);
    m_controller.clear();
    Q_EMIT tagsChanged();
    Q_EMIT focusEntryRequested();
    return true;
}

void TagEditDialogState::removeTag(int index)
{
    if (index < 0 || index >= m_tags.size())
        return;
    m_tags.removeAt(index);
    Q_EMIT tagsChanged();
    Q_EMIT focusEntryRequested();
}

void TagEditDialogState::save(DialogShellState *shell)
{
    if (shell)
        shell->close(QVariant::fromValue(m_tags));
}

QCoro::Task<std::optional<QStringList>> showTagEditDialog(QQuickItem *context, const i18n::Translations &texts,
                                                          QString title, QStringList tags)
{
    const TagEditDialogState::Texts labels{.addTag = texts.metadataEdit()->addTag(),
                                           .cancel = texts.common()->cancel(),
                                           .save = texts.common()->save()};
    // The state has no parent, so this coroutine must release it on both ways out; the guarded
    // pointer covers the case that it is destroyed earlier.
    QPointer<TagEditDialogState> state = new TagEditDialogState(std::move(title), std::move(tags), labels);
    const QVariantMap properties{{QStringLiteral("dialog"), QVariant::fromValue(state.data())}};
    QVariant answer;
    try {
        answer = co_await showScopedDialog(context, widgetsFile(QStringLiteral("dialogs/TagEditDialog.qml")),
                                           properties);
    } catch (...) {
        if (state)
            state->deleteLater();
        throw;
    }
    if (state)
        state->deleteLater();
    // The type is tested, not the content: an empty list is a valid answer and means every tag was
    // removed.
    if (answer.typeId() != QMetaType::QStringList)
        co_return std::nullopt;
    co_return answer.toStringList();
}

} // namespace zorvan
