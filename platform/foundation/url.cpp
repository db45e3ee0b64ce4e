#include "platform/foundation/url.h"

#include <uriparser/Uri.h>

#include <algorithm>
#include <cctype>
#include <vector>

namespace foundation {
namespace {

std::string textOf(const UriTextRangeA& range)
{
    if (!range.first || !range.afterLast)
        return {};
    return std::string(range.first, range.afterLast);
}

// Owns a parsed UriUriA for the length of one parse.
class ParsedUri {
public:
    ParsedUri() = default;
    ~ParsedUri() { uriFreeUriMembersA(&uri_); }
    ParsedUri(const ParsedUri&) = delete;
    ParsedUri& operator=(const ParsedUri&) = delete;

    bool parse(std::string_view text)
    {
        const char* errorPos = nullptr;
        return uriParseSingleUriExA(&uri_, text.data(), text.data() + text.size(), &errorPos) == URI_SUCCESS;
    }
    const UriUriA& uri() const { return uri_; }

private:
    UriUriA uri_{};
};

} // namespace

std::optional<URL> URL::parse(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    ParsedUri parsed;
    if (!parsed.parse(text))
        return std::nullopt;
    const UriUriA& uri = parsed.uri();

    URL url;
    url.text_ = std::string(text);
    url.scheme_ = textOf(uri.scheme);
    url.host_ = textOf(uri.hostText);
    url.query_ = textOf(uri.query);
    url.fragment_ = textOf(uri.fragment);

    // After an authority, a path that is there starts at a "/".
    bool rooted = uri.absolutePath || (uri.hostText.first != nullptr && uri.pathHead != nullptr);
    std::string path = rooted ? "/" : "";
    for (const UriPathSegmentA* segment = uri.pathHead; segment; segment = segment->next) {
        path += textOf(segment->text);
        if (segment->next)
            path += '/';
    }
    url.path_ = percentDecoded(std::move(path));
    return url;
}

URL URL::fileURLWithPath(const std::filesystem::path& path)
{
    std::error_code error;
    std::filesystem::path absolute = std::filesystem::absolute(path, error);
    if (error)
        absolute = path;
    std::string filename = absolute.lexically_normal().string();
    if (filename.size() > 1 && filename.back() != '/' && std::filesystem::is_directory(absolute, error))
        filename += '/';

    // uriparser's documented worst case: "file://" plus three characters per byte.
    std::vector<char> buffer(7 + 3 * filename.size() + 1);
    uriUnixFilenameToUriStringA(filename.c_str(), buffer.data());
    // An absolute filename always converts to a valid URI.
    return *parse(buffer.data());
}

std::string percentDecoded(std::string text)
{
    // Unescaping only shrinks the text; it stops at the terminator it writes.
    const char* end = uriUnescapeInPlaceExA(text.data(), URI_FALSE, URI_BR_DONT_TOUCH);
    text.resize(static_cast<std::size_t>(end - text.data()));
    return text;
}

bool URL::isFileURL() const
{
    return std::equal(scheme_.begin(), scheme_.end(), "file", "file" + 4,
                      [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == b; });
}

} // namespace foundation
