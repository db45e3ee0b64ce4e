/*
 * Creates a uniquely named directory under TMPDIR, or under /tmp when TMPDIR is unset or empty,
 * and removes it with everything in it on destruction. Copying is deleted, so each directory is
 * owned and removed by exactly one object.
 */
#pragma once
// A fresh directory under $TMPDIR (or /tmp) for one test, removed with its contents after.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace testing_support {

class TemporaryDirectory {
public:
    TemporaryDirectory()
    {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/parvoxen-test-XXXXXX";
        // mkdtemp replaces the six X's in place, so afterwards pattern holds the created path.
        if (!::mkdtemp(pattern.data()))
            throw std::runtime_error("cannot create a temporary directory from " + pattern);
        path_ = pattern;
    }
    ~TemporaryDirectory()
    {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    TemporaryDirectory(const TemporaryDirectory&) = delete;
    TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace testing_support
