/*
 * Tests URL. parse keeps the given text as absoluteString and splits it into scheme, host, path
 * and query. The path comes back percent-decoded while the query stays escaped, and malformed
 * references give no URL. fileURLWithPath escapes a filesystem path, makes it absolute and adds a
 * slash for an existing directory. Two URLs are equal when their text is the same.
 */
#include "platform/foundation/url.h"

#include "tests/platform/device/temporary_directory.h"

#include <gtest/gtest.h>

namespace foundation {
namespace {

// One expected breakdown of a URL; an empty string means the part is empty or absent, and isFile
// is what isFileURL must answer.
struct ParsedCase {
    const char* text;
    const char* scheme;
    const char* host;
    const char* path;
    const char* query;
    bool isFile;
};

TEST(URLTest, ParsesTheParts)
{
    // A port and a fragment are not among the expected parts. An IPv6 host loses its brackets, and
    // an upper-case FILE scheme still counts as a file URL. A scheme without "//" has no host, so
    // everything after it is the path. A reference without a scheme parses with an empty scheme.
    const ParsedCase cases[] = {
        {"file:///var/app/main.jsbundle", "file", "", "/var/app/main.jsbundle", "", true},
        {"FILE:///a%20b/c%23d", "FILE", "", "/a b/c#d", "", true},
        {"parvoxen://open/story?id=42&ref=push", "parvoxen", "open", "/story", "id=42&ref=push", false},
        {"instagram-stories://share?source_application=1234", "instagram-stories", "share", "", "source_application=1234", false},
        {"https://example.com:8443/a/b/?q=%20x#top", "https", "example.com", "/a/b/", "q=%20x", false},
        {"https://[::1]/", "https", "::1", "/", "", false},
        {"mailto:someone@example.com", "mailto", "", "someone@example.com", "", false},
        {"relative/path?x", "", "", "relative/path", "x", false},
    };
    for (const ParsedCase& expected : cases) {
        SCOPED_TRACE(expected.text);
        std::optional<URL> url = URL::parse(expected.text);
        ASSERT_TRUE(url);
        EXPECT_EQ(url->absoluteString(), expected.text);
        EXPECT_EQ(url->scheme(), expected.scheme);
        EXPECT_EQ(url->host(), expected.host);
        EXPECT_EQ(url->path(), expected.path);
        EXPECT_EQ(url->query(), expected.query);
        EXPECT_EQ(url->isFileURL(), expected.isFile);
    }
}

TEST(URLTest, RefusesWhatIsNotAURIReference)
{
    // Refused: empty text, a space in the host, a colon with no scheme before it, an escape with
    // non-hex digits, an unclosed IPv6 bracket, a newline, and angle brackets.
    for (const char* text : {"", "https://exa mple.com/", "://missing-scheme", "https://example.com/%zz", "http://[::1/",
                             "a\nb", "https://example.com/<tag>"}) {
        EXPECT_FALSE(URL::parse(text)) << text;
    }
}

TEST(URLTest, FileURLsEscapeThePathAndRoundTrip)
{
    // '?', '#' and '%' in the path must be escaped so they do not start a query or fragment or
    // read as escapes; the empty query and fragment and the round trip check this.
    URL url = URL::fileURLWithPath("/tmp/a b/c?d#e%f.txt");
    EXPECT_TRUE(url.isFileURL());
    EXPECT_EQ(url.path(), "/tmp/a b/c?d#e%f.txt");
    EXPECT_EQ(url.query(), "");
    EXPECT_EQ(url.fragment(), "");
    EXPECT_EQ(URL::parse(url.absoluteString()), url);
}

TEST(URLTest, FileURLsOfDirectoriesEndInASlash)
{
    testing_support::TemporaryDirectory directory;
    URL url = URL::fileURLWithPath(directory.path());
    EXPECT_EQ(url.path(), directory.path().string() + "/");
    // A path that does not exist gets no trailing slash.
    EXPECT_EQ(URL::fileURLWithPath(directory.path() / "not-yet").path(), (directory.path() / "not-yet").string());
}

TEST(URLTest, RelativeFilePathsAreMadeAbsolute)
{
    URL url = URL::fileURLWithPath("some/file.txt");
    EXPECT_EQ(url.path(), (std::filesystem::current_path() / "some/file.txt").string());
}

TEST(URLTest, EqualWhenWrittenTheSame)
{
    EXPECT_EQ(URL::parse("parvoxen://a?b"), URL::parse("parvoxen://a?b"));
    EXPECT_NE(URL::parse("parvoxen://a?b"), URL::parse("parvoxen://a?c"));
}

} // namespace
} // namespace foundation
