#pragma once

#include "app/widgets/dialogs/download_options_dialogs.h"
#include "tests/app/downloads/services/sync_rule_test_support.h"

#include <QList>

namespace zorvan::test {

// A screen whose dialogs answer from scripts: each picker takes the next
// answer (the value of the option with that label; an unknown label
// dismisses it) and records its title, options and switch.
class ScriptedDialogHost final : public DownloadDialogHost
{
public:
    i18n::LocaleSettings locale;
    bool mounted = true;
    QList<QString> pickerAnswers; // option labels
    // A nullopt entry plays a cancelled input, and so does an empty list.
    QList<std::optional<QString>> textAnswers;
    // Shared by confirmDeletion and showConfirm, so a flow that reaches both takes from this one
    // list in call order.
    QList<bool> confirmAnswers;
    QList<std::optional<bool>> listRemovalAnswers;
    // Flipped before the picker with a switch answers.
    std::optional<bool> flipToggleTo;
    // Not consumed like the answer lists: it holds for each call until changed. Reset it to play a
    // dismissed version choice.
    std::optional<DownloadVersionConfig> version = DownloadVersionConfig{};
    std::optional<bool> includeSpecials = true;
    QStringList written;

    // Confirm messages and list removal titles land here too, so an index here matches one in
    // pickerOptions only while pickers alone were shown.
    QStringList pickerTitles;
    QList<QStringList> pickerOptions;
    // One flat list across all pickers, while pickerOptions keeps one entry per picker.
    QList<int> pickerIcons;
    QStringList toggles;
    QStringList textTitles;
    QStringList textHints;
    // Stays set after the dialog has answered, so a test can try further inputs on it.
    std::function<std::optional<QString>(const QString &)> lastValidator;
    QStringList successes;
    QStringList errors;

    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    QCoro::Task<bool> confirmDeletion(DeleteConfirmationRequest) override
    {
        co_return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
    }
    void showSuccessSnackBar(const QString &text) override { successes.append(text); }
    void showErrorSnackBar(const QString &text) override { errors.append(text); }
    bool isMounted() const override { return mounted; }
    QCoro::Task<QVariant> showOptionPicker(OptionPickerRequest request) override
    {
        pickerTitles.append(request.title);
        QStringList labels;
        for (const DialogOption &option : request.options) {
            labels.append(option.label);
            pickerIcons.append(option.icon);
        }
        pickerOptions.append(labels);
        if (request.toggle) {
            toggles.append(request.toggle->label);
            // flipToggleTo is not cleared here, so later pickers with a switch are flipped as well
            // until the test resets it.
            if (flipToggleTo && request.toggle->onChanged)
                request.toggle->onChanged(*flipToggleTo);
        }
        const QString answer = pickerAnswers.isEmpty() ? QString() : pickerAnswers.takeFirst();
        // A label misspelled in a test matches nothing and so looks like a cancelled flow, not
        // like a script error.
        for (const DialogOption &option : request.options) {
            if (option.label == answer)
                co_return QVariant(option.value);
        }
        co_return QVariant();
    }
    QCoro::Task<std::optional<QString>> showTextInput(TextInputDialogRequest request) override
    {
        textTitles.append(request.title);
        textHints.append(request.hintText);
        lastValidator = request.validator;
        std::optional<QString> answer = textAnswers.isEmpty() ? std::nullopt : textAnswers.takeFirst();
        // A value returned by the validator means refusal, so a refused answer reaches the flow as
        // nullopt, just like a cancel.
        if (answer && request.validator && request.validator(*answer))
            answer.reset(); // the dialog keeps refusing it until cancelled
        co_return answer;
    }
    QCoro::Task<bool> showConfirm(ConfirmDialogRequest request) override
    {
        pickerTitles.append(request.message);
        co_return confirmAnswers.isEmpty() ? false : confirmAnswers.takeFirst();
    }
    QCoro::Task<std::optional<bool>> showListSyncRuleRemoval(QString title) override
    {
        pickerTitles.append(title);
        co_return listRemovalAnswers.isEmpty() ? std::nullopt : listRemovalAnswers.takeFirst();
    }
    QCoro::Task<std::optional<DownloadVersionConfig>>
    resolveDownloadVersion(MediaItem, std::shared_ptr<MediaServerClient>) override
    {
        co_return std::optional<DownloadVersionConfig>(version);
    }
    std::optional<bool> includeSpecialsSetting() const override { return includeSpecials; }
    void setIncludeSpecialsSetting(bool value) override
    {
        includeSpecials = value;
        written.append(value ? QStringLiteral("true") : QStringLiteral("false"));
    }
};

// The downloads state behind the dialogs: the real sync rules over the fake
// host, and queue requests that answer `queueAnswer` and are recorded.
class RecordingDownloadRequests final : public DownloadRequests
{
public:
    // Only a reference to the servers is kept, so they have to outlive this object.
    RecordingDownloadRequests(SyncRuleDownloadsHost &host, SyncRuleExecutorServices services,
                              const SyncRuleServers &servers)
        : rules(host, std::move(services)), m_servers(servers)
    {}

    // One record per item. A single request fills options and leaves filter empty; a list request
    // sets filter, leaves options at their defaults, and has a ruleKey only if a rule came with
    // it.
    struct Queued
    {
        QString key;
        DownloadQueueOptions options;
        std::optional<DownloadFilter> filter;
        std::optional<QString> ruleKey;
    };

    DownloadSyncRules rules;
    // Returned whatever was recorded: one request can answer 7 episodes.
    int queueAnswer = 1;
    // While set, both queue methods throw it before they record anything. It stays set until the
    // test clears it.
    std::exception_ptr queueFailure;
    QList<Queued> queued;

    DownloadSyncRules &syncRules() override { return rules; }
    const SyncRuleServers &servers() const override { return m_servers; }
    QCoro::Task<int> queueDownload(MediaItem item, std::shared_ptr<MediaServerClient>, DownloadVersionConfig,
                                   DownloadQueueOptions options) override
    {
        if (queueFailure)
            std::rethrow_exception(queueFailure);
        queued.append({item.globalKey(), options, std::nullopt, std::nullopt});
        co_return int(queueAnswer);
    }
    QCoro::Task<int> queueListDownload(QList<MediaItem> items, std::shared_ptr<MediaServerClient>,
                                       DownloadFilter filter, std::optional<db::SyncRuleItem> rule) override
    {
        if (queueFailure)
            std::rethrow_exception(queueFailure);
        // An empty list records nothing and still answers queueAnswer.
        for (const MediaItem &item : items)
            queued.append({item.globalKey(),
                           {},
                           filter,
                           rule ? std::optional<QString>(rule->globalKey) : std::optional<QString>()});
        co_return int(queueAnswer);
    }

private:
    const SyncRuleServers &m_servers;
};

} // namespace zorvan::test
