#include "tests/support/fake_anilist_api.h"

#include "app/utils/http/managed_http_client.h"
#include "app/utils/http/streamed_http_client.h"

namespace zorvan::test {

FakeAnilistApi::FakeAnilistApi(FakeHttpServer::Mode mode) : m_http(mode)
{
    m_http.on("POST", QStringLiteral("/"), [this](const RecordedRequest &request) { return respond(request); });
}

TrackerHttpClientMaker FakeAnilistApi::clients() const
{
    const QSslConfiguration ssl = m_http.clientSslConfiguration();
    return [ssl] { return std::shared_ptr<HttpStreamClient>(createPlatformClient(nullptr, ssl)); };
}

void FakeAnilistApi::answer(const QString &needle, ScriptedResponse response)
{
    m_rules.insert(m_rules.begin(), Rule{needle, std::move(response)});
}

void FakeAnilistApi::answerNext(const QString &needle, ScriptedResponse response)
{
    m_next.push_back(Rule{needle, std::move(response)});
}

ScriptedResponse FakeAnilistApi::data(const Json &data)
{
    return ScriptedResponse::json(QByteArray::fromStdString(Json{{"data", data}}.dump()));
}

ScriptedResponse FakeAnilistApi::respond(const RecordedRequest &request)
{
    Call call;
    call.request = request;
    const std::optional<Json> body = tryParseJson(request.body);
    if (!body || !body->is_object() || !body->contains("query") || !(*body)["query"].is_string())
        return ScriptedResponse::json(R"({"errors":[{"message":"Must provide query string."}]})", 400);
    call.query = QString::fromStdString((*body)["query"].get<std::string>());
    if (body->contains("variables"))
        call.variables = (*body)["variables"];
    m_calls.append(call);
    for (auto it = m_next.begin(); it != m_next.end(); ++it) {
        if (call.query.contains(it->needle)) {
            ScriptedResponse response = std::move(it->response);
            m_next.erase(it);
            return response;
        }
    }
    for (const Rule &rule : m_rules) {
        if (call.query.contains(rule.needle))
            return rule.response;
    }
    return data(Json::object());
}

} // namespace zorvan::test
