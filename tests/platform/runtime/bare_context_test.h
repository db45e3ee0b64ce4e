#pragma once
// A test that needs only an engine context, with no runtime around it: the
// context lives on the test thread.

#include "platform/runtime/engine/js_util.h"

#include <JavaScriptCore/JavaScript.h>
#include <gtest/gtest.h>

#include <string>

namespace runtime::tests {

class BareContextTest : public ::testing::Test {
protected:
    BareContextTest() : ctx_(JSGlobalContextCreate(nullptr)) {}
    ~BareContextTest() override { JSGlobalContextRelease(ctx_); }

    // The value of `source`; an exception fails the test.
    JSValueRef evaluate(const std::string& source)
    {
        JSValueRef exception = nullptr;
        JSValueRef value = JSEvaluateScript(ctx_, JSString(source), nullptr, nullptr, 1, &exception);
        EXPECT_EQ(exception, nullptr) << source;
        return value;
    }

    JSGlobalContextRef ctx_;
};

} // namespace runtime::tests
