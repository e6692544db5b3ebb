/*
 * Implements the tagged value. Scalars sit in the union, while strings, arrays and objects are
 * owned through heap pointers that destroy frees. Copying, destruction and equality walk nested
 * containers with explicit work lists instead of recursion, so depth costs heap rather than stack.
 * Accessors either check the tag exactly (get*) or convert between kinds (as*), and throw
 * TypeError on a mismatch. Objects keep entries in a vector in insertion order and add a hash
 * index from key to position once they reach kIndexThreshold entries; any change that moves
 * positions drops the index for a lazy rebuild.
 */
#include "dynamic/dynamic.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace zephra {

namespace {

// Children of a container being copied, compared or torn down, kept on the heap instead of the
// call stack so nesting depth is bounded by memory, not by the thread's stack.
template <typename T>
using WorkList = std::vector<T>;

bool isContainer(const dynamic& value) { return value.isArray() || value.isObject(); }

// Clamps instead of casting out of range: 1e19 becomes INT64_MAX, -1e19 becomes INT64_MIN and NaN
// becomes 0. In-range values truncate toward zero, so -3.7 becomes -3. The upper bound written as
// a double equals 2^63, one past INT64_MAX, which is why the test uses >=.
int64_t saturatingInt(double value)
{
    if (std::isnan(value))
        return 0;
    if (value >= 9223372036854775807.0)
        return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0)
        return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

std::string formatDouble(double value)
{
    // to_chars without a format writes the shortest text that reads back as the same double, so
    // 0.1 gives "0.1" and 2.0 gives "2", with no fraction.
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return std::string(buffer, result.ptr);
}

} // namespace

dynamic::dynamic(const char* value)
    : m_type(Type::String)
{
    // A null pointer becomes the empty string rather than being read.
    m_u.string = new std::string(value ? value : "");
}
dynamic::dynamic(std::string value)
    : m_type(Type::String)
{
    m_u.string = new std::string(std::move(value));
}
dynamic::dynamic(std::string_view value)
    : m_type(Type::String)
{
    m_u.string = new std::string(value);
}
dynamic::dynamic(Array value)
    : m_type(Type::Array)
{
    m_u.array = new Array(std::move(value));
}
dynamic::dynamic(Object value)
    : m_type(Type::Object)
{
    m_u.object = new Object(std::move(value));
}

dynamic dynamic::object() { return dynamic(Object()); }

dynamic dynamic::object(std::string key, dynamic value)
{
    Object entries;
    // The object is new, so there is no existing key to search for.
    entries.appendUnique(std::move(key), std::move(value));
    return dynamic(std::move(entries));
}

dynamic::dynamic(const dynamic& other)
    : m_type(Type::Null)
{
    copyFrom(other);
}
dynamic::dynamic(dynamic&& other) noexcept
    : m_type(Type::Null)
{
    moveFrom(std::move(other));
}

dynamic& dynamic::operator=(const dynamic& other)
{
    if (this != &other) {
        // Copies before destroying, so assigning a value's own descendant still reads live data,
        // and a throwing copy leaves this value unchanged.
        dynamic copy(other);
        destroy();
        moveFrom(std::move(copy));
    }
    return *this;
}

dynamic& dynamic::operator=(dynamic&& other) noexcept
{
    if (this != &other) {
        // Take other's value first: it may live inside this value.
        dynamic taken;
        taken.moveFrom(std::move(other));
        destroy();
        moveFrom(std::move(taken));
    }
    return *this;
}

dynamic::~dynamic() { destroy(); }

void dynamic::moveFrom(dynamic&& other) noexcept
{
    // Does not free what this holds: callers destroy first or start from Null. The source is reset
    // to Null so its destructor frees nothing.
    m_type = other.m_type;
    m_u = other.m_u;
    other.m_type = Type::Null;
    other.m_u = {};
}

// Tears the value down without recursion: containers nested inside are moved onto a work list
// and emptied one at a time, so each destructor that runs sees only scalar children.
void dynamic::destroy() noexcept
{
    switch (m_type) {
    case Type::String:
        delete m_u.string;
        break;
    case Type::Array:
    case Type::Object: {
        WorkList<dynamic> pending;
        // Nested containers are moved out of their parent and leave Null behind, so deleting the
        // parent only frees scalars and strings.
        auto takeChildren = [&pending](dynamic& container) {
            if (container.m_type == Type::Array) {
                for (auto& child : *container.m_u.array)
                    if (isContainer(child))
                        pending.push_back(std::move(child));
            } else {
                for (auto& entry : container.m_u.object->entries())
                    if (isContainer(entry.second))
                        pending.push_back(std::move(entry.second));
            }
        };
        takeChildren(*this);
        if (m_type == Type::Array)
            delete m_u.array;
        else
            delete m_u.object;
        while (!pending.empty()) {
            dynamic next = std::move(pending.back());
            pending.pop_back();
            takeChildren(next);
            // next now holds no nested containers, so its destructor does not come back here deeply.
        }
        break;
    }
    default:
        break;
    }
    m_type = Type::Null;
    m_u = {};
}

