#pragma once
// The runtime's bridge in classic mode, as the application's hooks receive it
// (sourceURLForBridge, createRootViewWithBridge). An opaque handle: it stands
// for the classic runtime the factory runs and carries nothing a hook may use;
// a hook only passes it on.
//
// Carries no state; any thread.

namespace runtime {

class Bridge {
public:
    Bridge() = default;
    Bridge(const Bridge&) = delete;
    Bridge& operator=(const Bridge&) = delete;
};

} // namespace runtime
