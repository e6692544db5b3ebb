#include "storage/JsonMerge.h"

#include <nlohmann/json.hpp>

#include <optional>
#include <utility>
#include <vector>

namespace zephra {

namespace {

using Json = nlohmann::ordered_json;

std::optional<Json> parseObject(std::string_view text)
{
    Json value = Json::parse(text, nullptr, false);
    if (value.is_discarded() || !value.is_object())
        return std::nullopt;
    return value;
}

// Merges without recursion, so that deeply nested values cannot exhaust the stack. Each level is
// finished before its object members are visited: adding a member to an object moves the others,
// so pointers into it are taken only once it no longer changes.
void mergeInto(Json& target, const Json& source)
{
    std::vector<std::pair<Json*, const Json*>> pending { { &target, &source } };
    while (!pending.empty()) {
        auto [into, from] = pending.back();
        pending.pop_back();
        std::vector<std::string> nested;
        for (const auto& [key, value] : from->items()) {
            auto found = into->find(key);
            if (found != into->end() && found->is_object() && value.is_object())
                nested.push_back(key);
            else
                (*into)[key] = value;
        }
        for (const std::string& key : nested)
            pending.emplace_back(&(*into)[key], &(*from)[key]);
    }
}

} // namespace

Result<std::string> mergeJsonObjectTexts(std::string_view stored, std::string_view update)
{
    std::optional<Json> target = parseObject(stored);
    if (!target)
        return Error::withDescription(std::string(kJsonMergeErrorDomain), kStoredValueNotObject, "The stored value is not a JSON object.");
    std::optional<Json> source = parseObject(update);
    if (!source)
        return Error::withDescription(std::string(kJsonMergeErrorDomain), kNewValueNotObject, "The new value is not a JSON object.");
    mergeInto(*target, *source);
    return target->dump(-1, ' ', false, Json::error_handler_t::replace);
}

} // namespace zephra
