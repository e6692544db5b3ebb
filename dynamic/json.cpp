// JSON text for dynamic values. Reading goes through nlohmann's SAX parser straight into dynamic
// (no intermediate document); writing walks the value with an explicit stack.

#include "dynamic/dynamic.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <optional>

namespace zephra {

namespace {

// Builds a dynamic from parser events. Containers under construction sit on m_stack; a finished
// container is moved into its parent, so the parser's nesting never becomes C++ recursion.
class DynamicBuilder : public nlohmann::json_sax<nlohmann::json> {
public:
    bool null() override { return add(nullptr); }
    bool boolean(bool value) override { return add(value); }
    bool number_integer(number_integer_t value) override { return add(static_cast<int64_t>(value)); }
    bool number_unsigned(number_unsigned_t value) override { return add(static_cast<uint64_t>(value)); }
    bool number_float(number_float_t value, const string_t&) override { return add(static_cast<double>(value)); }
    bool string(string_t& value) override { return add(dynamic(std::move(value))); }
    bool binary(binary_t&) override { return false; }

    bool start_object(std::size_t) override
    {
        m_stack.push_back({ dynamic::object(), std::move(m_key) });
        return true;
    }
    bool key(string_t& value) override
    {
        m_key = std::move(value);
        return true;
    }
    bool end_object() override { return finishContainer(); }
    bool start_array(std::size_t) override
    {
        m_stack.push_back({ dynamic::array(), std::move(m_key) });
        return true;
    }
    bool end_array() override { return finishContainer(); }

    bool parse_error(std::size_t position, const std::string&, const nlohmann::detail::exception& error) override
    {
        m_error = error.what();
        m_errorPosition = position;
        return false;
    }

    dynamic take() { return std::move(m_result); }
    const std::string& error() const { return m_error; }
    size_t errorPosition() const { return m_errorPosition; }

private:
    struct Open {
        dynamic container;
        std::string keyInParent; // The key this container goes under when its parent is an object.
    };

    bool add(dynamic value)
    {
        if (m_stack.empty()) {
            m_result = std::move(value);
            return true;
        }
        dynamic& parent = m_stack.back().container;
        if (parent.isArray())
            parent.getArray().push_back(std::move(value));
        else
            parent.getObject().set(std::move(m_key), std::move(value)); // A repeated key: the last one wins.
        return true;
    }

    bool finishContainer()
    {
        Open done = std::move(m_stack.back());
        m_stack.pop_back();
        m_key = std::move(done.keyInParent);
        return add(std::move(done.container));
    }

    std::vector<Open> m_stack;
    std::string m_key;
    dynamic m_result;
    std::string m_error;
    size_t m_errorPosition = 0;
};

// Returns false when the text held invalid UTF-8 (written as U+FFFD).
bool appendEscaped(std::string& out, const std::string& text)
{
    bool exact = true;
    static constexpr char kHex[] = "0123456789abcdef";
    out.push_back('"');
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    size_t size = text.size();
    size_t i = 0;
    while (i < size) {
        unsigned char c = bytes[i];
        if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
            // Copy a run of plain ASCII at once.
            size_t start = i;
            while (i < size && bytes[i] >= 0x20 && bytes[i] < 0x80 && bytes[i] != '"' && bytes[i] != '\\')
                ++i;
            out.append(text, start, i - start);
            continue;
        }
        if (c < 0x80) {
            switch (c) {
            case '"':
                out += "\\\"";
                break;
            case '\\':
                out += "\\\\";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                out += "\\u00";
                out.push_back(kHex[c >> 4]);
                out.push_back(kHex[c & 0xf]);
            }
            ++i;
            continue;
        }
        // A multi-byte sequence: copy it when it is well-formed UTF-8, else write U+FFFD for the
        // first byte and resynchronise on the next one.
        size_t length = 0;
        uint32_t codePoint = 0;
        if ((c & 0xe0) == 0xc0) {
            length = 2;
            codePoint = c & 0x1f;
        } else if ((c & 0xf0) == 0xe0) {
            length = 3;
            codePoint = c & 0x0f;
        } else if ((c & 0xf8) == 0xf0) {
            length = 4;
            codePoint = c & 0x07;
        }
        bool valid = length != 0 && i + length <= size;
        for (size_t k = 1; valid && k < length; ++k) {
            if ((bytes[i + k] & 0xc0) != 0x80)
                valid = false;
            else
                codePoint = (codePoint << 6) | (bytes[i + k] & 0x3f);
        }
        if (valid) {
            static constexpr uint32_t kMinimum[] = { 0, 0, 0x80, 0x800, 0x10000 };
            valid = codePoint >= kMinimum[length] && codePoint <= 0x10ffff && (codePoint < 0xd800 || codePoint > 0xdfff);
        }
        if (valid) {
            out.append(text, i, length);
            i += length;
        } else {
            out += "\xef\xbf\xbd";
            exact = false;
            ++i;
        }
    }
    out.push_back('"');
    return exact;
}

// Returns false for a non-finite value (written as null).
bool appendDouble(std::string& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return false;
    }
    char buffer[32];
    auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    std::string_view text(buffer, static_cast<size_t>(result.ptr - buffer));
    out += text;
    // Keep the value a double when read back.
    if (text.find_first_of(".eE") == std::string_view::npos)
        out += ".0";
    return true;
}

