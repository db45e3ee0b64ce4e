#pragma once
// The whole of a file a test looks at (a store or a log the system wrote, a
// captured output stream, a picture the test made), read through the system's
// own reader. The cap is a store's, far above anything a test makes.
//
// Threading: any thread.

#include "platform/foundation/file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>

namespace testing_support {

// A file that cannot be read fails the test and answers empty.
inline std::string fileContents(const std::filesystem::path& file)
{
    foundation::Result<std::string> bytes = foundation::readFile(file, foundation::FileKind::Store);
    if (!bytes) {
        ADD_FAILURE() << bytes.error().localizedDescription();
        return {};
    }
    return std::move(bytes).value();
}

} // namespace testing_support