// Copies without recursion: each container is first copied shallowly (scalars in place, nested
// containers as empty shells), and the shells are filled from a work list.
void dynamic::copyFrom(const dynamic& other)
{
    auto shallow = [](const dynamic& source) -> dynamic {
        switch (source.m_type) {
        case Type::String:
            return dynamic(*source.m_u.string);
        case Type::Array:
            return dynamic(Array());
        case Type::Object:
            return dynamic(Object());
        default: {
            dynamic scalar;
            scalar.m_type = source.m_type;
            scalar.m_u = source.m_u;
            return scalar;
        }
        }
    };
    // Built in a local result and moved in only at the end, so this value is untouched if an
    // allocation throws part way.
    dynamic result = shallow(other);
    WorkList<std::pair<const dynamic*, dynamic*>> pending;
    if (isContainer(other))
        pending.emplace_back(&other, &result);
    while (!pending.empty()) {
        auto [source, target] = pending.back();
        pending.pop_back();
        if (source->m_type == Type::Array) {
            const Array& from = *source->m_u.array;
            Array& to = *target->m_u.array;
            to.reserve(from.size());
            for (const auto& child : from)
                to.push_back(shallow(child));
            // Pointers into to are taken only after every push_back, so no later growth of this
            // array can move an element that a pending pair points at. Filling a child never
            // touches its parent's vector.
            for (size_t i = 0; i < from.size(); ++i)
                if (isContainer(from[i]))
                    pending.emplace_back(&from[i], &to[i]);
        } else {
            const auto& from = source->m_u.object->entries();
            Object& to = *target->m_u.object;
            to.reserve(from.size());
            for (const auto& entry : from)
                to.appendUnique(entry.first, shallow(entry.second));
            auto& toEntries = to.entries();
            // Entry i of the copy pairs with entry i of the source because appendUnique adds them
            // in the same order.
            for (size_t i = 0; i < from.size(); ++i)
                if (isContainer(from[i].second))
                    pending.emplace_back(&from[i].second, &toEntries[i].second);
        }
    }
    moveFrom(std::move(result));
}

const char* dynamic::typeName(Type type)
{
    switch (type) {
    case Type::Null:
        return "null";
    case Type::Bool:
        return "boolean";
    case Type::Int64:
        return "int64";
    case Type::Double:
        return "double";
    case Type::String:
        return "string";
    case Type::Array:
        return "array";
    case Type::Object:
        return "object";
    }
    // Reached only for a tag outside the enum.
    return "unknown";
}

void dynamic::throwTypeError(Type expected) const
{
    // For example, getInt() on a string throws "TypeError: expected dynamic type 'int64', but had
    // type 'string'".
    throw TypeError(std::string("TypeError: expected dynamic type '") + typeName(expected) + "', but had type '"
        + typeName() + "'");
}

bool dynamic::getBool() const
{
    if (m_type != Type::Bool)
        throwTypeError(Type::Bool);
    return m_u.boolean;
}

int64_t dynamic::getInt() const
{
    if (m_type != Type::Int64)
        throwTypeError(Type::Int64);
    return m_u.integer;
}

double dynamic::getDouble() const
{
    if (m_type != Type::Double)
        throwTypeError(Type::Double);
    return m_u.number;
}

const std::string& dynamic::getString() const
{
    if (m_type != Type::String)
        throwTypeError(Type::String);
    return *m_u.string;
}

std::string& dynamic::getString()
{
    if (m_type != Type::String)
        throwTypeError(Type::String);
    return *m_u.string;
}

const dynamic::Array& dynamic::getArray() const
{
    if (m_type != Type::Array)
        throwTypeError(Type::Array);
    return *m_u.array;
}

dynamic::Array& dynamic::getArray()
{
    if (m_type != Type::Array)
        throwTypeError(Type::Array);
    return *m_u.array;
}

const dynamic::Object& dynamic::getObject() const
{
    if (m_type != Type::Object)
        throwTypeError(Type::Object);
    return *m_u.object;
}

dynamic::Object& dynamic::getObject()
{
    if (m_type != Type::Object)
        throwTypeError(Type::Object);
    return *m_u.object;
}

bool dynamic::asBool() const
{
    switch (m_type) {
    case Type::Bool:
        return m_u.boolean;
    case Type::Int64:
        return m_u.integer != 0;
    case Type::Double:
        // NaN counts as false even though it compares unequal to 0.
        return m_u.number != 0 && !std::isnan(m_u.number);
    case Type::String:
        if (*m_u.string == "true")
            return true;
        if (*m_u.string == "false")
            return false;
        // Any other string must parse as a number: "0" is false, "1.5" is true, and "yes" throws
        // TypeError from asDouble.
        return asDouble() != 0;
    default:
        throwTypeError(Type::Bool);
    }
}

