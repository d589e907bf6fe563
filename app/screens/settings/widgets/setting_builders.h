#pragma once

#include "app/screens/settings/widgets/setting_binding.h"
#include "app/services/settings/settings_keys.h"

#include <QObject>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <vector>

namespace zorvan {

// The current value of one preference for a screen to follow: QML binds to
// `value`, C++ connects to `valueChanged`, which fires on every change of
// the key from anywhere (a row, another page, an import, a reset). Made by a
// screen's state for a key of its own (create()), which throws the settings
// service's StateError while start-up has not initialised it. UI thread only.
class SettingValueBuilder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings screen's state for one of its preferences")
    Q_PROPERTY(QVariant value READ value NOTIFY valueChanged)

public:
    // `toVariant` gives what QML reads of a value; QVariant::fromValue when
    // not given (an enumeration without a Q_ENUM is better handed over by name).
    template <typename T>
    static SettingValueBuilder *create(const PreferenceServices &preferences, const Pref<T> &pref, QObject *parent,
                                       std::function<QVariant(const T &)> toVariant = {})
    {
        const SettingBinding<T> binding(preferences, pref);
        if (!toVariant)
            toVariant = [](const T &value) { return QVariant::fromValue(value); };
        auto *builder = new SettingValueBuilder(
                binding.key(), [binding, toVariant] { return toVariant(binding.value()); }, parent);
        binding.follow(builder, [builder] { Q_EMIT builder->valueChanged(); });
        return builder;
    }

    QVariant value() const { return m_read(); }
    const QString &key() const { return m_key; }

Q_SIGNALS:
    void valueChanged();

private:
    SettingValueBuilder(QString key, std::function<QVariant()> read, QObject *parent);

    QString m_key;
    std::function<QVariant()> m_read;
};

// Tells `changed` whenever any of a list of preferences changes, for a part
// of a screen that depends on several (QML binds to `revision`, which goes up
// with every change). The listened holders are bound once per list: giving
// an equal list of keys (the same keys in the same order) keeps them, any
// other list binds afresh. Binding throws the settings service's StateError
// while start-up has not initialised it. UI thread only.
class SettingsBuilder : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by a settings screen's state for the preferences a part of it follows")
    Q_PROPERTY(int revision READ revision NOTIFY changed)

public:
    SettingsBuilder(const PreferenceServices &preferences, PrefList prefs, QObject *parent = nullptr);
    ~SettingsBuilder() override;

    // Follows `prefs` from now on; true when that took a new binding (the
    // keys differ from the ones followed, element by element).
    bool setPrefs(PrefList prefs);
    QStringList keys() const { return m_keys; }
    int revision() const { return m_revision; }

Q_SIGNALS:
    void changed();

private:
    void bind(const PrefList &prefs);
    void unbind();

    std::shared_ptr<SettingsService> m_settings;
    QStringList m_keys;
    std::vector<QMetaObject::Connection> m_connections;
    int m_revision = 0;
};

} // namespace zorvan
