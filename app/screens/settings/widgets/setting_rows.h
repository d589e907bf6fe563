#pragma once

// The rows every settings page is made of, one kind per kind of preference.
// Each row's state below is bound to one preference key and shows its value;
// the QML row of the same name without "State" (SettingSwitchTile.qml, ...)
// draws it from the focusable controls and adds no key handling of its own.
// Activating a row changes the value directly (switch, segments) or through
// an input dialog; every write goes through the settings service, so every
// row, screen and service that follows the key sees it at once. A screen's
// state makes its rows (they throw the settings service's StateError while
// start-up has not initialised it) and owns them, over its SettingRowContext.
// UI thread only.

#include "app/navigation/settings_page.h"
#include "app/screens/settings/widgets/setting_binding.h"

#include <QColor>
#include <QList>
#include <QPointer>
#include <QQuickItem>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

namespace i18n {
class Translations;
}

// What the rows of a screen reach: the preference services of its context,
// through which they bind their keys, and the texts of the locale on screen,
// which their input dialogs show.
struct SettingRowContext
{
    const PreferenceServices &preferences;
    std::function<const i18n::Translations &()> texts;
};

// The part every row has: its icon (a glyph code point of the icon font, 0
// for none) and its title, and the guard its steps run under.
class SettingTileState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("the common part of the settings rows")
    Q_PROPERTY(int icon READ icon CONSTANT)
    Q_PROPERTY(QString title READ title CONSTANT)

public:
    int icon() const { return m_icon; }
    const QString &title() const { return m_title; }

protected:
    SettingTileState(int icon, QString title, QObject *parent);
    const LifeGuard &life() const { return m_life; }
    // Lets a write nobody waits for run on; a failure is logged with the key
    // and, given the row's place on screen and the texts, said there (a full
    // or read-only settings folder): the row goes on showing the stored value.
    static void runWrite(QCoro::Task<void> write, const QString &key, QPointer<QQuickItem> context = {},
                         std::function<const i18n::Translations &()> texts = {});

private:
    int m_icon;
    QString m_title;
    LifeGuard m_life;
};

// ---- Switch ---------------------------------------------------------------------

struct SettingSwitchTileOptions
{
    int icon = 0;
    QString title;
    QString subtitle; // none when empty
    SettingChanged<bool> onChanged;
};

// A switch row over a bool preference: flipping it writes the new value, then
// calls `onChanged`. A failed write leaves the switch showing the stored value.
class SettingSwitchTileState : public SettingTileState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings screen's state for one of its preferences")
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(bool checked READ checked NOTIFY valueChanged)

public:
    SettingSwitchTileState(const SettingRowContext &context, const Pref<bool> &pref, SettingSwitchTileOptions options,
                           QObject *parent = nullptr);

    const QString &subtitle() const { return m_subtitle; }
    bool checked() const { return m_binding.value(); }
    // `context`: the row, where a failed write is said.
    Q_INVOKABLE void setChecked(bool checked, QQuickItem *context = nullptr);

Q_SIGNALS:
    void valueChanged();

private:
    SettingBinding<bool> m_binding;
    QString m_subtitle;
    SettingChanged<bool> m_onChanged;
    std::function<const i18n::Translations &()> m_texts;
};

// ---- Navigation -------------------------------------------------------------------

struct SettingNavigationTileOptions
{
    int icon = 0;
    QString title;
    QString subtitle;
    // The page to push onto the navigator nearest to the row ...
    std::function<SettingsPageRequest()> pageBuilder;
    // ... unless the row does this instead, given the row's item.
    std::function<void(QQuickItem *)> onTap;
};

// A row that opens a page or runs an action. The subtitle may follow what the
// page shows (the services connected, the theme chosen).
class SettingNavigationTileState : public SettingTileState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings screen's state for one of its pages or actions")
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)

public:
    // Throws ArgumentError when neither `onTap` nor `pageBuilder` is given.
    SettingNavigationTileState(SettingNavigationTileOptions options, QObject *parent = nullptr);

    const QString &subtitle() const { return m_subtitle; }
    void setSubtitle(const QString &subtitle);
    // `onTap` with `context`, else pushes the built page onto the navigator
    // nearest to `context` (a page that cannot be made is logged and dropped).
    Q_INVOKABLE void activate(QQuickItem *context);

Q_SIGNALS:
    void subtitleChanged();

private:
    QString m_subtitle;
    std::function<SettingsPageRequest()> m_pageBuilder;
    std::function<void(QQuickItem *)> m_onTap;
};

// ---- Number -----------------------------------------------------------------------

