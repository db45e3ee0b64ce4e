// RNStoryShareInstagram through the runtime: small scripts share real pictures
// from files and data: URLs on simulated devices, and the tests check what the
// script receives, what lies on the general pasteboard, what the device log
// shows and what a move to the background copies.

#include "modules/story_share/rn_story_share_instagram.h"
#include "modules/story_share/story_pasteboard_item.h"
#include "platform/foundation/base64.h"
#include "platform/foundation/json.h"
#include "platform/runtime/modules/module_registry.h"
#include "platform/uikit/application.h"
#include "platform/uikit/image.h"
#include "platform/uikit/pasteboard.h"
#include "tests/platform/runtime/script_harness.h"
#include "tests/platform/uikit/image_fixtures.h"
#include "tests/platform/uikit/uikit_test_support.h"
#include "tests/support/device_log_reader.h"
#include "tests/support/main_queue.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <set>
#include <string>
#include <vector>

namespace parvoxen {
namespace {

namespace fs = std::filesystem;
using foundation::Bytes;
using foundation::Dictionary;
using foundation::Value;
using uikit::UIApplication;
using uikit::UIApplicationState;
using uikit::UIPasteboard;
using uikit::tests::Encoded;
using uikit::tests::SimulatedDevice;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

// A device profile whose only openable scheme is https, so the stories share URL cannot open on
// it.
constexpr const char* kNoInstagram = R"({"openableURLSchemes": ["https"]})";

// The module with its main-thread state open to the tests.
class InspectableStoryShare : public RNStoryShareInstagram {
public:
    using RNStoryShareInstagram::isBackgroundObserverAdded;
    using RNStoryShareInstagram::linkToCopy;
};

// Built once on first use and kept for the whole process. It registers the inspectable subclass
// under the module's script name, so scripts reach the subclass and the tests can read its state.
const runtime::ModuleRegistry& inspectableRegistry()
{
    static runtime::ModuleRegistry* const registry = [] {
        auto* made = new runtime::ModuleRegistry;
        made->add(runtime::moduleClassOf<InspectableStoryShare>("RNStoryShareInstagram"));
        return made;
    }();
    return *registry;
}

// A runtime whose script settles the calls the test hands it, one at a time,
// and reports each outcome as {value: v} or {rejected: {code, message, domain,
// nativeCode}} (domain and nativeCode null without an error object).
class ShareScript {
public:
    // Waits for the bundle's 'ready' report before any call, so report 0 is always 'ready'.
    ShareScript() : harness_(kBundle, &inspectableRegistry()) { harness_.reports(1); }

    // Each call waits for one more report than the calls so far. The first call raises settled_ to
    // 1, waits for 2 reports and reads reports[1]. A missing or non-dictionary report comes back
    // as {"missing": expression}, so the failure shows which call never settled.
    Dictionary call(const std::string& expression)
    {
        harness_.evaluate("settle(() => " + expression + ");");
        const std::vector<Value> reports = harness_.reports(++settled_ + 1);
        const Dictionary* outcome = reports.size() > settled_ ? reports[settled_].asDictionary() : nullptr;
        return outcome ? *outcome : Dictionary{{"missing", expression}};
    }

    // The config is written into the script as a JSON literal.
    Dictionary share(const Dictionary& config) { return call("m.shareToInstagram(" + json(config) + ")"); }

    std::shared_ptr<InspectableStoryShare> module()
    {
        return harness_.module<InspectableStoryShare>(RNStoryShareInstagram::domain);
    }
    runtime::tests::ScriptHarness& harness() { return harness_; }

    static std::string json(const Value& value) { return foundation::toJson(value).value(); }

private:
    // The call runs inside a promise chain, so a synchronous throw is also reported as a
    // rejection. undefined is reported as '<undefined>' to keep it apart from null, and an error's
    // missing domain or nativeCode is reported as null.
    static constexpr const char* kBundle = R"JS(
        const m = NativeModules.RNStoryShareInstagram;
        const orNull = (value) => value === undefined ? null : value;
        const settle = (call) => Promise.resolve().then(call).then(
            (value) => report({value: value === undefined ? '<undefined>' : value}),
            (e) => report({rejected: {code: e.code, message: e.message, domain: orNull(e.domain),
                                      nativeCode: orNull(e.nativeCode)}}));
        report('ready');
    )JS";

