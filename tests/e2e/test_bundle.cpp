#include "tests/e2e/test_bundle.h"

#include <fstream>

namespace e2e {
void writeFile(const std::filesystem::path& file, const std::string& bytes)
{
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
}

const char* const kStoryboardWithoutInitialController = R"(<?xml version="1.0" encoding="UTF-8"?>
<document type="storyboard" version="3.0">
  <scenes><scene sceneID="s"><objects>
    <viewController id="launch" sceneMemberID="viewController"><view key="view" id="v"/></viewController>
  </objects></scene></scenes>
</document>
)";

void writeTestBundle(const std::filesystem::path& directory, const std::string& script,
                     std::optional<bool> bridgeless, const std::string& storyboard)
{
    std::filesystem::create_directories(directory);
    std::string modeEntry;
    if (bridgeless)
        modeEntry = std::string("<key>RuntimeBridgelessEnabled</key>") + (*bridgeless ? "<true/>" : "<false/>");
    writeFile(directory / "main.jsbundle", script);
    writeFile(directory / "Info.plist", std::string(R"(<?xml version="1.0" encoding="UTF-8"?>
<plist version="1.0"><dict><key>CFBundleIdentifier</key><string>)") + kTestBundleIdentifier + "</string>"
                                        + modeEntry + "</dict></plist>\n");
    writeFile(directory / "LaunchScreen.storyboard", storyboard);
}

} // namespace e2e