struct SettingNumberTileOptions
{
    int icon = 0;
    QString title;
    // The subtitle for the current value ("10 seconds").
    std::function<QString(qint64)> subtitleBuilder;
    // The dialog's field: its label and the unit after it.
    QString labelText;
    QString suffixText;
    int min = 0;
    int max = 0;
    SettingChanged<qint64> onChanged;
};

// A number row: its subtitle made from the value; activating it opens the
// numeric input dialog (a text field, or the D-pad spinner in keyboard mode),
// whose Save writes the number and then calls `onChanged`.
class SettingNumberTileState : public SettingTileState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings screen's state for one of its preferences")
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY subtitleChanged)
    Q_PROPERTY(qint64 value READ value NOTIFY valueChanged)

public:
    // Throws ArgumentError without the context's texts.
    SettingNumberTileState(const SettingRowContext &context, const Pref<qint64> &pref, SettingNumberTileOptions options,
                           QObject *parent = nullptr);

    QString subtitle() const;
    qint64 value() const { return m_binding.value(); }
    Q_INVOKABLE void activate(QQuickItem *context);

Q_SIGNALS:
    // The preference changed; its text follows.
    void valueChanged();
    void subtitleChanged();

private:
    SettingBinding<qint64> m_binding;
    std::function<const i18n::Translations &()> m_texts;
    SettingNumberTileOptions m_options;
};

// ---- Regular expression -------------------------------------------------------------

struct SettingRegexTileOptions
{
    int icon = 0;
    QString title;
    QString subtitle; // shown as it is, not the pattern
    QString defaultPattern;
};

// A pattern row: activating it opens the regular-expression dialog with the
// stored pattern, whose Save writes the new one.
class SettingRegexTileState : public SettingTileState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings screen's state for one of its preferences")
    Q_PROPERTY(QString subtitle READ subtitle CONSTANT)
    Q_PROPERTY(QString pattern READ pattern NOTIFY patternChanged)

public:
    // Throws ArgumentError without the context's texts.
    SettingRegexTileState(const SettingRowContext &context, const Pref<QString> &pref, SettingRegexTileOptions options,
                          QObject *parent = nullptr);

    const QString &subtitle() const { return m_options.subtitle; }
    QString pattern() const { return m_binding.value(); }
    Q_INVOKABLE void activate(QQuickItem *context);

Q_SIGNALS:
    // The preference changed; its pattern follows.
    void valueChanged();
    void patternChanged();

private:
    SettingBinding<QString> m_binding;
    std::function<const i18n::Translations &()> m_texts;
    SettingRegexTileOptions m_options;
};

// ---- Choices (selection and segments) -------------------------------------------------

// One choice of a selection or segmented row.
template <typename T>
struct SettingChoice
{
    T value;
    QString label;
    int icon = 0; // segments only; 0 for none
};

namespace detail {
// A row's choices over its key with the value type left behind: they are
// told apart by their position in the list.
struct SettingChoices
{
    QString key;
    QList<QString> labels;
    QList<int> icons;
    // The position of the stored value among the choices, or -1.
    std::function<int()> currentIndex;
    // Writes the choice at a position, then runs the row's onChanged (while
    // `owner` is alive).
    std::function<QCoro::Task<void>(int, LifeGuard::Token)> writeAt;
    // Runs the callback after every change of the key, until the receiver goes.
    std::function<void(const QObject *, std::function<void()>)> follow;
    // The row's texts, for a failed write to be said (may be empty).
    std::function<const i18n::Translations &()> texts;

    template <typename T>
    static SettingChoices of(SettingBinding<T> binding, const QList<SettingChoice<T>> &choices,
                             SettingChanged<T> onChanged)
    {
        QList<T> values;
        SettingChoices erased;
        erased.key = binding.key();
        for (const SettingChoice<T> &choice : choices) {
            values.append(choice.value);
            erased.labels.append(choice.label);
            erased.icons.append(choice.icon);
        }
        erased.currentIndex = [binding, values] { return int(values.indexOf(binding.value())); };
        erased.writeAt = [binding, values, onChanged](int index, LifeGuard::Token owner) {
            return binding.write(values.at(index), onChanged, std::move(owner));
        };
        erased.follow = [binding](const QObject *receiver, std::function<void()> onChange) {
            binding.follow(receiver, std::move(onChange));
        };
        return erased;
    }
};
} // namespace detail

template <typename T>
struct SettingSelectionTileOptions
{
    int icon = 0;
    QString title;
    // The subtitle for the current value.
    std::function<QString(const T &)> labelBuilder;
    QList<SettingChoice<T>> options;
    SettingChanged<T> onChanged;
};