int64_t dynamic::asInt() const
{
    switch (m_type) {
    case Type::Bool:
        return m_u.boolean ? 1 : 0;
    case Type::Int64:
        return m_u.integer;
    case Type::Double:
        return saturatingInt(m_u.number);
    case Type::String: {
        const std::string& text = *m_u.string;
        int64_t value = 0;
        // Tries an exact integer first, so values like "9007199254740993" keep every digit. A
        // string with a fraction or exponent, such as "4.9" or "1e30", fails the full-length check
        // and goes through asDouble, giving 4 and INT64_MAX.
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        if (result.ec == std::errc() && result.ptr == text.data() + text.size())
            return value;
        return saturatingInt(asDouble());
    }
    default:
        throwTypeError(Type::Int64);
    }
}

double dynamic::asDouble() const
{
    switch (m_type) {
    case Type::Bool:
        return m_u.boolean ? 1.0 : 0.0;
    case Type::Int64:
        return static_cast<double>(m_u.integer);
    case Type::Double:
        return m_u.number;
    case Type::String: {
        const std::string& text = *m_u.string;
        double value = 0;
        auto result = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole string must be consumed, so "12px" or " 12" throw; the message quotes at most
        // 40 characters.
        if (text.empty() || result.ec != std::errc() || result.ptr != text.data() + text.size())
            throw TypeError("TypeError: cannot convert string \"" + text.substr(0, 40) + "\" to a number");
        return value;
    }
    default:
        throwTypeError(Type::Double);
    }
}

std::string dynamic::asString() const
{
    switch (m_type) {
    case Type::Null:
        return "null";
    case Type::Bool:
        return m_u.boolean ? "true" : "false";
    case Type::Int64:
        return std::to_string(m_u.integer);
    case Type::Double:
        return formatDouble(m_u.number);
    case Type::String:
        return *m_u.string;
    default:
        // Arrays and objects have no text form here; toJson writes them.
        throwTypeError(Type::String);
    }
}

size_t dynamic::size() const
{
    switch (m_type) {
    case Type::String:
        return m_u.string->size();
    case Type::Array:
        return m_u.array->size();
    case Type::Object:
        return m_u.object->size();
    default:
        // Null, booleans and numbers have no size, so empty() on them throws too.
        throw TypeError(std::string("TypeError: invalid type for size: ") + typeName());
    }
}

const dynamic& dynamic::at(size_t index) const
{
    const Array& elements = getArray();
    if (index >= elements.size())
        throw std::out_of_range("out of range in dynamic array: index " + std::to_string(index) + " of "
            + std::to_string(elements.size()));
    return elements[index];
}

dynamic& dynamic::at(size_t index)
{
    // Reuses the const look-up and its bounds check; the reference points into this value, which
    // the caller reached as non-const.
    return const_cast<dynamic&>(static_cast<const dynamic&>(*this).at(index));
}

const dynamic& dynamic::at(std::string_view key) const
{
    const dynamic* found = getObject().find(key);
    if (!found)
        throw std::out_of_range("couldn't find key " + std::string(key) + " in dynamic object");
    return *found;
}

dynamic& dynamic::at(std::string_view key)
{
    return const_cast<dynamic&>(static_cast<const dynamic&>(*this).at(key));
}

dynamic& dynamic::operator[](std::string_view key)
{
    Object& entries = getObject();
    if (dynamic* found = entries.find(key))
        return *found;
    // find just failed, so the key can be appended without another search. A non-object throws
    // TypeError from getObject.
    return entries.appendUnique(std::string(key), nullptr);
}

const dynamic* dynamic::get_ptr(std::string_view key) const
{
    // Unlike at(), this never throws on the wrong kind.
    return m_type == Type::Object ? m_u.object->find(key) : nullptr;
}

dynamic* dynamic::get_ptr(std::string_view key)
{
    return m_type == Type::Object ? m_u.object->find(key) : nullptr;
}

const dynamic* dynamic::get_ptr(size_t index) const
{
    if (m_type != Type::Array || index >= m_u.array->size())
        return nullptr;
    return &(*m_u.array)[index];
}

dynamic dynamic::getDefault(std::string_view key, dynamic fallback) const
{
    const dynamic* found = get_ptr(key);
    // Returns by value, so later changes to the result do not reach this object.
    return found ? *found : std::move(fallback);
}

void dynamic::push_back(dynamic value) { getArray().push_back(std::move(value)); }

void dynamic::insert(std::string key, dynamic value) { getObject().set(std::move(key), std::move(value)); }

size_t dynamic::erase(std::string_view key) { return getObject().erase(key); }

