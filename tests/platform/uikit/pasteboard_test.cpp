#include "platform/uikit/pasteboard.h"

#include "platform/foundation/sha256.h"
#include "platform/uikit/pasteboard_commands.h"
#include "tests/platform/uikit/image_fixtures.h"
#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

namespace uikit {
namespace {

using foundation::Array;
using foundation::Bytes;
using foundation::Dictionary;
using foundation::Value;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr const char* kSha256OfAbc = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

Bytes bytesOf(std::string_view text)
{
    return Bytes{{text.begin(), text.end()}};
}

class PasteboardTest : public ::testing::Test {
protected:
    // The general pasteboard lives as long as the process: each test starts it empty.
    PasteboardTest() { pasteboard().setItems({}, {}); }

    static UIPasteboard& pasteboard() { return UIPasteboard::generalPasteboard(); }

    // Runs control lines through a channel of the test's own, waits until all
    // ran, and answers what the channel reported on standard error.
    std::string control(const std::string& lines)
    {
        const std::filesystem::path file = directory.path() / "control";
        std::ofstream(file) << lines;
        device::ControlChannel channel;
        registerPasteboardCommands(channel);
        bool ended = false;
        ::testing::internal::CaptureStderr();
        foundation::Status started = channel.start(file.string(), [&] { ended = true; });
        EXPECT_TRUE(started);
        EXPECT_TRUE(started && testing_support::serveMainUntil([&] { return ended; }));
        return ::testing::internal::GetCapturedStderr();
    }

    testing_support::TemporaryDirectory directory;
    tests::SimulatedDevice device;
};

TEST_F(PasteboardTest, SetItemsReplacesTheContentsAndLogsTextsAndWhatTheBytesAre)
{
    const tests::Encoded png = tests::stbPngOf(tests::photoPixels(3, 2, 4), 3, 2, 4);
    const tests::Encoded jpeg = tests::jpegOf(tests::photoPixels(8, 8, 3), 8, 8, TJPF_RGB, TJSAMP_444, 90);
    const std::vector<UIPasteboardItem> items = {
        {{"com.example.link", "https://example.com/a"},
         {"com.example.sticker", Bytes{png}},
         {"com.example.photo", Bytes{jpeg}},
         {"com.example.blob", bytesOf("abc")}},
        {{UTTypeUTF8PlainText, "second item"}},
    };
    pasteboard().setItems({{{"old", "replaced"}}}, {});
    pasteboard().setItems(items, {foundation::Date{1750000000.5}, true});

    EXPECT_EQ(pasteboard().items(), items);
    EXPECT_EQ(pasteboard().string(), std::nullopt) << "only the first item's text counts";
    const std::vector<Dictionary> logged = device.events("pasteboard.setItems");
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[2], (Dictionary{
                             {"event", "pasteboard.setItems"},
                             {"items", Array{Dictionary{{"com.example.blob",
                                                         Dictionary{{"length", 3},
                                                                    {"sha256", kSha256OfAbc},
                                                                    {"imageFormat", Value()}}},
                                                        {"com.example.link", "https://example.com/a"},
                                                        {"com.example.photo",
                                                         Dictionary{{"length", jpeg.size()},
                                                                    {"sha256", foundation::sha256Hex(Bytes{jpeg})},
                                                                    {"imageFormat", "jpeg"}}},
                                                        {"com.example.sticker",
                                                         Dictionary{{"length", png.size()},
                                                                    {"sha256", foundation::sha256Hex(Bytes{png})},
                                                                    {"imageFormat", "png"}}}},
                                             Dictionary{{UTTypeUTF8PlainText, "second item"}}}},
                             {"options", Dictionary{{"expirationDate", 1750000000.5}, {"localOnly", true}}},
                         }));
    EXPECT_EQ(logged[0], (Dictionary{{"event", "pasteboard.setItems"}, {"items", Array{}}, {"options", Dictionary{}}}));
}

TEST_F(PasteboardTest, SetStringReplacesEverythingAndNoneLeavesItEmpty)
{
    pasteboard().setItems({{{"com.example.blob", bytesOf("abc")}}, {{"other", "x"}}}, {std::nullopt, true});
    pasteboard().setString("https://example.com/story");
    EXPECT_EQ(pasteboard().items(),
              (std::vector<UIPasteboardItem>{{{UTTypeUTF8PlainText, "https://example.com/story"}}}));
    EXPECT_EQ(pasteboard().string(), "https://example.com/story");
    EXPECT_EQ(*pasteboard().describeContents().find("options"), Value(Dictionary{})) << "the options went too";

    pasteboard().setString("");
    EXPECT_EQ(pasteboard().string(), "") << "an empty text is still a text";
    pasteboard().setString(std::nullopt);
    EXPECT_TRUE(pasteboard().items().empty());
    EXPECT_EQ(pasteboard().string(), std::nullopt);

    EXPECT_THAT(device.events("pasteboard.setString"),
                ElementsAre(Dictionary{{"event", "pasteboard.setString"}, {"string", "https://example.com/story"}},
                            Dictionary{{"event", "pasteboard.setString"}, {"string", ""}},
                            Dictionary{{"event", "pasteboard.setString"}, {"string", Value()}}));
}

TEST_F(PasteboardTest, StringIsNoneWhenThePlainTextEntryHoldsBytes)
{
    pasteboard().setItems({{{UTTypeUTF8PlainText, bytesOf("abc")}}}, {});
    EXPECT_EQ(pasteboard().string(), std::nullopt);
}

TEST_F(PasteboardTest, ThePasteboardCommandLogsTheContentsAndTakesNoArguments)
{
    pasteboard().setItems({{{"com.example.blob", bytesOf("abc")}, {"com.example.text", "hi"}}}, {});
    EXPECT_THAT(control("pasteboard now\npasteboard\n"),
                HasSubstr("control line 1 of " + (directory.path() / "control").string() +
                          ": pasteboard: usage: pasteboard; skipped"));
    pasteboard().setString(std::nullopt);
    EXPECT_EQ(control("pasteboard\n"), "");

    const Dictionary blob{{"length", 3}, {"sha256", kSha256OfAbc}, {"imageFormat", Value()}};
    EXPECT_THAT(device.events("pasteboard"),
                ElementsAre(Dictionary{{"event", "pasteboard"},
                                       {"items", Array{Dictionary{{"com.example.blob", blob},
                                                                  {"com.example.text", "hi"}}}},
                                       {"options", Dictionary{}}},
                            Dictionary{{"event", "pasteboard"}, {"items", Array{}}, {"options", Dictionary{}}}));
}

} // namespace
} // namespace uikit
