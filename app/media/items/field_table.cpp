#include "app/media/items/field_table.h"

#include "app/utils/errors.h"
#include "app/utils/json/json_view.h"

#include <mutex>

namespace zorvan {

struct SharedJson::State
{
    std::once_flag made;
    // What the value is made from: a function, or a decoded value.
    std::function<Json()> make;
    JsonValue decoded;
    Json value;
};

// Every default value (each item starts with one) shares one empty object.
SharedJson::SharedJson()
{
    static const std::shared_ptr<State> empty = SharedJson(Json::object()).m_state;
    m_state = empty;
}

SharedJson::SharedJson(Json value) : m_state(std::make_shared<State>())
{
    m_state->value = std::move(value);
    std::call_once(m_state->made, [] {});
}

SharedJson SharedJson::deferred(std::function<Json()> make)
{
    auto state = std::make_shared<State>();
    state->make = std::move(make);
    return SharedJson(std::move(state));
}

SharedJson SharedJson::deferred(JsonValue decoded)
{
    auto state = std::make_shared<State>();
    state->decoded = std::move(decoded);
    return SharedJson(std::move(state));
}

const Json &SharedJson::get() const
{
    std::call_once(m_state->made, [this] {
        m_state->value = m_state->make ? m_state->make() : json_view::toOwned(m_state->decoded);
        // Lets go of what the value was made from.
        m_state->make = nullptr;
        m_state->decoded = JsonValue();
    });
    return m_state->value;
}

std::optional<QString> optionalTextMember(const Json &object, const char *key, const char *owner)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FormatException(QStringLiteral("%1: \"%2\" is not a text").arg(QLatin1String(owner), QLatin1String(key)));
    return QString::fromStdString(it->get<std::string>());
}

} // namespace zorvan
