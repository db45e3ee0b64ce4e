/*
 * Reads a URL's contents according to its scheme. File URLs go through readFile once the host and
 * path pass checks, and data URLs are decoded from their own text. Each refusal becomes a
 * kCocoaErrorDomain Error that names the URL and the problem.
 */
#include "platform/foundation/url_contents.h"

#include "platform/foundation/base64.h"
#include "platform/foundation/file_reader.h"

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>

namespace foundation {
namespace {

std::string lowercase(std::string_view text)
{
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return lower;
}

Error cocoaError(CocoaErrorCode code, std::string description)
{
    return Error::withDescription(kCocoaErrorDomain, code, std::move(description));
}

Bytes bytesOf(std::string_view text)
{
    return Bytes{{text.begin(), text.end()}};
}

Result<Bytes> readFileURL(const URL& url)
{
    const std::string& host = url.host();
    // The host is compared case-insensitively, so "LOCALHOST" passes, and any other host is
    // refused before the filesystem is touched.
    if (!host.empty() && lowercase(host) != "localhost")
        return cocoaError(kFileReadInvalidFileNameError, "cannot read " + url.absoluteString() + ": the file is on \"" +
                                                             host + "\", not on this device");
    const std::string& path = url.path();
    // "%00" decodes to a NUL, which would end the path early when it is opened.
    if (path.find('\0') != std::string::npos)
        return cocoaError(kFileReadInvalidFileNameError,
                          "cannot read " + url.absoluteString() + ": its path holds a NUL character");
    // A URL with no authority, such as "file:a", yields the relative path "a", which would
    // otherwise resolve against the working directory.
    if (!path.starts_with('/'))
        return cocoaError(kFileReadInvalidFileNameError,
                          "cannot read " + url.absoluteString() + ": a file URL needs an absolute path");
    Result<std::string> contents = readFile(path, FileKind::Media);
    if (!contents)
        return contents.error();
    return bytesOf(contents.value());
}

Result<Bytes> readDataURL(const URL& url)
{
    std::string_view text = url.absoluteString();
    // Works on the text as written, not on the parsed parts. Dropping "data:" and then the
    // fragment turns "data:text/plain;base64,SGk=#x" into "text/plain;base64,SGk=".
    text.remove_prefix(url.scheme().size() + 1);
    text = text.substr(0, text.find('#'));
    const std::size_t comma = text.find(',');
    if (comma == std::string_view::npos)
        return cocoaError(kFileReadCorruptFileError, "cannot read a data: URL: it has no comma before its data");
    // Only the part after the first comma is percent-decoded, and that happens before any Base64
    // decoding. Only a ";base64" suffix counts, in any case, so "text/plain;base64;x" is read as
    // plain bytes.
    const std::string data = percentDecoded(std::string(text.substr(comma + 1)));
    if (!lowercase(text.substr(0, comma)).ends_with(";base64"))
        return bytesOf(data);
    std::optional<Bytes> decoded = base64Decode(data);
    if (!decoded)
        return cocoaError(kFileReadCorruptFileError, "cannot read a data: URL: its data is not valid Base64");
    return std::move(*decoded);
}

} // namespace

Result<Bytes> dataWithContentsOfURL(const URL& url)
{
    // Lowercased so that "FILE:" and "Data:" URLs are read as well.
    const std::string scheme = lowercase(url.scheme());
    if (scheme == "file")
        return readFileURL(url);
    if (scheme == "data")
        return readDataURL(url);
    const std::string onlyThese = "only file: and data: URLs can be read; give a file path, a file: URL or a data: URL";
    if (scheme.empty())
        return cocoaError(kFileReadUnsupportedSchemeError, "cannot read a URL without a scheme: " + onlyThese);
    return cocoaError(kFileReadUnsupportedSchemeError,
                      "cannot read a URL with the scheme \"" + url.scheme() + "\": " + onlyThese);
}

} // namespace foundation
