/*
 * Plays the platform side of a method channel and of its "/events" channel for tests. A call is
 * written to calls first; then it is parked in heldResults if its method is in held, and otherwise
 * answered from answers or with a default value. Events go the other way, through the sink that
 * the listen handler stores and the cancel handler drops. Tests change answers and held between
 * calls and read calls back as short text lines.
 */
#pragma once

// A recording stand-in for the runner's player plug-in on the platform end of
// a messenger: it logs every call, answers from per-method rules (at once, with
// an error, or held until the test releases it) and pushes events.

#include "engine/binary_messenger.h"
#include "engine/event_channel.h"
#include "engine/method_channel.h"

#include <QString>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

namespace zorvan::test {

struct RecordedCall
{
    QString method;
    engine::Value arguments;
    // "command" words joined by spaces; "setProperty" as "name=value".
    QString summary() const
    {
        if (method == u"command") {
            QStringList words;
            for (const engine::Value &w : arguments[u"args"].toList())
                words << w.asString();
            return QStringLiteral("command ") + words.join(QLatin1Char(' '));
        }
        if (method == u"setProperty")
            return QStringLiteral("set ") + arguments[u"name"].asString() + QLatin1Char('=')
                    + arguments[u"value"].asString();
        // The id is part of the text, as in "observe volume#6", so a test can tell a repeated
        // registration from the first one.
        if (method == u"observeProperty")
            return QStringLiteral("observe ") + arguments[u"name"].asString() + QLatin1Char('#')
                    + QString::number(arguments[u"id"].toInt64());
        return method;
    }
};

class FakePlayerRunner
{
public:
    using Answer = std::function<engine::MethodResponse(const engine::MethodCall &)>;

    FakePlayerRunner(engine::BinaryMessenger platform, const QString &channel)
        : m_methods(channel, platform), m_events(channel + QStringLiteral("/events"), platform)
    {
        m_methods.setMethodCallHandler([this](const engine::MethodCall &call, std::unique_ptr<engine::MethodResult> r) {
            // Recorded before the held check, so a call still waiting for its answer already shows
            // in calls and count().
            calls.push_back({call.method, call.arguments});
            // Holding wins over a rule in answers: the rule is not even run for a held call.
            if (held.count(call.method)) {
                heldResults.emplace_back(call.method, std::move(r));
                return;
            }
            engine::MethodResponse answer = engine::MethodResponse::success(defaultValue(call.method));
            if (auto it = answers.find(call.method); it != answers.end())
                answer = it->second(call);
            deliver(*r, answer);
        });
        m_events.setStreamHandler(std::make_unique<engine::StreamHandlerFunctions>(
                [this](const engine::Value &, std::unique_ptr<engine::EventSink> sink) {
                    // A second listen replaces the sink of the first, so events go to the latest
                    // listener.
                    ++listens;
                    m_sink = std::move(sink);
                    return std::optional<engine::MethodError>();
                },
                [this](const engine::Value &) {
                    ++cancels;
                    m_sink.reset();
                    return std::optional<engine::MethodError>();
                }));
    }

    void push(const engine::Value &event)
    {
        // Without a listener the event is dropped, not queued for a later one.
        if (m_sink)
            m_sink->success(event);
    }
    void property(int id, const engine::Value &value)
    {
        // A property notice is the two-element list of observation id and value, with no name in
        // it.
        push(engine::Value(engine::ValueList{engine::Value(id), value}));
    }
    void event(const QString &name, engine::ValueMap data = {})
    {
        engine::ValueMap map{{QStringLiteral("type"), engine::Value(QStringLiteral("event"))},
                             {QStringLiteral("name"), engine::Value(name)}};
        // The "data" key is left out when empty, so a plain event has just "type" and "name".
        if (!data.isEmpty())
            map.insert(QStringLiteral("data"), engine::Value(data));
        push(engine::Value(map));
    }

    // Answers every held call of `method` with success.
    void release(const QString &method)
    {
        // Calls that arrive from here on are answered at once; only the ones already parked are
        // handled below.
        held.erase(method);
        for (auto &[m, r] : heldResults) {
            if (m == method && r)
                std::exchange(r, nullptr)->success(defaultValue(method));
        }
    }

    QStringList summaries() const
    {
        QStringList out;
        for (const auto &c : calls)
            out.append(c.summary());
        return out;
    }
    int count(const QString &method) const
    {
        return int(
                std::count_if(calls.begin(), calls.end(), [&](const RecordedCall &c) { return c.method == method; }));
    }

    std::vector<RecordedCall> calls;
    std::map<QString, Answer> answers;
    std::set<QString> held;
    std::vector<std::pair<QString, std::unique_ptr<engine::MethodResult>>> heldResults;
    int listens = 0;
    int cancels = 0;

private:
    static engine::Value defaultValue(const QString &method)
    {
        // These two answer with a flag, where true means success; other methods get an empty
        // value.
        if (method == u"initialize" || method == u"setVisible")
            return engine::Value(true);
        return {};
    }
    static void deliver(engine::MethodResult &r, const engine::MethodResponse &answer)
    {
        if (const engine::MethodError *e = answer.error())
            r.error(*e);
        else
            r.success(answer.value());
    }

    engine::MethodChannel m_methods;
    engine::EventChannel m_events;
    std::unique_ptr<engine::EventSink> m_sink;
};

} // namespace zorvan::test