// A choice row over a preference of any value type: its subtitle the label of
// the current value; activating it opens the option dialog, and the option
// chosen there is written (also when it is the current one) and handed to
// `onChanged`. A dismissed dialog writes nothing.
class SettingSelectionTileState : public SettingTileState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings screen's state for one of its preferences")
    Q_PROPERTY(QString subtitle READ subtitle NOTIFY valueChanged)

public:
    template <typename T>
    static SettingSelectionTileState *create(const SettingRowContext &context, const Pref<T> &pref,
                                             SettingSelectionTileOptions<T> options, QObject *parent = nullptr)
    {
        const SettingBinding<T> binding(context.preferences, pref);
        std::function<QString()> label = [binding, labelBuilder = std::move(options.labelBuilder)] {
            return labelBuilder ? labelBuilder(binding.value()) : QString();
        };
        detail::SettingChoices choices =
                detail::SettingChoices::of<T>(binding, options.options, std::move(options.onChanged));
        choices.texts = context.texts;
        return new SettingSelectionTileState(options.icon, std::move(options.title), std::move(label),
                                             std::move(choices), parent);
    }

    QString subtitle() const { return m_label(); }
    // The position of the stored value among the options, or -1.
    int currentIndex() const { return m_choices.currentIndex(); }
    int optionCount() const { return int(m_choices.labels.size()); }
    Q_INVOKABLE void activate(QQuickItem *context);
    // Writes the option at `index` as the option dialog's choice does (tests
    // and screens that choose without the dialog).
    QCoro::Task<void> choose(int index);

Q_SIGNALS:
    void valueChanged();

private:
    SettingSelectionTileState(int icon, QString title, std::function<QString()> label, detail::SettingChoices choices,
                              QObject *parent);
    QCoro::Task<void> runDialog(QPointer<QQuickItem> context);

    std::function<QString()> m_label;
    detail::SettingChoices m_choices;
};

template <typename T>
struct SettingSegmentedTileOptions
{
    int icon = 0;
    QString title;
    QList<SettingChoice<T>> segments;
};

// A row of segmented buttons over an enumeration preference (SegmentedSetting.qml
// draws it): the segment of the stored value is selected; pressing another
// one writes its value.
class SettingSegmentedTileState : public SettingTileState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings screen's state for one of its preferences")
    // Each segment: { value (its position), label, icon }.
    Q_PROPERTY(QVariantList segments READ segments CONSTANT)
    // The position of the stored value among the segments, or -1.
    Q_PROPERTY(int selected READ selected NOTIFY valueChanged)

public:
    template <typename T>
    static SettingSegmentedTileState *create(const SettingRowContext &context, const Pref<T> &pref,
                                             SettingSegmentedTileOptions<T> options, QObject *parent = nullptr)
    {
        detail::SettingChoices choices =
                detail::SettingChoices::of<T>(SettingBinding<T>(context.preferences, pref), options.segments, {});
        choices.texts = context.texts;
        return new SettingSegmentedTileState(options.icon, std::move(options.title), std::move(choices), parent);
    }

    QVariantList segments() const;
    int selected() const { return m_choices.currentIndex(); }
    // The segment at `index` was pressed (`context`: the row, where a failed write is said).
    Q_INVOKABLE void select(int index, QQuickItem *context = nullptr);

Q_SIGNALS:
    void valueChanged();

private:
    SettingSegmentedTileState(int icon, QString title, detail::SettingChoices choices, QObject *parent);

    detail::SettingChoices m_choices;
};

// ---- Colour ----------------------------------------------------------------------------

struct SettingColorTileOptions
{
    int icon = 0;
    QString title;
};

// A colour row over a text preference holding "#RRGGBB": a swatch of the
// stored colour (opaque black for a text that is no colour); activating it
// opens the colour input dialog, whose choice is written.
class SettingColorTileState : public SettingTileState
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings screen's state for one of its preferences")
    Q_PROPERTY(QColor color READ color NOTIFY colorChanged)
    Q_PROPERTY(QString text READ text NOTIFY colorChanged)

public:
    // Throws ArgumentError without the context's texts.
    SettingColorTileState(const SettingRowContext &context, const Pref<QString> &pref, SettingColorTileOptions options,
                          QObject *parent = nullptr);

    QColor color() const;
    QString text() const { return m_binding.value(); }
    Q_INVOKABLE void activate(QQuickItem *context);

Q_SIGNALS:
    // The preference changed; the colour and its text follow.
    void valueChanged();
    void colorChanged();

private:
    SettingBinding<QString> m_binding;
    std::function<const i18n::Translations &()> m_texts;
};

} // namespace zorvan
