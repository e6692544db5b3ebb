#include "ZephraCommon/jsi/jsi/JSIDynamic.h"

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zephra::jsi {

namespace {

// ---- dynamic to script ----

class ScriptValueBuilder {
public:
    explicit ScriptValueBuilder(Runtime& runtime)
        : m_runtime(runtime)
    {
    }

    Value build(const dynamic& input)
    {
        Value result = convertShallow(input);
        while (!m_pending.empty()) {
            Pending pending = std::move(m_pending.back());
            m_pending.pop_back();
            if (pending.source->isArray())
                fillArray(*pending.source, std::move(pending.target).getArray(m_runtime));
            else
                fillObject(*pending.source, pending.target);
        }
        return result;
    }

private:
    // A container made but not yet filled.
    struct Pending {
        const dynamic* source;
        Object target;
    };

    // Scalars convert at once; containers are made empty and queued to be filled.
    Value convertShallow(const dynamic& value)
    {
        switch (value.type()) {
        case dynamic::Type::Null:
            return Value::null();
        case dynamic::Type::Bool:
            return Value(value.getBool());
        case dynamic::Type::Int64:
            return Value(static_cast<double>(value.getInt()));
        case dynamic::Type::Double:
            return Value(value.getDouble());
        case dynamic::Type::String:
            return String::createFromUtf8(m_runtime, value.getString());
        case dynamic::Type::Array: {
            Array array(m_runtime, value.size());
            m_pending.push_back({ &value, Value(m_runtime, array).getObject(m_runtime) });
            return array;
        }
        case dynamic::Type::Object: {
            Object object(m_runtime);
            m_pending.push_back({ &value, Value(m_runtime, object).getObject(m_runtime) });
            return object;
        }
        }
        return Value::null();
    }

    void fillArray(const dynamic& source, const Array& array)
    {
        size_t index = 0;
        for (auto const& element : source.getArray())
            array.setValueAtIndex(m_runtime, index++, convertShallow(element));
    }

    void fillObject(const dynamic& source, const Object& target)
    {
        // Defined, not assigned: an inherited setter never runs and "__proto__" stays data.
        for (auto const& [key, member] : source.items())
            target.createDataProperty(m_runtime, propertyName(key), convertShallow(member));
    }

    // Optimization: arrays of like objects repeat their keys, so names are made once per
    // conversion (up to a bound, for data whose keys never repeat). The keys live in the source,
    // which outlives the conversion.
    const PropNameID& propertyName(const std::string& key)
    {
        if (auto found = m_names.find(key); found != m_names.end())
            return found->second;
        if (m_names.size() >= kMaxCachedNames) {
            m_uncachedName = PropNameID::forUtf8(m_runtime, key);
            return *m_uncachedName;
        }
        return m_names.emplace(std::string_view(key), PropNameID::forUtf8(m_runtime, key)).first->second;
    }

    static constexpr size_t kMaxCachedNames = 1024;
    Runtime& m_runtime;
    std::vector<Pending> m_pending;
    std::unordered_map<std::string_view, PropNameID> m_names;
    std::optional<PropNameID> m_uncachedName;
};

// ---- script to dynamic ----

class DynamicBuilder {
public:
    explicit DynamicBuilder(Runtime& runtime)
        : m_runtime(runtime)
    {
    }

    dynamic build(const Value& input)
    {
        dynamic result;
        convertShallow(input, result, kNoContainer);
        while (!m_pending.empty()) {
            Pending pending = m_pending.back();
            m_pending.pop_back();
            const Container& container = m_containers[pending.container];
            if (container.isArray)
                fillArray(container.object.getArray(m_runtime), *pending.slot, pending.container);
            else
                fillObject(container.object, *pending.slot, pending.container);
        }
        return result;
    }

private:
    static constexpr size_t kNoContainer = size_t(-1);

    // Every container met, with the container that holds it: the chain of holders is what a cycle
    // check walks.
    struct Container {
        Object object;
        bool isArray;
        size_t holder;
        size_t depth;
    };
    // An output slot to fill from a container. Slots never move once handed out: each container's
    // slots are all made before any of them is queued.
    struct Pending {
        dynamic* slot;
        size_t container;
    };

    void convertShallow(const Value& value, dynamic& slot, size_t holder)
    {
        switch (value.kind()) {
        case Value::Kind::Undefined:
        case Value::Kind::Null:
            slot = nullptr;
            return;
        case Value::Kind::Boolean:
            slot = value.getBool();
            return;
        case Value::Kind::Number:
            slot = value.getNumber();
            return;
        case Value::Kind::String:
            slot = value.getString(m_runtime).utf8(m_runtime);
            return;
        case Value::Kind::Object:
            break;
        case Value::Kind::Symbol:
            throw JSError(m_runtime, "JS Symbols are not convertible to dynamic");
        case Value::Kind::BigInt:
            throw JSError(m_runtime, "JS BigInts are not convertible to dynamic");
        default:
            throw JSError(m_runtime, "Value is not convertible to dynamic");
        }

        Object object = value.getObject(m_runtime);
        if (object.isFunction(m_runtime))
            throw JSError(m_runtime, "JS Functions are not convertible to dynamic");
        bool isArray = object.isArray(m_runtime);
        slot = isArray ? dynamic(dynamic::Array()) : dynamic::object();
        size_t depth = holder == kNoContainer ? 1 : m_containers[holder].depth + 1;
        checkForCycle(object, holder, depth);
        m_containers.push_back({ std::move(object), isArray, holder, depth });
        m_pending.push_back({ &slot, m_containers.size() - 1 });
    }

    // An object that contains itself would make the conversion endless. The check runs only at
    // depths that are powers of two and then walks the whole chain of holders: once a chain runs
    // around a cycle of length L entered at depth E, the first power of two at or past E + L finds
    // the repeat, and the walks cost at most twice the depth reached, so acyclic data pays in
    // proportion to its size.
    void checkForCycle(const Object& object, size_t holder, size_t depth)
    {
        if (depth < 2 || (depth & (depth - 1)) != 0)
            return;
        for (size_t ancestor = holder; ancestor != kNoContainer; ancestor = m_containers[ancestor].holder) {
            if (Object::strictEquals(m_runtime, object, m_containers[ancestor].object))
                throw JSError(m_runtime, "JS Objects that contain themselves (cycles) are not convertible to dynamic");
        }
    }

    void fillArray(const Array& array, dynamic& output, size_t container)
    {
        size_t length = array.size(m_runtime);
        if (length > kMaxConvertibleArrayLength) {
            throw JSError(m_runtime, "JS Array of length " + std::to_string(length) + " is too long to convert to dynamic (the limit is " + std::to_string(kMaxConvertibleArrayLength) + ")");
        }
        auto& elements = output.getArray();
        elements.resize(length);
        for (size_t i = 0; i < length; ++i)
            convertShallow(array.getValueAtIndex(m_runtime, i), elements[i], container);
    }

    void fillObject(const Object& object, dynamic& output, size_t container)
    {
        Array names = object.getPropertyNames(m_runtime);
        size_t count = names.size(m_runtime);
        std::vector<Value> values;
        values.reserve(count);
        auto& members = output.getObject();
        members.reserve(count);
        for (size_t i = 0; i < count; ++i) {
            Value name = names.getValueAtIndex(m_runtime, i);
            if (!name.isString())
                throw JSError(m_runtime, "Property name is not a string");
            String key = std::move(name).getString(m_runtime);
            Value value = object.getProperty(m_runtime, key);
            if (value.isUndefined())
                continue;
            if (value.isObject() && value.getObject(m_runtime).isFunction(m_runtime))
                value = Value::null();
            // Own property names are distinct, so no key is looked up before it is added.
            members.appendUnique(key.utf8(m_runtime), nullptr);
            values.push_back(std::move(value));
        }
        auto& entries = members.entries();
        for (size_t i = 0; i < values.size(); ++i)
            convertShallow(values[i], entries[i].second, container);
    }

    Runtime& m_runtime;
    std::vector<Container> m_containers;
    std::vector<Pending> m_pending;
};

} // namespace

namespace {

// ---- dynamic to script through the engine's JSON reader ----

// Containers of fewer values than this are built directly: the JSON route's fixed cost (the text,
// a script string, the reader's set-up) outweighs what it saves on them.
constexpr size_t kMinimumValuesForJson = 256;

// Whether value holds at least kMinimumValuesForJson values, counted breadth-first with an early
// stop, so that the count costs little however large the value is.
bool isLargeContainer(const dynamic& root)
{
    if (!root.isArray() && !root.isObject())
        return false;
    std::vector<const dynamic*> queue { &root };
    size_t values = 1;
    for (size_t next = 0; next < queue.size(); ++next) {
        const dynamic& container = *queue[next];
        values += container.size();
        if (values >= kMinimumValuesForJson)
            return true;
        if (container.isArray()) {
            for (auto const& element : container.getArray()) {
                if (element.isArray() || element.isObject())
                    queue.push_back(&element);
            }
        } else {
            for (auto const& [key, member] : container.items()) {
                if (member.isArray() || member.isObject())
                    queue.push_back(&member);
            }
        }
    }
    return false;
}

} // namespace

Value scriptValueFromDynamic(Runtime& runtime, const dynamic& value)
{
    // Optimization: the engine's JSON reader builds objects with their final shape at once, which
    // member-by-member definition cannot. It is taken only where it builds the same: the text reads
    // back exactly (toJsonIfExact: finite numbers, valid UTF-8), 64-bit integers become the nearest
    // double either way, and an object's keys are unique, so JSON.parse defines each once as an
    // own data property in the same order.
    if (isLargeContainer(value)) {
        if (std::optional<std::string> json = toJsonIfExact(value))
            return Value::createFromJsonUtf8(runtime, reinterpret_cast<const uint8_t*>(json->data()), json->size());
    }
    return ScriptValueBuilder(runtime).build(value);
}

dynamic dynamicFromScriptValue(Runtime& runtime, const Value& value)
{
    return DynamicBuilder(runtime).build(value);
}

} // namespace zephra::jsi
