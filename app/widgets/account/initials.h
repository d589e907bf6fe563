#pragma once

#include <QColor>
#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace zorvan {

// The first user-perceived character of the trimmed name, upper-cased (a
// whole flag, a letter with its accents); "?" for an empty or blank name.
QString initialOf(const QString &name);

// An avatar's colour for a name: `primary` for an empty name, else one of
// eight fixed colours picked by a 31-bit rolling hash of the untrimmed name's
// UTF-16 units, so a name always gets the same colour.
QColor colorForName(const QString &name, const QColor &primary);

// The initials palette for QML (the profile avatar's fallback).
class Initials : public QObject
{
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON

public:
    using QObject::QObject;
    Q_INVOKABLE QString initialOf(const QString &name) const { return zorvan::initialOf(name); }
    Q_INVOKABLE QColor colorForName(const QString &name, const QColor &primary) const
    {
        return zorvan::colorForName(name, primary);
    }
};

} // namespace zorvan
