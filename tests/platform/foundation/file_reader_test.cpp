/*
 * Checks the system's whole-file reader against real files in a fresh temporary directory per
 * test. It must return a regular file's bytes exactly, whether the file is named directly or
 * reached through a symbolic link. It must refuse missing paths, directories, pipes and devices
 * with an errno code and a message naming the path and the reason. It must also apply a size cap
 * that depends on the file kind asked for.
 */
#include "platform/foundation/file_reader.h"
#include "tests/platform/device/temporary_directory.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;
using foundation::FileKind;
using foundation::readFile;
using testing::HasSubstr;

TEST(FileReaderTest, ReadsARegularFileWholeAndThroughALink)
{
    testing_support::TemporaryDirectory directory;
    const fs::path file = directory.path() / "a.plist";
    // The length is given explicitly, so the embedded NUL and the newline are kept: eight bytes,
    // not the three a C string would stop at.
    const std::string content("one\0two\n", 8);
    std::ofstream(file, std::ios::binary) << content;
    fs::create_symlink(file, directory.path() / "link");

    for (const fs::path& path : {file, directory.path() / "link"}) {
        foundation::Result<std::string> read = readFile(path, FileKind::Settings);
        ASSERT_TRUE(read) << read.error().localizedDescription();
        EXPECT_EQ(read.value(), content);
    }
}

// What is not a regular file is refused before anything is read: a pipe
// without a writer must not block, a device must not be read without end.
TEST(FileReaderTest, RefusesWhatIsNotARegularFileNamingThePathAndTheReason)
{
    testing_support::TemporaryDirectory directory;
    const fs::path pipe = directory.path() / "pipe";
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    // The link leads to a character device: reading /dev/zero unchecked would never end, so it
    // must be refused as not regular, like the pipe.
    fs::create_symlink("/dev/zero", directory.path() / "zero");
    fs::create_directory(directory.path() / "dir");

    struct Case {
        fs::path path;
        int code;
        const char* reason;
    };
    const Case cases[] = {
        {directory.path() / "missing", ENOENT, "No such file or directory"},
        {directory.path() / "dir", EISDIR, "it is a directory"},
        {pipe, EINVAL, "it is not a regular file"},
        {directory.path() / "zero", EINVAL, "it is not a regular file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path.string());
        foundation::Result<std::string> read = readFile(c.path, FileKind::Store);
        ASSERT_FALSE(read);
        EXPECT_EQ(read.error().code(), c.code);
        EXPECT_EQ(read.error().localizedDescription(), "cannot read " + c.path.string() + ": " + c.reason);
    }
}

TEST(FileReaderTest, AFileBeyondItsKindsCapIsRefused)
{
    testing_support::TemporaryDirectory directory;
    const fs::path file = directory.path() / "Info.plist";
    const std::size_t cap = foundation::maxFileSize(FileKind::Settings);
    std::ofstream(file, std::ios::binary).close();
    // resize_file pads the empty file with zeros, so a file of exactly cap bytes exists without
    // writing it; cap plus one is then the smallest size that must fail.
    fs::resize_file(file, cap);
    EXPECT_TRUE(readFile(file, FileKind::Settings)) << "exactly the cap is read";

    fs::resize_file(file, cap + 1);
    foundation::Result<std::string> read = readFile(file, FileKind::Settings);
    ASSERT_FALSE(read);
    EXPECT_EQ(read.error().code(), EFBIG);
    EXPECT_THAT(read.error().localizedDescription(), HasSubstr("it is larger than 4 MiB"));
    // The very file refused as settings passes as a store, whose cap is larger than the settings
    // cap described as 4 MiB.
    EXPECT_TRUE(readFile(file, FileKind::Store)) << "a larger kind takes it";
}

} // namespace
