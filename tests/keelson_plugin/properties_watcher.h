/*
 * Records the changed properties of each signal delivered to the slot and extracts track titles
 * from them on request. Signals arrive through the event loop, so it must run before titles() has
 * anything to show.
 */
#pragma once

#include <QDBusArgument>
#include <QObject>
#include <QStringList>
#include <QVariantMap>

namespace keelson::test {

// Collects the PropertiesChanged signals of a bus object.
class PropertiesWatcher : public QObject
{
    Q_OBJECT
public:
    QList<QVariantMap> changes;

    // The titles the signalled metadata carried, in order.
    QStringList titles() const
    {
        QStringList found;
        for (const QVariantMap &change : changes) {
            const QVariant metadata = change.value(QStringLiteral("Metadata"));
            QVariantMap map;
            // A map nested in a D-Bus variant arrives still marshalled as a QDBusArgument and has
            // to be streamed out; toMap() covers a plain map, and gives an empty one when the
            // change has no Metadata.
            if (metadata.canConvert<QDBusArgument>())
                metadata.value<QDBusArgument>() >> map;
            else
                map = metadata.toMap();
            if (map.contains(QStringLiteral("xesam:title")))
                found.append(map.value(QStringLiteral("xesam:title")).toString());
        }
        return found;
    }

public Q_SLOTS:
    void changed(const QString &, const QVariantMap &properties, const QStringList &) { changes.append(properties); }
};

} // namespace keelson::test
