/*
 * Turns taps on settings rows into stored preferences and keeps the rows in step with them. A row
 * does not show a tapped value by itself: it writes through its binding or choices, and the change
 * signal of what it follows makes QML read the value again. Switch, selection and segment rows
 * write through `runWrite`, which reports failures, while the number, pattern and colour rows give
 * their dialog an `onSave` that returns the write. Navigation rows store nothing and run a
 * callback or push a page.
 */
#include "app/screens/settings/widgets/setting_rows.h"

#include "app/i18n/translations.h"
#include "app/screens/settings/settings_log.h"
#include "app/screens/settings/widgets/settings_input_dialogs.h"
#include "app/utils/async/task_helpers.h"
#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/widgets/controls/color_values.h"
#include "app/widgets/snack_bar.h"

#include <QVariantMap>

#include <algorithm>
#include <climits>

namespace zorvan {

namespace {
// The texts of a row that opens a dialog; throws ArgumentError without them.
std::function<const i18n::Translations &()> dialogTexts(const SettingRowContext &context)
{
    // Checked while the row is constructed, so the dialog rows can call `m_texts()` on activation
    // without testing it. Switch rows skip this check and may hold empty texts.
    if (!context.texts)
        throw ArgumentError(QStringLiteral("A settings row that opens a dialog needs the texts"));
    return context.texts;
}
} // namespace

// ---- Common -------------------------------------------------------------------------

SettingTileState::SettingTileState(int icon, QString title, QObject *parent)
    : QObject(parent), m_icon(icon), m_title(std::move(title))
{}

namespace {

// The parameters are taken by value because the coroutine can outlive the caller's variables.
// `context` is a QPointer since its item may be destroyed while the write is pending.
QCoro::Task<void> settingWriteOrSay(QCoro::Task<void> write, QString key, QPointer<QQuickItem> context,
                                    std::function<const i18n::Translations &()> texts)
{
    try {
        co_await std::move(write);
    } catch (const Error &) {
        // The log entry is made for every caught Error; the snack bar also needs a living item and
        // texts. Exceptions of other types pass on to `runDetached`.
        appLogger(lcSettings())
                .warning(QStringLiteral("The setting \"%1\" could not be saved").arg(key),
                         errorText(std::current_exception()));
        if (context && texts)
            showErrorSnackBar(context, texts().settings()->saveFailed());
    }
}

} // namespace

void SettingTileState::runWrite(QCoro::Task<void> write, const QString &key, QPointer<QQuickItem> context,
                                std::function<const i18n::Translations &()> texts)
{
    runDetached(settingWriteOrSay(std::move(write), key, std::move(context), std::move(texts)),
                QStringLiteral("The setting \"%1\" could not be saved").arg(key));
}

// ---- Switch -------------------------------------------------------------------------

SettingSwitchTileState::SettingSwitchTileState(const SettingRowContext &context, const Pref<bool> &pref,
                                               SettingSwitchTileOptions options, QObject *parent)
    : SettingTileState(options.icon, std::move(options.title), parent),
      m_binding(context.preferences, pref),
      m_subtitle(std::move(options.subtitle)),
      m_onChanged(std::move(options.onChanged)),
      m_texts(context.texts)
{
    // The holder keeps its old value when a write fails, so the switch then still reads the stored
    // state.
    m_binding.follow(this, [this] { Q_EMIT valueChanged(); });
}

void SettingSwitchTileState::setChecked(bool checked, QQuickItem *context)
{
    // The token covers only the follow-up: if the row is destroyed during the write, the value is
    // still stored but `m_onChanged` is not run.
    runWrite(m_binding.write(checked, m_onChanged, life().token()), m_binding.key(), context, m_texts);
}

// ---- Navigation ---------------------------------------------------------------------

SettingNavigationTileState::SettingNavigationTileState(SettingNavigationTileOptions options, QObject *parent)
    : SettingTileState(options.icon, std::move(options.title), parent),
      m_subtitle(std::move(options.subtitle)),
      m_pageBuilder(std::move(options.pageBuilder)),
      m_onTap(std::move(options.onTap))
{
    // `activate` calls `m_pageBuilder` without a test once `m_onTap` is empty, so one of the two
    // must exist from the start.
    if (!m_onTap && !m_pageBuilder)
        throw ArgumentError(QStringLiteral("A navigation row needs onTap or pageBuilder"));
}

void SettingNavigationTileState::setSubtitle(const QString &subtitle)
{
    if (subtitle == m_subtitle)
        return;
    m_subtitle = subtitle;
    Q_EMIT subtitleChanged();
}

void SettingNavigationTileState::activate(QQuickItem *context)
{
    // The callback wins when both are given, and it is run even with a null `context`; only
    // pushing a page needs an item.
    if (m_onTap) {
        m_onTap(context);
        return;
    }
    if (!context)
        return;
    // The builder runs on each activation, so no page is kept between visits.
    pushSettingsPage(context, m_pageBuilder(), lcSettings(), title());
}

// ---- Number -------------------------------------------------------------------------

SettingNumberTileState::SettingNumberTileState(const SettingRowContext &context, const Pref<qint64> &pref,
                                               SettingNumberTileOptions options, QObject *parent)
    : SettingTileState(options.icon, options.title, parent),
      m_binding(context.preferences, pref),
      m_texts(dialogTexts(context)),
      m_options(std::move(options))
{
    // The subtitle is computed from the value, so both properties have to be announced together.
    m_binding.follow(this, [this] {
        Q_EMIT valueChanged();
        Q_EMIT subtitleChanged();
    });
}

QString SettingNumberTileState::subtitle() const
{
    return m_options.subtitleBuilder ? m_options.subtitleBuilder(value()) : QString::number(value());
}

void SettingNumberTileState::activate(QQuickItem *context)
{
    if (!context)
        return;
    NumericInputDialogRequest request;
    request.title = title();
    request.labelText = m_options.labelText;
    request.suffixText = m_options.suffixText;
    // The preference holds 64 bits but the dialog takes an int. A stored 3000000000 is offered as
    // 2147483647 instead of wrapping to a negative number. The row's own `min` and `max` are not
    // applied to the current value here.
    request.currentValue = int(std::clamp<qint64>(value(), INT_MIN, INT_MAX));
    request.min = m_options.min;
    request.max = m_options.max;
    // Captures copies and not `this`, since the dialog may save after the row is gone. The copied
    // binding keeps the settings service alive for the write, and the token then suppresses
    // `onChanged`.
    request.onSave = [binding = m_binding, onChanged = m_options.onChanged, owner = life().token()](int number) {
        return binding.write(qint64(number), onChanged, owner);
    };
    runDetached(showNumericInputDialog(context, m_texts(), std::move(request)),
                QStringLiteral("The number dialog of \"%1\" failed").arg(m_binding.key()));
}

// ---- Regular expression -----------------------------------------------------------------

SettingRegexTileState::SettingRegexTileState(const SettingRowContext &context, const Pref<QString> &pref,
                                             SettingRegexTileOptions options, QObject *parent)
    : SettingTileState(options.icon, options.title, parent),
      m_binding(context.preferences, pref),
      m_texts(dialogTexts(context)),
      m_options(std::move(options))
{
    m_binding.follow(this, [this] {
        Q_EMIT valueChanged();
        Q_EMIT patternChanged();
    });
}

void SettingRegexTileState::activate(QQuickItem *context)
{
    if (!context)
        return;
    RegexInputDialogRequest request;
    request.title = title();
    request.currentPattern = pattern();
    request.defaultPattern = m_options.defaultPattern;
    // The empty braces mean that no follow-up runs after the pattern is stored. As in the number
    // row, nothing here refers to the row itself.
    request.onSave = [binding = m_binding, owner = life().token()](QString text) {
        return binding.write(std::move(text), {}, owner);
    };
    runDetached(showRegexInputDialog(context, m_texts(), std::move(request)),
                QStringLiteral("The pattern dialog of \"%1\" failed").arg(m_binding.key()));
}

// ---- Selection ----------------------------------------------------------------------

SettingSelectionTileState::SettingSelectionTileState(int icon, QString title, std::function<QString()> label,
                                                     detail::SettingChoices choices, QObject *parent)
    : SettingTileState(icon, std::move(title), parent), m_label(std::move(label)), m_choices(std::move(choices))
{
    // The choices hide the preference's type: this row knows only positions, labels and a way to
    // write by position.
    m_choices.follow(this, [this] { Q_EMIT valueChanged(); });
}

void SettingSelectionTileState::activate(QQuickItem *context)
{
    if (!context)
        return;
    // The task covers the dialog as well as the write, so an Error from either one is reported as
    // a setting that could not be saved.
    runWrite(runDialog(QPointer<QQuickItem>(context)), m_choices.key, context, m_choices.texts);
}

QCoro::Task<void> SettingSelectionTileState::runDialog(QPointer<QQuickItem> context)
{
    // Taken before the first wait, because the code after the dialog uses the row's members and
    // the row may be destroyed while the dialog is open.
    const LifeGuard::Token owner = life().token();
    // The options by position: the dialog answers the chosen one's.
    SelectionDialogRequest request;
    request.title = title();
    // With the labels A, B and C, picking C answers 2, which `choose` then uses as the index. The
    // labels need not be unique for this to work.
    for (int i = 0; i < m_choices.labels.size(); ++i)
        request.options.append(DialogOption{.icon = 0, .label = m_choices.labels.at(i), .value = QVariant(i)});
    request.currentValue = QVariant(currentIndex());
    const std::optional<QVariant> chosen = co_await owner.guard(showSelectionDialog(context, std::move(request)));
    // No answer, or one that is not an int, leaves the preference untouched.
    if (!chosen || chosen->typeId() != QMetaType::Int)
        co_return;
    co_await choose(chosen->toInt());
}

QCoro::Task<void> SettingSelectionTileState::choose(int index)
{
    // Valid positions run from 0 to `optionCount()` - 1; others end the task without a write or an
    // error.
    if (index < 0 || index >= optionCount())
        co_return;
    co_await m_choices.writeAt(index, life().token());
}

// ---- Segments -----------------------------------------------------------------------

SettingSegmentedTileState::SettingSegmentedTileState(int icon, QString title, detail::SettingChoices choices,
                                                     QObject *parent)
    : SettingTileState(icon, std::move(title), parent), m_choices(std::move(choices))
{
    m_choices.follow(this, [this] { Q_EMIT valueChanged(); });
}

QVariantList SettingSegmentedTileState::segments() const
{
    QVariantList segments;
    for (int i = 0; i < m_choices.labels.size(); ++i) {
        // `value` is the position that `select` expects back. The icons are read by the same
        // index, so the choices need an icon entry for every label.
        segments.append(QVariantMap{{QStringLiteral("value"), i},
                                    {QStringLiteral("label"), m_choices.labels.at(i)},
                                    {QStringLiteral("icon"), m_choices.icons.at(i)}});
    }
    return segments;
}

void SettingSegmentedTileState::select(int index, QQuickItem *context)
{
    // With three segments, -1 and 3 are ignored. Selecting the segment that is already current is
    // not filtered out and writes again.
    if (index < 0 || index >= m_choices.labels.size())
        return;
    runWrite(m_choices.writeAt(index, life().token()), m_choices.key, context, m_choices.texts);
}

// ---- Colour ---------------------------------------------------------------------------

SettingColorTileState::SettingColorTileState(const SettingRowContext &context, const Pref<QString> &pref,
                                             SettingColorTileOptions options, QObject *parent)
    : SettingTileState(options.icon, std::move(options.title), parent),
      m_binding(context.preferences, pref),
      m_texts(dialogTexts(context))
{
    // The colour is derived from the stored text, so a change of the text has to announce both.
    m_binding.follow(this, [this] {
        Q_EMIT valueChanged();
        Q_EMIT colorChanged();
    });
}

QColor SettingColorTileState::color() const
{
    // Parsed on every read and not cached, so the colour cannot fall behind the text.
    return hexToColor(text());
}

void SettingColorTileState::activate(QQuickItem *context)
{
    if (!context)
        return;
    ColorInputDialogRequest request;
    request.title = title();
    request.currentColor = text();
    // The dialog hands back the colour as text, which is stored as given; this row adds no parsing
    // or check before the write.
    request.onSave = [binding = m_binding, owner = life().token()](QString color) {
        return binding.write(std::move(color), {}, owner);
    };
    runDetached(showColorInputDialog(context, m_texts(), std::move(request)),
                QStringLiteral("The colour dialog of \"%1\" failed").arg(m_binding.key()));
}

} // namespace zorvan
