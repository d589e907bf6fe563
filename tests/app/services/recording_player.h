/*
 * Stands in for a player in tests: the overridden calls append their arguments to public lists, or
 * count themselves, and finish without waiting for anything. A test fills `properties` and
 * `failing` beforehand and reads the lists afterwards.
 */
#pragma once

#include "tests/app/services/fake_player.h"

#include <QList>
#include <QSet>
#include <QStringList>

#include <utility>

namespace zorvan::test {

// A fake player that records property writes, commands, opens and seeks, and
// answers property reads from `properties`; writes of names in `failing` throw.
class RecordingPlayer : public FakePlayer
{
public:
    QList<std::pair<QString, QString>> writes;
    QList<QStringList> commands;
    QList<std::pair<Media, OpenOptions>> opens;
    QList<PlayerDuration> seeks;
    // Filled by the test alone. setProperty() does not touch it, so reading a property after
    // writing it still gives the value set here.
    QHash<QString, QString> properties;
    QSet<QString> failing;
    int plays = 0;

    QCoro::Task<> setProperty(QString name, QString value) override
    {
        // The check comes before the append, so a refused write leaves no trace in `writes`. As
        // this is a coroutine, the exception reaches the caller when the task is awaited.
        if (failing.contains(name))
            throw std::runtime_error("property refused");
        writes.append({name, value});
        co_return;
    }
    QCoro::Task<std::optional<QString>> getProperty(QString name) override
    {
        // A name that is not in `properties` gives nullopt, which differs from one stored with an
        // empty value.
        const auto found = properties.constFind(name);
        co_return found == properties.constEnd() ? std::nullopt : std::optional<QString>(*found);
    }
    QCoro::Task<> command(QStringList args) override
    {
        commands.append(args);
        co_return;
    }
    QCoro::Task<> open(Media media, OpenOptions options) override
    {
        opens.append({std::move(media), options});
        co_return;
    }
    QCoro::Task<> seek(PlayerDuration position) override
    {
        seeks.append(position);
        co_return;
    }
    QCoro::Task<> play() override
    {
        ++plays;
        co_return;
    }
    // The writes of one property, in order.
    QStringList writesOf(const QString &name) const
    {
        // With the writes (a, 1), (b, 2), (a, 3), asking for a gives 1, 3; repeated values are
        // kept.
        QStringList values;
        for (const auto &[key, value] : writes)
            if (key == name)
                values.append(value);
        return values;
    }
};

} // namespace zorvan::test
