#include "app/media/items/field_table.h"

#include "app/utils/answer_bounds.h"
#include "app/utils/errors.h"
#include "app/utils/json/json_view.h"

#include <atomic>
#include <mutex>

namespace zorvan {

struct SharedJson::State
{
    // Set once the value is made; a value given at construction is made from
    // the start, so only deferred values ever take the lock.
    std::atomic<bool> made = false;
    std::mutex making;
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
    m_state->made.store(true, std::memory_order_relaxed);
}

SharedJson SharedJson::deferred(std::function<Json()> make)
{
    auto state = std::make_shared<State>();
    state->make = std::move(make);
    return SharedJson(std::move(state));
}

SharedJson SharedJson::deferred(JsonValue decoded)
{
    // A record of a large answer does not keep the whole answer alive: a
    // server that answers far more than was asked, or texts of megabytes,
    // would have every item it gave hold all of it. It is copied, bounded.
    if (decoded.documentBytes() > answer_bounds::kMaxSharedDocumentBytes)
        return SharedJson(
                json_view::toOwnedBounded(decoded, answer_bounds::kMaxTextLength, answer_bounds::kMaxNestedEntries));
    auto state = std::make_shared<State>();
    state->decoded = std::move(decoded);
    return SharedJson(std::move(state));
}

const Json &SharedJson::get() const
{
    State &state = *m_state;
    if (!state.made.load(std::memory_order_acquire)) {
        const std::lock_guard lock(state.making);
        if (!state.made.load(std::memory_order_relaxed)) {
            state.value = state.make ? state.make() : json_view::toOwned(state.decoded);
            // Lets go of what the value was made from.
            state.make = nullptr;
            state.decoded = JsonValue();
            state.made.store(true, std::memory_order_release);
        }
    }
    return state.value;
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
