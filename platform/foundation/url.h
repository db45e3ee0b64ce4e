#pragma once
// A URL: an RFC 3986 URI reference, parsed once into its parts. Used for bundle
// resources and for the links the application receives.
//
// A plain value: copies share nothing and may cross threads; const members may
// be called from any thread.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace foundation {

class URL {
public:
    // None when `text` is empty or not a valid URI reference.
    static std::optional<URL> parse(std::string_view text);
    // A file URL for `path`, made absolute against the working directory; an
    // existing directory gets a trailing "/".
    static URL fileURLWithPath(const std::filesystem::path& path);

    // The whole URL as written (for file URLs: as built).
    const std::string& absoluteString() const { return text_; }
    // Parts as written, without their delimiters; empty when absent.
    const std::string& scheme() const { return scheme_; }
    const std::string& host() const { return host_; }
    const std::string& query() const { return query_; }
    const std::string& fragment() const { return fragment_; }
    // The path with percent escapes decoded: "/a b" for "file:///a%20b".
    const std::string& path() const { return path_; }

    bool isFileURL() const;

    // Two URLs are equal when they are written the same.
    friend bool operator==(const URL& a, const URL& b) { return a.text_ == b.text_; }

private:
    URL() = default;

    std::string text_;
    std::string scheme_;
    std::string host_;
    std::string path_;
    std::string query_;
    std::string fragment_;
};

// URL text (which holds no NUL byte) with its percent escapes decoded: "a%20b"
// is "a b", "%00" a NUL byte; "+" stays, and a "%" not followed by two
// hexadecimal digits stays as written.
std::string percentDecoded(std::string text);

} // namespace foundation
