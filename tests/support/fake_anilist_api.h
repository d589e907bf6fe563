#pragma once

#include "app/trackers/services/oauth_proxy/oauth_proxy_auth.h"
#include "app/utils/json.h"
#include "tests/support/fake_http_server.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <deque>
#include <vector>

namespace zorvan::test {

// AniList's GraphQL endpoint on 127.0.0.1 (HTTPS with the test CA): every
// request is a POST to "/" of {"query": document, "variables": {...}}. The
// answer is picked by the document: the first rule whose text the document
// contains, one-time rules (answerNext()) ahead of the standing ones
// (answer()); a document no rule names gets 200 {"data": {}}.
class FakeAnilistApi
{
public:
    // One request as the endpoint read it.
    struct Call
    {
        QString query;
        Json variables; // null when the request had none
        RecordedRequest request;
    };

    explicit FakeAnilistApi(FakeHttpServer::Mode mode = FakeHttpServer::Mode::https);

    FakeHttpServer &http() { return m_http; }
    QUrl endpoint() const { return m_http.baseUrl(); }
    TrackerHttpClientMaker clients() const;

    // Answers every document containing `needle` from now on.
    void answer(const QString &needle, ScriptedResponse response);
    // Answers the next document containing `needle` only.
    void answerNext(const QString &needle, ScriptedResponse response);
    // 200 {"data": data}.
    static ScriptedResponse data(const Json &data);

    const QList<Call> &calls() const { return m_calls; }

private:
    struct Rule
    {
        QString needle;
        ScriptedResponse response;
    };
    ScriptedResponse respond(const RecordedRequest &request);

    FakeHttpServer m_http;
    std::vector<Rule> m_rules;
    std::deque<Rule> m_next;
    QList<Call> m_calls;
};

} // namespace zorvan::test