    runtime::tests::ScriptHarness harness_;
    // Number of calls settled so far, used to index the next report.
    std::size_t settled_ = 0;
};

Dictionary resolved(Value value)
{
    return {{"value", std::move(value)}};
}

// The code is always the module's domain. Domain and nativeCode default to null, which is what a
// rejection without an error object reports.
Dictionary rejected(const std::string& message, Value domain = Value(), Value nativeCode = Value())
{
    return {{"rejected", Dictionary{{"code", "RNStoryShareInstagram"},
                                    {"message", message},
                                    {"domain", std::move(domain)},
                                    {"nativeCode", std::move(nativeCode)}}}};
}

// Collected into a sorted set so items compare by keys alone, whatever their order.
std::set<std::string> keysOf(const uikit::UIPasteboardItem& item)
{
    std::set<std::string> keys;
    for (const auto& [key, value] : item)
        keys.insert(key);
    return keys;
}

// Null when the key is absent or its value is not Bytes.
const Bytes* bytesAt(const uikit::UIPasteboardItem& item, const std::string& key)
{
    auto found = item.find(key);
    return found == item.end() ? nullptr : std::get_if<Bytes>(&found->second);
}

class StoryShareModuleTest : public ::testing::Test {
protected:
    // Writes a real JPEG, a real PNG, a .png that holds plain text, a few video header bytes, and
    // a folder for the directory-read case. It then empties the pasteboard and makes the app
    // Active, so that a later move to Background is a real change of state.
    StoryShareModuleTest()
    {
        write("background.jpg", background);
        write("sticker.png", sticker);
        write("notes.png", std::string("these are not the pixels you are looking for"));
        write("clip.mp4", video);
        fs::create_directory(files.path() / "folder");
        pasteboard().setItems({}, {});
        application().setApplicationState(UIApplicationState::Active);
    }
    ~StoryShareModuleTest() override
    {
        // Leaving Active and draining the main queue lets work the test scheduled run before the
        // next test starts.
        application().setApplicationState(UIApplicationState::Inactive);
        testing_support::drainMainQueue();
    }

    static UIPasteboard& pasteboard() { return UIPasteboard::generalPasteboard(); }
    static UIApplication& application() { return UIApplication::sharedApplication(); }

    std::string path(const std::string& name) const { return (files.path() / name).string(); }
    // The PNG's own bytes in base64, so the data: URL yields the same picture as the file.
    std::string stickerDataURL() const { return "data:image/png;base64," + foundation::base64Encode(Bytes{sticker}); }

    // Serves the main queue until every item due within `delay` has run.
    static void runMainFor(std::chrono::milliseconds delay)
    {
        // A marker posted `delay` from now; serving the queue until it runs covers every item due
        // earlier. The ASSERT fails the test if serving gives up.
        bool reached = false;
        dispatch::Queue::main().asyncAfter(delay, [&] { reached = true; });
        ASSERT_TRUE(testing_support::serveMainUntil([&] { return reached; }));
    }

    // The pixels the pasteboard's PNG bytes decode to, against the source's own.
    static void expectSamePicture(const Bytes* png, const Encoded& source)
    {
        // The bytes must be PNG and must decode to the same image as the source. For the JPEG
        // source, this compares pixels after the conversion.
        ASSERT_NE(png, nullptr);
        EXPECT_EQ(uikit::imageFormatOf(png->data), uikit::ImageFormat::PNG);
        const std::optional<uikit::UIImage> decoded = uikit::UIImage::imageWithData(png->data);
        ASSERT_TRUE(decoded);
        EXPECT_TRUE(decoded == uikit::UIImage::imageWithData(source));
    }

