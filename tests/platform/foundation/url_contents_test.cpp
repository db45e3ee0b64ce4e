/*
 * Tests dataWithContentsOfURL, which turns a URL into a Result holding Bytes. File URLs read a
 * local regular file whole and data URLs decode their payload. Every other URL fails with an
 * Error, and the test checks its domain, code and description. The helpers bytesOf and parsed
 * build the expected bytes and the input URLs. Each case runs under SCOPED_TRACE so that a failure
 * names the URL it came from.
 */
#include "platform/foundation/url_contents.h"
#include "tests/platform/device/temporary_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <string>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using foundation::Bytes;
using foundation::dataWithContentsOfURL;
using foundation::URL;

// Copies each character into Bytes, so an embedded NUL and bytes above 0x7F come through
// unchanged.
Bytes bytesOf(std::string_view text)
{
    return Bytes{{text.begin(), text.end()}};
}

// Throwing stops the test at the first fixture that fails to parse, rather than dereferencing an
// empty optional.
URL parsed(const std::string& text)
{
    std::optional<URL> url = URL::parse(text);
    if (!url)
        throw std::invalid_argument(text + " is not a URL");
    return *url;
}

TEST(URLContentsTest, FileURLsGiveTheFileWholeByteForByte)
{
    testing_support::TemporaryDirectory directory;
    const fs::path file = directory.path() / "a sticker.png";
    // The explicit length 7 keeps the embedded NUL; without it the string would stop at that NUL.
    const std::string content("\x89PNG\0\xff\n", 7);
    std::ofstream(file, std::ios::binary) << content;
    // The stream is opened and closed with nothing written, which leaves a zero-length file for
    // the empty-read check at the end.
    std::ofstream(directory.path() / "empty");

    const URL built = URL::fileURLWithPath(file);
    // The space in the file name must appear in the URL text escaped as %20.
    ASSERT_NE(built.absoluteString().find("a%20sticker.png"), std::string::npos);
    const std::string escapedPath = built.absoluteString().substr(std::string("file://").size());
    // Three spellings of the same local file must all read it: the built URL, one with host
    // localhost, and one with scheme and host in upper case.
    for (const URL& url : {built, parsed("file://localhost" + escapedPath), parsed("FILE://LOCALHOST" + escapedPath)}) {
        SCOPED_TRACE(url.absoluteString());
        foundation::Result<Bytes> read = dataWithContentsOfURL(url);
        ASSERT_TRUE(read) << read.error().localizedDescription();
        EXPECT_EQ(read.value(), bytesOf(content));
    }
    foundation::Result<Bytes> empty = dataWithContentsOfURL(URL::fileURLWithPath(directory.path() / "empty"));
    ASSERT_TRUE(empty);
    // A zero-length file succeeds with empty data rather than failing.
    EXPECT_TRUE(empty.value().data.empty());
}

TEST(URLContentsTest, DataURLsGiveTheirDataPercentDecodedAndBase64DecodedWhenMarked)
{
    struct Case {
        const char* url;
        std::string data;
    };
    // The scheme and the base64 marker match in any letter case, and parameters may come before
    // base64. An escape inside the Base64 text is decoded before the Base64 itself. Percent
    // escapes can yield a NUL, '+' stays a literal plus, and the fragment is dropped while '?'
    // stays in the data. An empty payload gives empty bytes.
    const Case cases[] = {
        {"data:text/plain;base64,SGVsbG8=", "Hello"},
        {"data:;BASE64,SGVsbG8=", "Hello"},
        {"DATA:image/png;name=x;base64,SGVs%62G8=", "Hello"},
        {"data:,Hello%2C%20World%00!", std::string("Hello, World\0!", 14)},
        {"data:text/plain;charset=utf-8,a+b", "a+b"},
        {"data:,Hello?x=1#part", "Hello?x=1"},
        {"data:,", ""},
        {"data:;base64,", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url);
        foundation::Result<Bytes> read = dataWithContentsOfURL(parsed(c.url));
        ASSERT_TRUE(read) << read.error().localizedDescription();
        EXPECT_EQ(read.value(), bytesOf(c.data));
    }
}

// Every failure says what went wrong in words the user can act on, and for a
// file names it.
TEST(URLContentsTest, WhatCannotBeReadFailsWithADescriptionToActOn)
{
    testing_support::TemporaryDirectory directory;
    fs::create_directory(directory.path() / "folder");
    const fs::path pipe = directory.path() / "pipe";
    // A FIFO is neither a regular file nor a directory; the expected failure for it is EINVAL.
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    const std::string missing = (directory.path() / "missing.png").string();

    struct Case {
        URL url;
        const char* domain;
        std::int64_t code;
        std::string description;
    };
    const std::string onlyThese =
        "only file: and data: URLs can be read; give a file path, a file: URL or a data: URL";
    // Problems with a local file use the POSIX domain with the errno value. Problems with the
    // scheme, the host, the path's form or the data: format use the Cocoa domain with a read error
    // code. The folder's description ends in "/" because fileURLWithPath adds a slash for an
    // existing directory.
    const Case cases[] = {
        {URL::fileURLWithPath(missing), "NSPOSIXErrorDomain", ENOENT,
         "cannot read " + missing + ": No such file or directory"},
        {URL::fileURLWithPath(directory.path() / "folder"), "NSPOSIXErrorDomain", EISDIR,
         "cannot read " + (directory.path() / "folder").string() + "/: it is a directory"},
        {URL::fileURLWithPath(pipe), "NSPOSIXErrorDomain", EINVAL,
         "cannot read " + pipe.string() + ": it is not a regular file"},
        {parsed("https://example.com/sticker.png"), foundation::kCocoaErrorDomain,
         foundation::kFileReadUnsupportedSchemeError, "cannot read a URL with the scheme \"https\": " + onlyThese},
        {parsed("stickers/a.png"), foundation::kCocoaErrorDomain, foundation::kFileReadUnsupportedSchemeError,
         "cannot read a URL without a scheme: " + onlyThese},
        {parsed("file://server/share/a.png"), foundation::kCocoaErrorDomain,
         foundation::kFileReadInvalidFileNameError,
         "cannot read file://server/share/a.png: the file is on \"server\", not on this device"},
        {parsed("file:a.png"), foundation::kCocoaErrorDomain, foundation::kFileReadInvalidFileNameError,
         "cannot read file:a.png: a file URL needs an absolute path"},
        {parsed("file://" + missing + "%00.txt"), foundation::kCocoaErrorDomain,
         foundation::kFileReadInvalidFileNameError,
         "cannot read file://" + missing + "%00.txt: its path holds a NUL character"},
        {parsed("data:text/plain"), foundation::kCocoaErrorDomain, foundation::kFileReadCorruptFileError,
         "cannot read a data: URL: it has no comma before its data"},
        {parsed("data:;base64,SGVsbG8"), foundation::kCocoaErrorDomain, foundation::kFileReadCorruptFileError,
         "cannot read a data: URL: its data is not valid Base64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.url.absoluteString());
        foundation::Result<Bytes> read = dataWithContentsOfURL(c.url);
        // Each case must fail; ASSERT stops the loop before read.error() could be called on a
        // success.
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().domain(), c.domain);
        EXPECT_EQ(read.error().code(), c.code);
        EXPECT_EQ(read.error().localizedDescription(), c.description);
    }
}

} // namespace
