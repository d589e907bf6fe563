/*
 * Lists media versions in the shared option picker and turns the picked option's value back into
 * an index into the caller's list.
 */
#include "app/widgets/dialogs/version_picker_dialog.h"

#include "app/i18n/translations.h"

namespace zorvan {

QList<DialogOption> versionPickerOptions(const i18n::Translations &texts, const QList<MediaVersion> &versions)
{
    QList<DialogOption> options;
    for (qsizetype i = 0; i < versions.size(); ++i)
        options.push_back({.icon = 0, .label = versions[i].displayLabel(texts), .value = QVariant(int(i))});
    return options;
}

QCoro::Task<std::optional<int>> showVersionPickerDialog(QQuickItem *context, const i18n::Translations &texts,
                                                        QList<MediaVersion> versions, QString title)
{
    OptionPickerRequest request{.title = std::move(title), .options = versionPickerOptions(texts, versions)};
    const QVariant chosen = co_await showOptionPickerDialog(context, std::move(request));
    // A dismissed picker yields a null variant. The first version's value is 0, which is not null,
    // so picking it still returns 0 and not none.
    if (chosen.isNull())
        co_return std::nullopt;
    co_return chosen.toInt();
}

} // namespace zorvan