    void write(const std::string& name, const auto& bytes)
    {
        // Binary mode writes the bytes unchanged.
        std::ofstream(files.path() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // The device for the whole test. Tests that need another profile, or only their own events,
    // create a SimulatedDevice inside and read events from that one.
    SimulatedDevice device;
    testing_support::TemporaryDirectory files;
    // A 48×32 RGB JPEG at quality 90 with 4:2:0 subsampling.
    const Encoded background =
        uikit::tests::jpegOf(uikit::tests::photoPixels(48, 32, 3), 48, 32, TJPF_RGB, TJSAMP_420, 90);
    const Encoded sticker = uikit::tests::stbPngOf(uikit::tests::photoPixels(16, 12, 4), 16, 12, 4);
    // Only read and passed through, never decoded.
    const Encoded video = {0x00, 0x00, 0x00, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2'};
};

TEST_F(StoryShareModuleTest, ExportsTwoPromiseMethodsOnTheMainQueueAndItsConstants)
{
    ShareScript script;
    // Checks the registration itself: both methods take resolve and reject as their last
    // arguments, return promises, run asynchronously and run on the main queue.
    const runtime::ModuleEntry* entry = script.harness().runtime().modules().find("RNStoryShareInstagram");
    ASSERT_NE(entry, nullptr);
    using Method = std::pair<std::string, std::vector<std::string>>;
    std::vector<Method> methods;
    for (const runtime::BoundMethod& method : entry->methods) {
        methods.emplace_back(method.scriptName, method.argumentNames);
        EXPECT_TRUE(method.invoker->returnsPromise()) << method.scriptName;
        EXPECT_FALSE(method.invoker->synchronous()) << method.scriptName;
    }
    EXPECT_THAT(methods, ElementsAre(Method{"isInstagramAvailable", {"resolve", "reject"}},
                                     Method{"shareToInstagram", {"config", "resolve", "reject"}}));
    EXPECT_EQ(entry->queue, dispatch::Queue::main());
    // The two constants read back as their string values.
    EXPECT_EQ(script.call("({filePath: m.FILE_PATH, base64: m.BASE64})"),
              resolved(Dictionary{{"filePath", "file_path"}, {"base64", "base64"}}));
}

TEST_F(StoryShareModuleTest, IsInstagramAvailableAnswersWhatTheDeviceCanOpen)
{
    ShareScript script;
    EXPECT_EQ(script.call("m.isInstagramAvailable()"), resolved(true));
    // The nested device's profile cannot open the share scheme, so the same script now gets false.
    SimulatedDevice withoutInstagram(kNoInstagram);
    EXPECT_EQ(script.call("m.isInstagramAvailable()"), resolved(false)) << "an answer, not a rejection";
}

// The background picture and the sticker, from a file path or a data: URL, go
// over as PNG with the link; the share URL opens once they are there.
TEST_F(StoryShareModuleTest, SharesTheBackgroundAndStickerAsPNGWithTheLinkAndOpensInstagram)
{
    // Each source gets a fresh device and script, so the log holds only this share's events.
    for (const std::string& stickerAsset : {path("sticker.png"), stickerDataURL()}) {
        SCOPED_TRACE(stickerAsset.substr(0, 30));
        SimulatedDevice shareDevice;
        ShareScript script;
        EXPECT_EQ(script.share({{"backgroundAsset", path("background.jpg")},
                                {"stickerAsset", stickerAsset},
                                {"linkUrl", "https://parvoxen.example/story/7"},
                                {"backgroundTopColor", "#FF0000"},
                                {"appId", "1234567890"}}),
                  resolved("ok"));

        ASSERT_EQ(pasteboard().items().size(), 1u);
        const uikit::UIPasteboardItem& item = pasteboard().items()[0];
        // The top colour is absent because a background image is present: colours go over only
        // with a sticker alone.
        EXPECT_EQ(keysOf(item), (std::set<std::string>{kStoryBackgroundImageKey, kStoryStickerImageKey,
                                                       kStoryLinkURLKey}));
        expectSamePicture(bytesAt(item, kStoryBackgroundImageKey), background);
        expectSamePicture(bytesAt(item, kStoryStickerImageKey), sticker);
        EXPECT_EQ(item.at(kStoryLinkURLKey), uikit::UIPasteboardValue("https://parvoxen.example/story/7"));

        // Exactly two entries in this order show that the pasteboard is written before the URL
        // opens.
        const std::vector<Dictionary> log = testing_support::readDeviceLog(shareDevice.logFile());
        ASSERT_EQ(log.size(), 2u);
        EXPECT_EQ(*log[0].find("event"), Value("pasteboard.setItems"));
        EXPECT_EQ(*log[0].find("options"), Value(Dictionary{})) << "no expiry, not kept to this device";
        EXPECT_EQ(log[1], (Dictionary{{"event", "openURL"},
                                      {"url", "instagram-stories://share?source_application=1234567890"},
                                      {"opened", true}}));
        // A successful share registers the observer and keeps the link for a later move to the
        // background.
        EXPECT_TRUE(script.module()->isBackgroundObserverAdded());
        EXPECT_EQ(script.module()->linkToCopy(), "https://parvoxen.example/story/7");
    }
}

// Every failure settles once, with the module's domain as code, and leaves the
// pasteboard, the observer and the link as they were. Reading comes before the
// availability test, and the first asset that cannot be read ends the loading.
TEST_F(StoryShareModuleTest, FailuresRejectWithTheDomainAndLeaveEverythingAsItWas)
{
    struct Case {
        const char* name;
        const char* profile;
        Dictionary config;
        Dictionary outcome;
    };
    const std::string missing = path("missing.png");
    const std::string onlyThese =
        "only file: and data: URLs can be read; give a file path, a file: URL or a data: URL";
    // Read failures carry the POSIX domain and the errno value as nativeCode.
    auto readError = [](const std::string& file, const std::string& reason, int code) {
        return rejected("cannot read " + file + ": " + reason, "NSPOSIXErrorDomain", code);
    };
    // The missing sticker is reported even though the device cannot open the share URL, so reading
    // comes first. The background is read before the sticker, and the video after the sticker. The
    // folder is reported with a trailing slash and EISDIR, and an https asset is refused with the
    // Cocoa domain and code 262.
    const Case cases[] = {
        {"no asset at all",
         "{}",
         {{"linkUrl", "https://parvoxen.example"}, {"appId", "1234"}},
         rejected("At least one asset is required", "RNStoryShareInstagram", 400)},
        {"a missing sticker, and no Instagram either",
         kNoInstagram,
         {{"stickerAsset", missing}, {"linkUrl", "https://parvoxen.example"}},
         readError(missing, "No such file or directory", ENOENT)},
        {"the background fails first",
         "{}",
         {{"stickerAsset", path("missing-sticker.png")}, {"backgroundAsset", missing}},
         readError(missing, "No such file or directory", ENOENT)},
        {"a background image beside a video is still read",
         "{}",
         {{"backgroundVideo", path("clip.mp4")}, {"backgroundAsset", path("folder")}},
         readError(path("folder") + "/", "it is a directory", EISDIR)},
        {"the video is read last",
         "{}",
         {{"backgroundVideo", path("missing.mp4")}, {"stickerAsset", path("sticker.png")}},
         readError(path("missing.mp4"), "No such file or directory", ENOENT)},
        {"a scheme that cannot be read",
         "{}",
         {{"stickerAsset", "https://parvoxen.example/sticker.png"}},
         rejected("cannot read a URL with the scheme \"https\": " + onlyThese, "NSCocoaErrorDomain", 262)},
        {"no Instagram", kNoInstagram, {{"stickerAsset", path("sticker.png")}, {"linkUrl", "https://parvoxen.example"}},
         rejected("Instagram not available")},
    };
    // One script serves every case, and stderr is captured to catch any promise settled twice.
    ShareScript script;
    ::testing::internal::CaptureStderr();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own profile and its own event log.
        SimulatedDevice caseDevice(c.profile);
        EXPECT_EQ(script.share(c.config), c.outcome);
        EXPECT_THAT(caseDevice.events("pasteboard.setItems"), IsEmpty());
        EXPECT_THAT(caseDevice.events("openURL"), IsEmpty());
        EXPECT_FALSE(script.module()->isBackgroundObserverAdded());
        EXPECT_EQ(script.module()->linkToCopy(), "");
    }
    // No "already settled" line means each failing call settled its promise exactly once.
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), Not(HasSubstr("already settled")));
}

// What makes no picture is left out without a word; what converts to no URL
// counts as present but loads nothing; the item goes over even when empty.
TEST_F(StoryShareModuleTest, WhatLoadsNothingIsLeftOutAndTheShareStillResolves)
{
    struct Case {
        const char* name;
        Dictionary config;
        std::set<std::string> keys;
    };
    // A null background loads nothing, yet an empty item still goes over. A number background
    // gives no URL. Text in a .png is no picture, so the sticker drops out and its colours with
    // it. With a video present, neither the background picture nor the colour goes over.
    const Case cases[] = {
        {"a null background", {{"backgroundAsset", Value()}}, {}},
        {"a background that is no URL, and a sticker",
         {{"backgroundAsset", 5}, {"stickerAsset", path("sticker.png")}},
         {kStoryStickerImageKey}},
        {"a sticker that is no picture, with colours",
         {{"stickerAsset", path("notes.png")}, {"backgroundTopColor", "#FF0000"}, {"linkUrl", "https://p.example"}},
         {kStoryLinkURLKey}},
        {"a sticker alone, with colours",
         {{"stickerAsset", stickerDataURL()}, {"backgroundTopColor", "#FF0000"}, {"backgroundBottomColor", "blue"}},
         {kStoryStickerImageKey, kStoryBackgroundTopColorKey, kStoryBackgroundBottomColorKey}},
        {"a video beside a picture, with colours",
         {{"backgroundVideo", path("clip.mp4")},
          {"backgroundAsset", path("background.jpg")},
          {"stickerAsset", path("sticker.png")},
          {"backgroundTopColor", "#FF0000"}},
         {kStoryBackgroundVideoKey, kStoryStickerImageKey}},
    };
    ShareScript script;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(script.share(c.config), resolved("ok"));
        // Each share replaces the pasteboard with exactly one item.
        ASSERT_EQ(pasteboard().items().size(), 1u);
        EXPECT_EQ(keysOf(pasteboard().items()[0]), c.keys);
    }
    const uikit::UIPasteboardItem& last = pasteboard().items()[0];
    ASSERT_NE(bytesAt(last, kStoryBackgroundVideoKey), nullptr);
    EXPECT_EQ(bytesAt(last, kStoryBackgroundVideoKey)->data, video) << "the video goes over as read";
    // Every case opened the share URL once on the fixture's device.
    EXPECT_EQ(device.events("openURL").size(), std::size(cases));
}