const std::vector<std::pair<std::string, dynamic>>& dynamic::items() const { return getObject().entries(); }

bool operator==(const dynamic& a, const dynamic& b)
{
    using Type = dynamic::Type;
    // Pairs still to compare. Children are pushed instead of recursed into, and the first mismatch
    // returns at once.
    std::vector<std::pair<const dynamic*, const dynamic*>> pending { { &a, &b } };
    while (!pending.empty()) {
        auto [x, y] = pending.back();
        pending.pop_back();
        if (x->isNumber() && y->isNumber()) {
            // Two int64s compare exactly. Any mix goes through double, so 1 equals 1.0, NaN equals
            // nothing, and the integer 2^53+1 equals the double 2^53.
            if (x->isInt() && y->isInt()) {
                if (x->getInt() != y->getInt())
                    return false;
            } else if (x->asDouble() != y->asDouble()) {
                return false;
            }
            continue;
        }
        if (x->type() != y->type())
            return false;
        switch (x->type()) {
        case Type::Null:
            break;
        case Type::Bool:
            if (x->getBool() != y->getBool())
                return false;
            break;
        case Type::String:
            if (x->getString() != y->getString())
                return false;
            break;
        case Type::Array: {
            const auto& xs = x->getArray();
            const auto& ys = y->getArray();
            if (xs.size() != ys.size())
                return false;
            for (size_t i = 0; i < xs.size(); ++i)
                pending.emplace_back(&xs[i], &ys[i]);
            break;
        }
        case Type::Object: {
            const auto& xs = x->getObject();
            const auto& ys = y->getObject();
            if (xs.size() != ys.size())
                return false;
            for (const auto& [key, value] : xs.entries()) {
                // Keys are looked up rather than walked in step, so objects holding the same
                // entries in a different order compare equal.
                const dynamic* other = ys.find(key);
                if (!other)
                    return false;
                pending.emplace_back(&value, other);
            }
            break;
        }
        default:
            break;
        }
    }
    return true;
}

// dynamic::Object

dynamic::Object& dynamic::Object::operator=(const Object& other)
{
    if (this != &other) {
        // The index is not copied. With fewer indexed keys than entries, the next large look-up
        // rebuilds it.
        m_entries = other.m_entries;
        m_index.clear();
    }
    return *this;
}

void dynamic::Object::rebuildIndex() const
{
    m_index.clear();
    // With duplicate keys, emplace keeps the first position, which matches what the linear scan
    // finds.
    m_index.reserve(m_entries.size());
    for (size_t i = 0; i < m_entries.size(); ++i)
        m_index.emplace(m_entries[i].first, i);
}

long dynamic::Object::indexOf(std::string_view key) const
{
    // Below 12 entries a linear scan is used and no index is kept. At 12 or more, an index whose
    // size differs from the entry count is rebuilt first.
    if (m_entries.size() < kIndexThreshold) {
        for (size_t i = 0; i < m_entries.size(); ++i)
            if (m_entries[i].first == key)
                return static_cast<long>(i);
        return -1;
    }
    if (m_index.size() != m_entries.size())
        rebuildIndex();
    auto found = m_index.find(key);
    return found == m_index.end() ? -1 : static_cast<long>(found->second);
}

const dynamic* dynamic::Object::find(std::string_view key) const
{
    long index = indexOf(key);
    return index < 0 ? nullptr : &m_entries[static_cast<size_t>(index)].second;
}

dynamic* dynamic::Object::find(std::string_view key)
{
    long index = indexOf(key);
    return index < 0 ? nullptr : &m_entries[static_cast<size_t>(index)].second;
}

dynamic& dynamic::Object::set(std::string key, dynamic value)
{
    // Looking up first keeps keys unique; appendUnique alone would add a second entry.
    if (dynamic* existing = find(key)) {
        *existing = std::move(value);
        return *existing;
    }
    return appendUnique(std::move(key), std::move(value));
}

dynamic& dynamic::Object::appendUnique(std::string key, dynamic value)
{
    // Keep the index in step once it exists; a stale index is rebuilt on the next look-up.
    if (!m_index.empty() && m_index.size() == m_entries.size())
        m_index.emplace(key, m_entries.size());
    // For example, adding a 13th key to an object whose 12 keys are indexed records it at position
    // 12 before it is appended.
    m_entries.emplace_back(std::move(key), std::move(value));
    return m_entries.back().second;
}

size_t dynamic::Object::erase(std::string_view key)
{
    long index = indexOf(key);
    if (index < 0)
        return 0;
    // Erasing shifts every later entry down one place, so the positions in the index would be
    // wrong. Clearing the index forces a rebuild on the next large look-up.
    m_entries.erase(m_entries.begin() + index);
    m_index.clear();
    return 1;
}

} // namespace zephra
