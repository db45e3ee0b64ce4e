// The floor for a cold start: a bare JavaScriptCore context evaluating a bundle
// file, with just enough of the script's API (console.log, an AppRegistry that
// runs what is registered at once) for the same bundle to print its first line.

#include <JavaScriptCore/JavaScript.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

JSValueRef log(JSContextRef context, JSObjectRef, JSObjectRef, size_t count, const JSValueRef arguments[],
               JSValueRef* exception)
{
    std::string line;
    for (size_t i = 0; i < count; ++i) {
        JSStringRef text = JSValueToStringCopy(context, arguments[i], exception);
        if (!text)
            return JSValueMakeUndefined(context);
        std::string part(JSStringGetMaximumUTF8CStringSize(text), '\0');
        part.resize(JSStringGetUTF8CString(text, part.data(), part.size()) - 1);
        JSStringRelease(text);
        line += (i ? " " : "") + part;
    }
    std::printf("%s\n", line.c_str());
    std::fflush(stdout);
    return JSValueMakeUndefined(context);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: bare_engine_runner BUNDLE\n");
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::string source{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};

    JSGlobalContextRef context = JSGlobalContextCreate(nullptr);
    JSObjectRef global = JSContextGetGlobalObject(context);
    JSStringRef name = JSStringCreateWithUTF8CString("__log");
    JSObjectSetProperty(context, global, name, JSObjectMakeFunctionWithCallback(context, name, log),
                        kJSPropertyAttributeNone, nullptr);
    JSStringRelease(name);

    std::string prelude = "var console = {log: __log};"
                          "var AppRegistry = {registerRunnable: (n, run) => run({rootTag: 1, initialProps: {}})};";
    JSStringRef script = JSStringCreateWithUTF8CString((prelude + source).c_str());
    JSValueRef exception = nullptr;
    JSEvaluateScript(context, script, nullptr, nullptr, 1, &exception);
    JSStringRelease(script);
    JSGlobalContextRelease(context);
    return exception ? 1 : 0;
}
