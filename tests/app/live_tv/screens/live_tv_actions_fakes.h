#pragma once

#include "app/live_tv/screens/live_tv_actions.h"
#include "app/live_tv/screens/record_options_sheet.h"
#include "app/live_tv/screens/recording_actions.h"
#include "tests/support/fake_media_server_client.h"

#include <QHash>
#include <QObject>

#include <functional>
#include <memory>

namespace zorvan::test {

// A live TV side with a DVR: the schedule, the rule lookup and the DVR
// writes answer from the fields below, each failing when its failure is set.
// The job and rule lists and the cancel also record their name in `calls`,
// await `beforeCall(name)` when set (a delay on the test clock) and fail with
// `failures[name]` when set.
class FakeDvrLiveTv final : public FakeLiveTvSupport, public LiveTvDvrSupport
{
public:
    QList<MediaGrabOperation> scheduled;
    QList<MediaSubscription> rules;
    QStringList cancelled;
    QStringList calls;
    QHash<QString, std::exception_ptr> failures;
    std::function<QCoro::Task<void>(QString)> beforeCall;

    QList<LiveTvProgram> schedule;
    std::exception_ptr scheduleFailure;
    int scheduleCalls = 0;
    QList<MediaSubscription> mapping;
    std::exception_ptr mappingFailure;
    QStringList mappingAsked; // "<provider>/<ids joined by ,>", one per lookup
    QStringList deleted;

    QCoro::Task<QList<LiveTvProgram>> fetchSchedule(QDateTime, QDateTime) override
    {
        ++scheduleCalls;
        if (scheduleFailure)
            std::rethrow_exception(scheduleFailure);
        co_return decltype(schedule)(schedule);
    }
    QCoro::Task<QList<LiveTvDvr>> fetchDvrs() override { co_return QList<LiveTvDvr>(); }
    QCoro::Task<QList<MediaGrabOperation>> fetchScheduledRecordings() override
    {
        co_await enter(QStringLiteral("fetchScheduledRecordings"));
        co_return decltype(scheduled)(scheduled);
    }
    QCoro::Task<QList<MediaSubscription>> fetchRecordingRules(bool) override
    {
        co_await enter(QStringLiteral("fetchRecordingRules"));
        co_return decltype(rules)(rules);
    }
    QCoro::Task<QList<SubscriptionTemplate>> getSubscriptionTemplate(QString) override
    {
        co_return QList<SubscriptionTemplate>();
    }
    QCoro::Task<QList<MediaSubscription>> fetchSubscriptionMapping(QString provider, QStringList ids) override
    {
        mappingAsked.append(provider + QLatin1Char('/') + ids.join(QLatin1Char(',')));
        if (mappingFailure)
            std::rethrow_exception(mappingFailure);
        co_return decltype(mapping)(mapping);
    }
    QCoro::Task<std::optional<MediaSubscription>> createRecordingRule(MediaSubscriptionCreateRequest) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<std::optional<MediaSubscription>> updateRecordingRule(QString, QList<std::pair<QString, Json>>) override
    {
        co_return std::nullopt;
    }
    QCoro::Task<void> deleteRecordingRule(QString ruleKey) override
    {
        deleted.append(ruleKey);
        co_return;
    }
    QCoro::Task<void> processRecordingRules() override { co_return; }
    QCoro::Task<void> cancelGrab(QString operationKey) override
    {
        co_await enter(QStringLiteral("cancelGrab"));
        cancelled.append(operationKey);
    }
    QCoro::Task<void> reloadGuide(QString) override { co_return; }

private:
    QCoro::Task<void> enter(QString name)
    {
        calls.append(name);
        if (beforeCall)
            co_await beforeCall(name);
        if (const std::exception_ptr failure = failures.value(name))
            std::rethrow_exception(failure);
    }
};

// A Plex-like client whose live TV side has the DVR above.
class FakeDvrClient final : public FakeMediaServerClientT<>
{
public:
    using FakeMediaServerClientT::FakeMediaServerClientT;
    FakeDvrLiveTv dvr;
    LiveTvSupport &liveTv() override { return dvr; }
};

// The servers a screen reaches, and what it tuned and opened.
class RecordingLiveTvEnvironment final : public LiveTvActionsEnvironment
{
public:
    QHash<QString, std::shared_ptr<MediaServerClient>> clients;
    QStringList tuned; // channel keys
    QList<ProgramDetailsContent> opened;

    std::shared_ptr<MediaServerClient> clientForServer(const QString &serverId) const override
    {
        return clients.value(serverId);
    }
    QCoro::Task<void> tune(QQuickItem *, LiveTvChannel channel, QList<LiveTvChannel>) override
    {
        tuned.append(channel.key);
        co_return;
    }
    void showProgramDetailsSheet(QQuickItem *, ProgramDetailsContent content) override
    {
        opened.append(std::move(content));
    }
};

// A screen that records what the actions showed. The record options sheet
// is driven by `user` (then saved unless it closed), the dialogs answer
// `confirm` and `pick`.
class ScriptedRecordingHost final : public RecordingActionsHost
{
public:
    explicit ScriptedRecordingHost(const i18n::Translations &texts) : m_texts(texts) {}

    const i18n::Translations &texts() const override { return m_texts; }
    bool isMounted() const override { return mounted; }
    void showSnackBar(const QString &text, SnackBarType type) override { snackBars.append({text, type}); }
    QCoro::Task<bool> showConfirm(ConfirmDialogRequest request) override
    {
        confirms.append(request.title);
        co_return bool(confirm);
    }
    QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest) override { co_return QVariant(pick); }
    QCoro::Task<std::optional<RecordOutcome>> pushRecordOptions(RecordOptionsSheetState *sheet) override
    {
        auto outcome = std::make_shared<std::optional<RecordOutcome>>();
        auto done = std::make_shared<bool>(false);
        QObject::connect(sheet, &RecordOptionsSheetState::finished, sheet, [outcome, done](const QVariant &value) {
            if (!value.isNull())
                *outcome = RecordOutcome(value.toInt());
            *done = true;
        });
        co_await sheet->loadLibraries();
        if (user)
            co_await user(*sheet);
        if (!*done)
            co_await sheet->saveNow();
        if (!*done)
            sheet->dismissed();
        const std::optional<RecordOutcome> result = *outcome;
        co_return result;
    }
    SettingsService *settings() const override { return nullptr; }

    QList<std::pair<QString, SnackBarType>> snackBars;
    QStringList confirms;
    bool mounted = true;
    bool confirm = true;
    QVariant pick;
    std::function<QCoro::Task<void>(RecordOptionsSheetState &)> user;

private:
    const i18n::Translations &m_texts;
};

} // namespace zorvan::test
