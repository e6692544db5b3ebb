/*
 * Serves file: URLs by loading each file whole through ZPRLoadWholeContent, leaving PNG and JPEG
 * files under the application's resource directory to the image loader. Each load stats the path,
 * reports a response with a MIME type taken from the extension and the file's size, and then
 * returns the file's content.
 */
#include "Libraries/Network/ZPRFileRequestHandler.h"

#include "Libraries/Network/ZPRWholeContentLoad.h"
#include "Zephra/Base/Conversions/ZPRConvert.h"

#include <cctype>
#include <cerrno>
#include <filesystem>
#include <map>
#include <sys/stat.h>

namespace zephra {

std::optional<std::string> ZPRFileRequestHandler::mimeTypeForPath(std::string_view path)
{
    static const std::map<std::string, std::string, std::less<>> kTypes = {
        { "css", "text/css" }, { "csv", "text/csv" }, { "gif", "image/gif" }, { "htm", "text/html" },
        { "html", "text/html" }, { "jpeg", "image/jpeg" }, { "jpg", "image/jpeg" }, { "js", "text/javascript" },
        { "json", "application/json" }, { "pdf", "application/pdf" }, { "png", "image/png" }, { "svg", "image/svg+xml" },
        { "txt", "text/plain" }, { "wav", "audio/wav" }, { "webp", "image/webp" }, { "xml", "application/xml" },
        { "zip", "application/zip" }, { "mp3", "audio/mpeg" }, { "mp4", "video/mp4" }, { "bin", "application/octet-stream" },
    };
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('/');
    // The dot must come after the last "/", so "/a.b/c" has no extension. Example: "photo.JPG"
    // gives "image/jpeg", while "x.tar.gz" looks up only "gz", which is not listed.
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash))
        return std::nullopt;
    std::string extension(path.substr(dot + 1));
    for (char& c : extension)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto found = kTypes.find(extension);
    return found == kTypes.end() ? std::nullopt : std::optional<std::string>(found->second);
}

bool ZPRFileRequestHandler::canHandleRequest(const URLRequest& request)
{
    if (!request.url || request.url->scheme() != "file")
        return false;
    // Image assets of the bundle belong to the image loader.
    std::optional<std::string> path = request.url->filePath();
    // A URL with no file path is still taken; its load then fails at stat on an empty path.
    if (!path)
        return true;
    std::string resources = ZPRApplicationResourceDirectory();
    // The trailing "/" keeps a sibling such as "/res2" from matching a resource directory "/res".
    if (!resources.ends_with('/'))
        resources += '/';
    // The suffix test is case-sensitive, so ".PNG" files stay with this handler.
    bool isAsset = path->starts_with(resources) && (path->ends_with(".png") || path->ends_with(".jpg"));
    return !isAsset;
}

ZPRRequestToken ZPRFileRequestHandler::sendRequest(const URLRequest& request, std::weak_ptr<ZPRURLRequestDelegate> delegate)
{
    return ZPRLoadWholeContent(std::move(delegate), [url = *request.url](const ZPRResponder& respond) -> Result<Data> {
        std::string path = url.filePath().value_or("");
        struct stat attributes {};
        if (::stat(path.c_str(), &attributes) != 0)
            return Error::fromErrno(errno, "The file could not be read", path);
        // A folder is reported as a missing file, under the URL error domain.
        if (S_ISDIR(attributes.st_mode))
            return Error::withDescription(std::string(kURLErrorDomain), kURLErrorFileDoesNotExist, "The file is a folder: " + path);
        URLResponse response;
        response.url = url;
        response.mimeType = mimeTypeForPath(path);
        // The length comes from stat, so it is known before the content is read.
        response.expectedContentLength = static_cast<int64_t>(attributes.st_size);
        respond(response);
        return Data::contentsOfFile(path);
    });
}

void ZPRFileRequestHandler::cancelRequest(const ZPRRequestToken& token)
{
    ZPRCancelWholeContentLoad(token);
}

} // namespace zephra
