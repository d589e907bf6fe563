#pragma once

#include "app/utils/async/life_guard.h"
#include "app/widgets/dialogs/dialogs.h"
#include "app/widgets/text_input/text_editing_controller.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>

class QQuickItem;

namespace zorvan {

namespace i18n {
class Translations;
}

class SettingsService;

// The Watch Together Relay dialog (RelayUrlDialog.qml): the custom relay base
// URL of "custom_relay_url", stored always in its canonical form or absent
// for the default relay. The field starts with the stored value (empty for
// none). Save with blank text removes the key, with an acceptable relay URL
// stores its canonical form, and with any other text shows the inline error
// until the next edit, writing nothing; Reset to Default clears the field
// and removes the key. Both close the dialog once stored; a failed write
// leaves it open (a storage failure is reported as the settings rows report
// theirs). UI thread only.
class RelayUrlDialogState : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by showRelayUrlDialog")
    Q_PROPERTY(zorvan::TextEditingController *controller READ controller CONSTANT)
    // The last Save refused the text, and it has not been edited since.
    Q_PROPERTY(bool invalid READ isInvalid NOTIFY invalidChanged)

public:
    // `texts` report a failed write; they outlive the dialog.
    RelayUrlDialogState(std::shared_ptr<SettingsService> settings, const i18n::Translations &texts,
                        QObject *parent = nullptr);

    TextEditingController *controller() { return &m_controller; }
    bool isInvalid() const { return m_invalid; }

    // What Save makes of the field's text: `accepted` false for text that is
    // no acceptable relay URL (nothing is written); else `stored`, none for
    // blank text (the key is removed), the canonical base URL otherwise.
    struct SaveValue
    {
        bool accepted = false;
        std::optional<QString> stored;
    };
    static SaveValue saveValueFor(const QString &text);

    // Save and Reset to Default pressed in `shell`, the dialog drawn over
    // this state; they close it once the key is written.
    Q_INVOKABLE void save(zorvan::DialogShellState *shell);
    Q_INVOKABLE void reset(zorvan::DialogShellState *shell);
    // The same, for a caller that waits for the write; true when the key was
    // written (the dialog then closes).
    QCoro::Task<bool> runSave(QPointer<DialogShellState> shell);
    QCoro::Task<bool> runReset(QPointer<DialogShellState> shell);

Q_SIGNALS:
    void invalidChanged();

private:
    void setInvalid(bool invalid);
    QCoro::Task<bool> store(QPointer<DialogShellState> shell, std::optional<QString> value);

    std::shared_ptr<SettingsService> m_settings;
    const i18n::Translations &m_texts;
    TextEditingController m_controller;
    QString m_lastText;
    bool m_invalid = false;
    LifeGuard m_life;
};

// Shows the dialog on the navigator nearest `context` over `settings`;
// completes when it has closed.
QCoro::Task<void> showRelayUrlDialog(QQuickItem *context, std::shared_ptr<SettingsService> settings,
                                     const i18n::Translations &texts);

} // namespace zorvan
