// HTTP response heads: status lines, header fields, folded lines, the empty line that ends a head,
// and trailers after it. The input's lines go to the reader one at a time, as libcurl hands them
// over. Whatever they hold, a status is a three-digit code or 0, fields have names and trimmed
// values without CR, LF or NUL, only a status line can start a head that ends again, the expected
// length is known or -1, and lines ending in CR LF read as the same lines ending in LF.

#include "Libraries/Network/ZPRHTTPResponseHead.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace {

using zephra::ZPRHTTPResponseHead;

bool isSpaceOrTab(char c)
{
    return c == ' ' || c == '\t';
}

void checkHead(const ZPRHTTPResponseHead& head, size_t lineCount)
{
    static const zephra::URL url = *zephra::URL::parse("https://example.com/a");
    int status = head.status();
    FUZZ_CHECK(status == 0 || (status >= 100 && status <= 999), "a status outside three digits");
    for (const auto& [name, value] : head.headers().fields()) {
        FUZZ_CHECK(!name.empty(), "a field without a name");
        FUZZ_CHECK(!isSpaceOrTab(name.front()) && !isSpaceOrTab(name.back()), "a field name with white space around it");
        FUZZ_CHECK(name.find_first_of(std::string_view(":\r\n\0", 4)) == std::string::npos, "a field name holding a colon, a line break or a NUL");
        FUZZ_CHECK(value.empty() || (!isSpaceOrTab(value.front()) && !isSpaceOrTab(value.back())), "a field value with white space around it");
        FUZZ_CHECK(value.find_first_of(std::string_view("\r\n\0", 3)) == std::string::npos, "a field value holding a line break or a NUL");
    }
    FUZZ_CHECK(head.setCookies().size() <= lineCount, "more cookies than lines");
    FUZZ_CHECK(head.setCookies().empty() || head.headers().value("Set-Cookie"), "cookies without a Set-Cookie field");
    FUZZ_CHECK(head.response(url).expectedContentLength >= -1, "a negative expected length other than unknown");
}

struct Reading {
    std::vector<int> statuses; // The status of each head, when it ended.
    std::vector<std::vector<std::pair<std::string, std::string>>> fields;
    std::vector<std::vector<std::string>> cookies;
};

// Feeds every line, each followed by lineBreak; checks each head as it ends.
Reading read(const std::vector<std::string_view>& lines, std::string_view lineBreak)
{
    ZPRHTTPResponseHead head;
    Reading reading;
    size_t statusLines = 0;
    for (std::string_view line : lines) {
        if (line.starts_with("HTTP/"))
            ++statusLines;
        if (!head.addLine(std::string(line) + std::string(lineBreak)))
            continue;
        checkHead(head, lines.size());
        reading.statuses.push_back(head.status());
        reading.fields.push_back(head.headers().fields());
        reading.cookies.push_back(head.setCookies());
        FUZZ_CHECK(reading.statuses.size() <= statusLines + 1, "a head ended twice without a status line between");
    }
    checkHead(head, lines.size());
    return reading;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> lines;
    while (!input.empty()) {
        size_t end = input.find('\n');
        std::string_view line = input.substr(0, end);
        // Line breaks belong to the reader's input, not to a line's text.
        while (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        lines.push_back(line);
        input = end == std::string_view::npos ? std::string_view() : input.substr(end + 1);
    }
    Reading crlf = read(lines, "\r\n");
    Reading lf = read(lines, "\n");
    FUZZ_CHECK(crlf.statuses == lf.statuses && crlf.fields == lf.fields && crlf.cookies == lf.cookies,
        "the same head read differently with CR LF and with LF");
    return 0;
}