TEST_F(StoryShareModuleTest, TheAppIdGoesIntoTheShareURLAsWritten)
{
    struct Case {
        Value appId;
        const char* url;
    };
    // The id is inserted verbatim: null gives an empty value, and & and % are neither escaped nor
    // decoded.
    const Case cases[] = {
        {Value(), "instagram-stories://share?source_application="},
        {"", "instagram-stories://share?source_application="},
        {"1234", "instagram-stories://share?source_application=1234"},
        {"12&x=%41", "instagram-stories://share?source_application=12&x=%41"},
    };
    ShareScript script;
    for (const Case& c : cases) {
        // A fresh device per case, so only this share's openURL event is compared.
        SimulatedDevice caseDevice;
        EXPECT_EQ(script.share({{"stickerAsset", path("sticker.png")}, {"appId", c.appId}}), resolved("ok"));
        EXPECT_EQ(caseDevice.events("openURL"),
                  (std::vector<Dictionary>{{{"event", "openURL"}, {"url", c.url}, {"opened", true}}}));
    }
}

// The first move to the background after a share puts its link on the
// pasteboard 0.1 s later, in place of the item; the next move finds nothing to
// copy. Two shares register one observer, so the link is copied once.
TEST_F(StoryShareModuleTest, TheFirstMoveToTheBackgroundCopiesTheLatestLinkOnce)
{
    // Both shares register the observer only once, and the second link replaces the first.
    ShareScript script;
    EXPECT_EQ(script.share({{"stickerAsset", path("sticker.png")}, {"linkUrl", "https://p.example/first"}}),
              resolved("ok"));
    EXPECT_EQ(script.share({{"stickerAsset", path("sticker.png")}, {"linkUrl", "https://p.example/second"}}),
              resolved("ok"));

    const auto movedAt = std::chrono::steady_clock::now();
    application().setApplicationState(UIApplicationState::Background);
    // Draining runs only the work that is due now. The copy waits 0.1 s, so the item is still
    // there.
    testing_support::drainMainQueue();
    EXPECT_EQ(pasteboard().string(), std::nullopt) << "the item stays while the move settles";
    ASSERT_TRUE(testing_support::serveMainUntil([] { return pasteboard().string().has_value(); }));
    // The text appears no sooner than 100 ms after the move.
    EXPECT_GE(std::chrono::steady_clock::now() - movedAt, std::chrono::milliseconds(100));
    // The link replaces the whole item as plain UTF-8 text.
    EXPECT_EQ(pasteboard().items(),
              (std::vector<uikit::UIPasteboardItem>{{{uikit::UTTypeUTF8PlainText, "https://p.example/second"}}}));
    // The kept link is cleared once copied, so a later move has nothing to copy.
    EXPECT_EQ(script.module()->linkToCopy(), "");

    application().setApplicationState(UIApplicationState::Active);
    application().setApplicationState(UIApplicationState::Background);
    // Waiting 150 ms, past the 0.1 s delay, shows the second move copied nothing: the log still
    // holds one setString.
    runMainFor(std::chrono::milliseconds(150));
    EXPECT_THAT(device.events("pasteboard.setString"),
                ElementsAre(Dictionary{{"event", "pasteboard.setString"}, {"string", "https://p.example/second"}}));
}

