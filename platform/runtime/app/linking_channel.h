#pragma once
// The script's Linking object in one runtime, and the way incoming URLs reach
// its listeners.
//
// Script side, defined by install() before the bundle runs:
//   Linking.addEventListener("url", fn)  -> {remove()}; fn receives {url}
//   Linking.getInitialURL()              -> Promise of the launch URL text, or null
// The script side keeps the count of its "url" listeners here, so that native
// code can tell at once whether a URL would be handled.
//
// The channels of the running runtimes are listed (one Registration each, held
// by the factory) for the linking service to deliver to.
//
// Threading: install() on the script thread; hasListeners() and deliver() from
// any thread; Registration and registered() on the main thread only.

#include "platform/runtime/engine/script_context.h"
#include "platform/runtime/engine/script_gate.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace runtime {

// Made with make_shared: queued deliveries hold the channel.
class LinkingChannel : public std::enable_shared_from_this<LinkingChannel> {
public:
    explicit LinkingChannel(std::optional<std::string> initialURL) : initialURL_(std::move(initialURL)) {}
    LinkingChannel(const LinkingChannel&) = delete;
    LinkingChannel& operator=(const LinkingChannel&) = delete;

    // Defines the script's Linking object; the script holds `channel` from now on.
    static void install(const std::shared_ptr<LinkingChannel>& channel, ScriptContext& script);

    bool hasListeners() const { return listenerCount_.load(std::memory_order_acquire) > 0; }
    // Queues {url} for every "url" listener. Answers false, delivering nothing,
    // when the script has no such listener at this moment or has ended.
    bool deliver(std::string url);

    class [[nodiscard]] Registration {
    public:
        explicit Registration(std::shared_ptr<LinkingChannel> channel);
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

    private:
        std::shared_ptr<LinkingChannel> channel_;
    };
    // The registered channels, oldest first.
    static std::vector<std::shared_ptr<LinkingChannel>> registered();

private:
    const std::optional<std::string> initialURL_;
    std::atomic<int> listenerCount_{0};
    std::mutex mutex_; // guards gate_
    std::shared_ptr<ScriptGate> gate_;
    ScriptContext::HandleId emit_ = 0; // script thread only
};

} // namespace runtime
