#pragma once

// The value that carries arguments, results, constants and module configs between the bridge core
// and the modules: null, boolean, 64-bit integer, double, string, array, or an object whose keys
// keep their insertion order.
//
// Accessors never have undefined behaviour: asking for the wrong kind throws TypeError, a missing
// key or index throws std::out_of_range, and get_ptr() answers nullptr instead. Deeply nested
// values (hundreds of thousands of levels) copy, compare, serialise and destroy without recursion.
//
// Threading: a value is a plain value; share it read-only or guard it.

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

namespace zephra {

// Thrown when a value is used as a kind it is not.
class TypeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class dynamic {
public:
    enum class Type : uint8_t { Null,
        Bool,
        Int64,
        Double,
        String,
        Array,
        Object };

    using Array = std::vector<dynamic>;
    class Object;

    // Construction.
    dynamic() noexcept
        : m_type(Type::Null)
    {
    }
    dynamic(std::nullptr_t) noexcept
        : m_type(Type::Null)
    {
    }
    dynamic(bool value) noexcept
        : m_type(Type::Bool)
    {
        m_u.boolean = value;
    }
    template <typename T, std::enable_if_t<std::is_integral_v<T> && !std::is_same_v<T, bool>, int> = 0>
    dynamic(T value) noexcept
    {
        if constexpr (std::is_unsigned_v<T> && sizeof(T) >= sizeof(int64_t)) {
            // Unsigned values past the signed range cannot be int64: keep their magnitude as double.
            if (value > static_cast<T>(INT64_MAX)) {
                m_type = Type::Double;
                m_u.number = static_cast<double>(value);
                return;
            }
        }
        m_type = Type::Int64;
        m_u.integer = static_cast<int64_t>(value);
    }
    dynamic(double value) noexcept
        : m_type(Type::Double)
    {
        m_u.number = value;
    }
    dynamic(float value) noexcept
        : dynamic(static_cast<double>(value))
    {
    }
    dynamic(const char* value);
    dynamic(std::string value);
    dynamic(std::string_view value);
    dynamic(Array value);
    dynamic(Object value);
    dynamic(std::initializer_list<dynamic>) = delete; // Say dynamic::array(...) to make an array.

    // An array of the given elements; dynamic::array() is the empty array.
    template <typename... Values>
    static dynamic array(Values&&... values)
    {
        Array elements;
        elements.reserve(sizeof...(values));
        (elements.emplace_back(std::forward<Values>(values)), ...);
        return dynamic(std::move(elements));
    }
    // An empty object, or one with a first entry.
    static dynamic object();
    static dynamic object(std::string key, dynamic value);

    dynamic(const dynamic& other);
    dynamic(dynamic&& other) noexcept;
    dynamic& operator=(const dynamic& other);
    dynamic& operator=(dynamic&& other) noexcept;
    ~dynamic();

    // Kind.
    Type type() const { return m_type; }
    const char* typeName() const { return typeName(m_type); }
    static const char* typeName(Type);
    bool isNull() const { return m_type == Type::Null; }
    bool isBool() const { return m_type == Type::Bool; }
    bool isInt() const { return m_type == Type::Int64; }
    bool isDouble() const { return m_type == Type::Double; }
    bool isNumber() const { return isInt() || isDouble(); }
    bool isString() const { return m_type == Type::String; }
    bool isArray() const { return m_type == Type::Array; }
    bool isObject() const { return m_type == Type::Object; }
    explicit operator bool() const = delete; // Ambiguous: say isNull(), asBool() or getBool().

    // Exact access: throws TypeError unless the value is of that kind.
    bool getBool() const;
    int64_t getInt() const;
    double getDouble() const;
    const std::string& getString() const;
    std::string& getString();
    const Array& getArray() const;
    Array& getArray();
    const Object& getObject() const;
    Object& getObject();

    // Converting access. Numbers convert to one another (doubles to integers saturate, NaN is 0),
    // booleans to 0/1, numeric strings to numbers, scalars to text; anything else throws TypeError.
    bool asBool() const;
    int64_t asInt() const;
    double asDouble() const;
    std::string asString() const;