TEST_F(StoryShareModuleTest, AShareWithoutALinkForgetsTheEarlierOne)
{
    ShareScript script;
    EXPECT_EQ(script.share({{"stickerAsset", path("sticker.png")}, {"linkUrl", "https://p.example/first"}}),
              resolved("ok"));
    // A share without a link clears the kept link instead of leaving the earlier one.
    EXPECT_EQ(script.share({{"stickerAsset", path("sticker.png")}}), resolved("ok"));
    application().setApplicationState(UIApplicationState::Background);
    runMainFor(std::chrono::milliseconds(150));
    EXPECT_THAT(device.events("pasteboard.setString"), IsEmpty());
    EXPECT_EQ(pasteboard().items().size(), 1u) << "the second share's item stays";
}

// The share URL is formed after the link is kept: a share refused for its URL
// still leaves the link for the next move to the background.
TEST_F(StoryShareModuleTest, AShareRefusedForItsURLHasKeptItsLink)
{
    ShareScript script;
    // An appId with spaces makes no valid URL. The rejection carries no error object, so domain
    // and nativeCode stay null.
    EXPECT_EQ(script.share({{"stickerAsset", path("sticker.png")},
                            {"linkUrl", "https://p.example/kept"},
                            {"appId", "not an id"}}),
              rejected("Invalid share URL"));
    EXPECT_THAT(device.events("pasteboard.setItems"), testing::SizeIs(1)) << "only the fixture's clearing";
    EXPECT_THAT(device.events("openURL"), IsEmpty());
    // The observer was added and the link kept before the URL failed, although nothing went on the
    // pasteboard.
    EXPECT_TRUE(script.module()->isBackgroundObserverAdded());

    application().setApplicationState(UIApplicationState::Background);
    ASSERT_TRUE(testing_support::serveMainUntil([] { return pasteboard().string().has_value(); }));
    EXPECT_EQ(pasteboard().string(), "https://p.example/kept");
}

