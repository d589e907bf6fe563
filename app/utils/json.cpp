#include "app/utils/json.h"

#include "app/utils/errors.h"
#include "app/utils/logging/app_logger.h"
#include "app/utils/logging/utils_log.h"

#include <algorithm>

namespace zorvan {

namespace {

struct TooDeep
{};

// The library's own builder of values, stopped at the first list or object past
// the limit. (Its parser keeps the nesting on the heap; a parse callback would do
// the same check at three times the cost.)
class DepthLimitedBuilder : public nlohmann::detail::json_sax_dom_parser<Json>
{
public:
    using json_sax_dom_parser::json_sax_dom_parser;
    bool start_object(std::size_t size)
    {
        enter();
        return json_sax_dom_parser::start_object(size);
    }
    bool start_array(std::size_t size)
    {
        enter();
        return json_sax_dom_parser::start_array(size);
    }
    bool end_object()
    {
        --m_depth;
        return json_sax_dom_parser::end_object();
    }
    bool end_array()
    {
        --m_depth;
        return json_sax_dom_parser::end_array();
    }

private:
    void enter()
    {
        if (++m_depth > kMaxJsonDepth)
            throw TooDeep{};
    }
    int m_depth = 0;
};

} // namespace

Json parseJson(std::string_view utf8)
{
    Json value;
    DepthLimitedBuilder builder(value);
    try {
        Json::sax_parse(utf8.begin(), utf8.end(), &builder);
        return value;
    } catch (const Json::parse_error &e) {
        throw jsonParseFailure(e.what(), std::clamp<std::size_t>(e.byte, 1, utf8.size() + 1));
    } catch (const Json::exception &e) { // a number out of range, say
        throw FormatException(QString::fromUtf8(e.what()));
    } catch (const TooDeep &) {
        throw FormatException(QStringLiteral("JSON text nested deeper than %1 levels").arg(kMaxJsonDepth));
    }
}

Json parseJson(const QByteArray &utf8)
{
    return parseJson(std::string_view(utf8.constData(), size_t(utf8.size())));
}

Json parseJson(const QString &text)
{
    return parseJson(text.toUtf8());
}

std::optional<Json> tryParseJson(std::string_view utf8)
{
    try {
        return parseJson(utf8);
    } catch (const FormatException &) {
        appLogger(lcCore()).debug(QStringLiteral("Text that is not JSON"), errorText(std::current_exception()));
        return std::nullopt;
    }
}

std::optional<Json> tryParseJson(const QByteArray &utf8)
{
    return tryParseJson(std::string_view(utf8.constData(), size_t(utf8.size())));
}

std::optional<Json> tryParseJson(const QString &text)
{
    return tryParseJson(text.toUtf8());
}

} // namespace zorvan
