// URLs: parsing, resolving against a base, and percent-encoding. A parsed URL's text parses again
// to the same URL with the same parts (normalising twice changes nothing); a resolved reference
// is a URL that parses the same way; any bytes percent-encode into text that decodes back to them.

#include "platform/foundation/URL.h"
#include "tests/fuzz/FuzzCheck.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

using zephra::URL;
using zephra::URLComponent;

void checkStable(const URL& url)
{
    std::optional<URL> again = URL::parse(url.absoluteString());
    FUZZ_CHECK(again, "a URL's own text does not parse");
    FUZZ_CHECK(again->absoluteString() == url.absoluteString(), "a URL's text changes when parsed again");
    FUZZ_CHECK(again->scheme() == url.scheme() && again->host() == url.host() && again->port() == url.port()
            && again->path() == url.path() && again->query() == url.query() && again->fragment() == url.fragment()
            && again->user() == url.user() && again->password() == url.password(),
        "a URL's parts change when its text is parsed again");
    if (url.isFileURL())
        (void)url.filePath();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::string_view text(reinterpret_cast<const char*>(data), size);

    if (std::optional<URL> url = URL::parse(text))
        checkStable(*url);

    static const URL base = *URL::parse("https://user:pw@example.com:8443/a/b/c?q=1#f");
    if (std::optional<URL> resolved = base.resolve(text))
        checkStable(*resolved);

    for (URLComponent component : { URLComponent::Path, URLComponent::QueryItem, URLComponent::Any }) {
        std::string encoded = zephra::percentEncode(text, component);
        std::optional<std::string> decoded = zephra::percentDecode(encoded);
        FUZZ_CHECK(decoded && *decoded == text, "percent-encoded text does not decode back to itself");
    }
    (void)zephra::percentDecode(text);
    return 0;
}
