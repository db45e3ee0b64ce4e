#pragma once
// An application bundle written for one test: its script, an Info.plist with
// the identifier kTestBundleIdentifier (and the runtime-mode entry when given),
// and a launch-screen storyboard.

#include <filesystem>
#include <optional>
#include <string>

namespace e2e {

inline constexpr const char* kTestBundleIdentifier = "com.parvoxen.test";
// A storyboard without an initial view controller.
extern const char* const kStoryboardWithoutInitialController;

// Replaces the whole of `file` with `text`.
void writeTextFile(const std::filesystem::path& file, const std::string& text);

// Creates `directory` when missing and writes the bundle's three files into it.
void writeTestBundle(const std::filesystem::path& directory, const std::string& script,
                     std::optional<bool> bridgeless = std::nullopt,
                     const std::string& storyboard = kStoryboardWithoutInitialController);

} // namespace e2e