// A copy that finds the module gone clears the pasteboard's text: the step
// holds the module weakly, and the module's observation ends with it.
TEST_F(StoryShareModuleTest, ACopyStepThatFindsTheModuleGoneLeavesNoText)
{
    // Made directly, without a runtime. The weak pointer shows when the module is destroyed.
    auto module = std::make_shared<InspectableStoryShare>();
    const std::weak_ptr<InspectableStoryShare> weak = module;
    ::testing::internal::CaptureStderr();
    // Without a script, the promise callbacks are empty ones: resolving writes a line.
    module->shareToInstagram({{"stickerAsset", path("sticker.png")}, {"linkUrl", "https://p.example/gone"}},
                             runtime::PromiseResolve(), runtime::PromiseReject());
    EXPECT_THAT(::testing::internal::GetCapturedStderr(), HasSubstr("An empty promise resolver was called"));
    // The item is set even though nobody receives the resolution.
    ASSERT_EQ(pasteboard().items().size(), 1u);

    application().setApplicationState(UIApplicationState::Background);
    // Released after the move to the background has scheduled the copy, so the delayed step runs
    // with the module gone.
    module.reset();
    ASSERT_TRUE(weak.expired());
    runMainFor(std::chrono::milliseconds(150));
    // The step writes a null string, which leaves the pasteboard with no items at all.
    EXPECT_TRUE(pasteboard().items().empty());
    EXPECT_THAT(device.events("pasteboard.setString"),
                ElementsAre(Dictionary{{"event", "pasteboard.setString"}, {"string", Value()}}));

    // Gone with the module: a later move to the background schedules nothing.
    application().setApplicationState(UIApplicationState::Active);
    application().setApplicationState(UIApplicationState::Background);
    runMainFor(std::chrono::milliseconds(150));
    // Still one setString: the module's observation ended when it was destroyed, so the second
    // move scheduled no copy.
    EXPECT_EQ(device.events("pasteboard.setString").size(), 1u);
}

} // namespace
} // namespace parvoxen