// Returns false when the text does not read back as the value.
bool appendScalar(std::string& out, const dynamic& value)
{
    switch (value.type()) {
    case dynamic::Type::Null:
        out += "null";
        break;
    case dynamic::Type::Bool:
        out += value.getBool() ? "true" : "false";
        break;
    case dynamic::Type::Int64: {
        char buffer[24];
        auto result = std::to_chars(buffer, buffer + sizeof buffer, value.getInt());
        out.append(buffer, result.ptr);
        break;
    }
    case dynamic::Type::Double:
        return appendDouble(out, value.getDouble());
    case dynamic::Type::String:
        return appendEscaped(out, value.getString());
    default:
        break;
    }
    return true;
}

enum class Fidelity { Lenient,
    Exact };

// Writes with an explicit stack of open containers. indent < 0 means compact. With
// Fidelity::Exact, gives nothing as soon as a value would not read back as itself.
std::optional<std::string> write(const dynamic& root, int indent, Fidelity fidelity)
{
    bool exact = true;
    std::string out;
    struct Frame {
        const dynamic* container;
        size_t next; // Index of the next child to write.
    };
    std::vector<Frame> stack;
    auto newline = [&](size_t depth) {
        if (indent < 0)
            return;
        out.push_back('\n');
        out.append(depth * static_cast<size_t>(indent), ' ');
    };
    auto open = [&](const dynamic& value) {
        if (value.isArray() || value.isObject()) {
            out.push_back(value.isArray() ? '[' : '{');
            stack.push_back({ &value, 0 });
        } else {
            exact = appendScalar(out, value) && exact;
        }
    };
    open(root);
    while (!stack.empty()) {
        if (!exact && fidelity == Fidelity::Exact)
            return std::nullopt;
        Frame& frame = stack.back();
        const dynamic& container = *frame.container;
        size_t count = container.size();
        if (frame.next == count) {
            bool isArray = container.isArray();
            stack.pop_back();
            if (count > 0)
                newline(stack.size());
            out.push_back(isArray ? ']' : '}');
            continue;
        }
        if (frame.next > 0)
            out.push_back(',');
        newline(stack.size());
        size_t index = frame.next++;
        if (container.isArray()) {
            open(container.getArray()[index]);
        } else {
            const auto& entry = container.getObject().entries()[index];
            exact = appendEscaped(out, entry.first) && exact;
            out += indent < 0 ? ":" : ": ";
            open(entry.second);
        }
    }
    if (!exact && fidelity == Fidelity::Exact)
        return std::nullopt;
    return out;
}

} // namespace

dynamic parseJson(std::string_view text)
{
    DynamicBuilder builder;
    bool ok = nlohmann::json::sax_parse(text.begin(), text.end(), &builder);
    if (!ok)
        throw JsonParseError(builder.error().empty() ? "JSON parse error at byte " + std::to_string(builder.errorPosition())
                                                     : builder.error());
    return builder.take();
}

std::string toJson(const dynamic& value) { return *write(value, -1, Fidelity::Lenient); }

std::optional<std::string> toJsonIfExact(const dynamic& value) { return write(value, -1, Fidelity::Exact); }

std::string toPrettyJson(const dynamic& value) { return *write(value, 2, Fidelity::Lenient); }

} // namespace zephra
