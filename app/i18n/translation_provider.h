#pragma once

#include "app/i18n/translations.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QtQml/qqmlregistration.h>

class QQmlEngine;
class QJSEngine;

namespace zorvan::i18n {

class LocaleSettings;

// Hands the current locale's table to the screens: QML reads every text as
// `Texts.current.<group>.<key>` (or calls it with its named parameters, e.g.
// `Texts.current.music.trackCount({n: 2})`). `currentChanged` fires only when the
// handed-down table changes, that is when a switch to another locale has loaded.
// The locale state notifies the one provider it knows of every switch. The
// AppContext owns the provider and provides it to the QML engine.
class TranslationProvider : public QObject
{
    Q_OBJECT
    QML_NAMED_ELEMENT(Texts)
    QML_SINGLETON
    Q_PROPERTY(zorvan::i18n::Translations *current READ current NOTIFY currentChanged)

public:
    // Registers with `settings`, replacing any provider registered before.
    explicit TranslationProvider(LocaleSettings &settings, QObject *parent = nullptr);
    ~TranslationProvider() override;

    // The provider the composition root provided to `engine` (QmlSingletons).
    static TranslationProvider *create(QQmlEngine *, QJSEngine *engine);

    Translations *current() const { return m_current; }

Q_SIGNALS:
    void currentChanged();

private:
    friend class LocaleSettings;
    // Told of a switch; takes the current locale's table once it is loaded,
    // without holding up the switch.
    void localeSwitched();
    QCoro::Task<void> followSwitch();
    void handDown(Translations *table);

    LocaleSettings &m_settings;
    Translations *m_current;
    LifeGuard m_life;
};

} // namespace zorvan::i18n
