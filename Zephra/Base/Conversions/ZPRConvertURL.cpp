/*
 * Turns script values into URLs and URL requests, and registers those conversions. Strings that do
 * not parse as URLs become file paths. A leading "~" resolves against the home directory, and
 * other relative paths against the application resource directory. That directory comes from the
 * executable's location on first use unless ZPRSetApplicationResourceDirectory set it earlier. The
 * file variants also require an existing local file, and the array variants drop elements that
 * fail.
 */
#include "Zephra/Base/Conversions/ZPRConvert.h"

#include "Zephra/Base/Conversions/ZPRConvertList.h"
#include "Zephra/Base/Conversions/ZPRConverter.h"
#include "Zephra/Base/Logging/ZPRLog.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <climits>
#include <cstdlib>
#include <mutex>

namespace zephra {

namespace {

// Process-wide holder for the resource directory. An empty optional means it has been neither
// resolved nor set.
struct ResourceDirectory {
    std::mutex lock;
    std::optional<std::string> directory; // Guarded by lock.
};

ResourceDirectory& resourceDirectory()
{
    // Allocated once and never destroyed, so calls made during process exit still find it.
    static auto* s_directory = new ResourceDirectory;
    return *s_directory;
}

std::string executableDirectory()
{
    char path[PATH_MAX];
    // readlink does not null-terminate, so the returned length bounds the string. Failure falls
    // back to ".".
    ssize_t length = readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0)
        return ".";
    std::string text(path, static_cast<size_t>(length));
    size_t slash = text.rfind('/');
    // Keeps everything before the last slash: "/opt/app/bin/tool" gives "/opt/app/bin", and
    // "/tool" gives "/" rather than an empty string.
    return slash == std::string::npos ? "." : text.substr(0, slash == 0 ? 1 : slash);
}

std::string homeDirectory()
{
    const char* home = std::getenv("HOME");
    // An unset HOME yields an empty string, so "~/a.png" becomes "/a.png".
    return home ? home : "";
}

} // namespace

std::string ZPRApplicationResourceDirectory()
{
    ResourceDirectory& state = resourceDirectory();
    std::lock_guard lock(state.lock);
    // The first read without a prior set fixes the executable directory. A later
    // ZPRSetApplicationResourceDirectory still replaces it.
    if (!state.directory)
        state.directory = executableDirectory();
    return *state.directory;
}

void ZPRSetApplicationResourceDirectory(std::string directory)
{
    ResourceDirectory& state = resourceDirectory();
    std::lock_guard lock(state.lock);
    state.directory = std::move(directory);
}

std::optional<URL> ZPRConvert::NSURL(const dynamic& value)
{
    if (value.isNull())
        return std::nullopt;
    if (!value.isString()) {
        logConvertError(value, "a valid URL");
        return std::nullopt;
    }
    std::string text = value.getString();
    if (auto url = URL::parse(text))
        return url;
    // Only strings containing "://" get a second parse after percent-encoding.
    if (text.find("://") != std::string::npos) {
        text = percentEncode(text, URLComponent::Any);
        if (auto url = URL::parse(text))
            return url;
    }
    if (text.empty()) {
        logConvertError(value, "a valid URL");
        return std::nullopt;
    }
    // Text that cannot be percent-decoded is used as it is.
    std::string path = percentDecode(text).value_or(text);
    // Only "~" alone or "~/..." is expanded. "~user/x" is not, so as a relative path it is joined
    // to the resource directory, like "images/a.png".
    if (path.starts_with('~') && (path.size() == 1 || path[1] == '/'))
        path = homeDirectory() + path.substr(1);
    else if (!path.starts_with('/'))
        path = ZPRApplicationResourceDirectory() + "/" + path;
    return URL::fileURLWithPath(path);
}

std::optional<std::vector<URL>> ZPRConvert::NSURLArray(const dynamic& value)
{
    // Elements that give no URL are left out.
    return ZPRConvertList<URL>(value, "NSURLArray", ZPRBadElement::Skip, [](const dynamic& element) { return NSURL(element); });
}

std::optional<URL> ZPRConvert::ZPRFileURL(const dynamic& value)
{
    auto url = NSURL(value);
    if (!url)
        return std::nullopt;
    if (!url->isFileURL()) {
        ZPRLogError("URI must be a local file, '%s' isn't.", url->absoluteString().c_str());
        return std::nullopt;
    }
    struct stat status;
    auto path = url->filePath();
    // stat succeeds for any existing entry, so a directory also passes this check.
    if (!path || stat(path->c_str(), &status) != 0) {
        ZPRLogError("File '%s' could not be found.", url->absoluteString().c_str());
        return std::nullopt;
    }
    return url;
}

std::optional<std::vector<URL>> ZPRConvert::ZPRFileURLArray(const dynamic& value)
{
    return ZPRConvertList<URL>(value, "ZPRFileURLArray", ZPRBadElement::Skip, [](const dynamic& element) { return ZPRFileURL(element); });
}

std::optional<ZPRURLRequest> ZPRConvert::NSURLRequest(const dynamic& value)
{
    if (value.isString()) {
        auto url = NSURL(value);
        if (!url)
            return std::nullopt;
        return ZPRURLRequest(std::move(*url));
    }
    if (!value.isObject()) {
        if (!value.isNull())
            logConvertError(value, "a valid URLRequest");
        return std::nullopt;
    }
    // "uri" wins over "url" when both are present.
    dynamic address = value.getDefault("uri");
    if (address.isNull())
        address = value.getDefault("url");
    if (const dynamic* bundle = value.get_ptr("bundle")) {
        // A string bundle prefixes the address: bundle "Assets" with uri "a.png" gives
        // "Assets.bundle/a.png", which is then resolved as a relative path.
        if (bundle->isString() && address.isString())
            address = bundle->getString() + ".bundle/" + address.getString();
    }
    auto url = NSURL(address);
    if (!url)
        return std::nullopt;

    ZPRURLRequest request(std::move(*url));
    request.body = NSData(value.getDefault("body"));
    if (auto method = NSString(value.getDefault("method"))) {
        for (char& c : *method)
            c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        request.method = std::move(*method);
    }
    request.cachePolicy = NSURLRequestCachePolicy(value.getDefault("cache"));
    dynamic headers = NSDictionary(value.getDefault("headers"));
    if (headers.isObject()) {
        for (const auto& [name, header] : headers.items()) {
            if (!header.isString()) {
                ZPRLogError("Values of HTTP headers passed must be  of type string. Value of header '%s' is not a string.", name.c_str());
                // One non-string value drops every header already collected, yet the request is
                // still returned.
                request.headers.clear();
                break;
            }
            request.headers.emplace_back(name, header.getString());
        }
    }
    return request;
}

void ZPRRegisterEngineURLConverters()
{
    ZPRRegisterConverter("NSURL:", ZPRConverter::make(&ZPRConvert::NSURL));
    ZPRRegisterConverter("NSURLArray:", ZPRConverter::make(&ZPRConvert::NSURLArray));
    ZPRRegisterConverter("ZPRFileURL:", ZPRConverter::make(&ZPRConvert::ZPRFileURL));
    ZPRRegisterConverter("ZPRFileURLArray:", ZPRConverter::make(&ZPRConvert::ZPRFileURLArray));
    ZPRRegisterConverter("NSURLRequest:", ZPRConverter::make(&ZPRConvert::NSURLRequest));
}

} // namespace zephra