    // Containers. size() counts elements, entries or string bytes and throws on other kinds.
    size_t size() const;
    bool empty() const { return size() == 0; }
    const dynamic& at(size_t index) const;
    dynamic& at(size_t index);
    template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    const dynamic& operator[](I index) const { return at(checkedIndex(index)); }
    template <typename I, std::enable_if_t<std::is_integral_v<I> && !std::is_same_v<I, bool>, int> = 0>
    dynamic& operator[](I index) { return at(checkedIndex(index)); }
    const dynamic& at(std::string_view key) const;
    dynamic& at(std::string_view key);
    const dynamic& operator[](std::string_view key) const { return at(key); }
    // On an object, the value under key, inserted as null when missing.
    dynamic& operator[](std::string_view key);
    dynamic& operator[](const char* key) { return (*this)[std::string_view(key)]; }
    const dynamic& operator[](const char* key) const { return at(std::string_view(key)); }
    // nullptr when this is not an object or has no such key (or not an array / index out of range).
    const dynamic* get_ptr(std::string_view key) const;
    dynamic* get_ptr(std::string_view key);
    const dynamic* get_ptr(size_t index) const;
    // The value under key, or fallback when absent or this is not an object.
    dynamic getDefault(std::string_view key, dynamic fallback = nullptr) const;
    bool contains(std::string_view key) const { return get_ptr(key) != nullptr; }

    void push_back(dynamic value);
    // Sets key to value on an object, keeping the key's first position.
    void insert(std::string key, dynamic value);
    // Removes key from an object; returns how many entries went (0 or 1).
    size_t erase(std::string_view key);
    // The entries of an object, in insertion order.
    const std::vector<std::pair<std::string, dynamic>>& items() const;

    // Numbers compare by value across int64 and double; objects compare as unordered maps.
    friend bool operator==(const dynamic& a, const dynamic& b);
    friend bool operator!=(const dynamic& a, const dynamic& b) { return !(a == b); }

private:
    template <typename I>
    static size_t checkedIndex(I index)
    {
        if constexpr (std::is_signed_v<I>) {
            if (index < 0)
                throw std::out_of_range("out of range in dynamic array: negative index");
        }
        return static_cast<size_t>(index);
    }
    [[noreturn]] void throwTypeError(Type expected) const;
    void destroy() noexcept;
    void copyFrom(const dynamic& other);
    void moveFrom(dynamic&& other) noexcept;

    Type m_type;
    union Storage {
        bool boolean;
        int64_t integer;
        double number;
        std::string* string;
        Array* array;
        Object* object;
    } m_u {};
};

// The entries of an object in insertion order, with a hash index once it grows past a few keys.
class dynamic::Object {
public:
    using Entry = std::pair<std::string, dynamic>;

    Object() = default;
    Object(const Object& other)
        : m_entries(other.m_entries)
    {
    }
    Object(Object&&) noexcept = default;
    Object& operator=(const Object& other);
    Object& operator=(Object&&) noexcept = default;

    size_t size() const { return m_entries.size(); }
    bool empty() const { return m_entries.empty(); }
    const std::vector<Entry>& entries() const { return m_entries; }
    std::vector<Entry>& entries() { return m_entries; }
    const dynamic* find(std::string_view key) const;
    dynamic* find(std::string_view key);
    // Sets key, keeping an existing key's position; returns the stored value.
    dynamic& set(std::string key, dynamic value);
    // Appends without looking for an existing key: the caller knows the key is new.
    dynamic& appendUnique(std::string key, dynamic value);
    size_t erase(std::string_view key);
    void reserve(size_t count) { m_entries.reserve(count); }

private:
    static constexpr size_t kIndexThreshold = 12;
    long indexOf(std::string_view key) const;
    void rebuildIndex() const;

    std::vector<Entry> m_entries;
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(std::string_view key) const noexcept { return std::hash<std::string_view> {}(key); }
    };
    // Key -> position in m_entries; empty while the object is small.
    mutable std::unordered_map<std::string, size_t, KeyHash, std::equal_to<>> m_index;
};

// JSON text. parseJson throws JsonParseError with the position on malformed text; integers past
// the 64-bit range read as doubles. toJson writes compact text; doubles always carry a fraction or
// an exponent so they read back as doubles, non-finite doubles are written as null, and invalid
// UTF-8 in strings becomes U+FFFD.
class JsonParseError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
dynamic parseJson(std::string_view text);
std::string toJson(const dynamic& value);
// toJson's text when it reads back as exactly this value (every double finite, every string and
// key valid UTF-8); nothing otherwise.
std::optional<std::string> toJsonIfExact(const dynamic& value);
// Indented with two spaces, for people.
std::string toPrettyJson(const dynamic& value);

} // namespace zephra
