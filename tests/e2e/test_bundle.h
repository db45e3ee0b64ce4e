#pragma once
// The files an end-to-end test writes: an application bundle (its script, an
// Info.plist with the identifier kTestBundleIdentifier and the runtime-mode
// entry when given, a launch-screen storyboard) and any other file it needs.

#include <filesystem>
#include <optional>
#include <string>

namespace e2e {

inline constexpr const char* kTestBundleIdentifier = "com.parvoxen.test";
// A storyboard without an initial view controller.
extern const char* const kStoryboardWithoutInitialController;

// Replaces the whole of `file` with `bytes`.
void writeFile(const std::filesystem::path& file, const std::string& bytes);

// Creates `directory` when missing and writes the bundle's three files into it.
void writeTestBundle(const std::filesystem::path& directory, const std::string& script,
                     std::optional<bool> bridgeless = std::nullopt,
                     const std::string& storyboard = kStoryboardWithoutInitialController);

} // namespace e2e
