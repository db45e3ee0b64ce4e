// Cold start: from launching a program to the first line its script prints.
//   BM_HostColdStart        the host program: device, application, runtime, bundle
//   BM_BareEngineColdStart  a bare JavaScriptCore context evaluating the same bundle
// Both run as fresh processes, so each pays for loading the engine.

#include "tests/support/child_process.h"

#include <benchmark/benchmark.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

const char* const kBundle = "AppRegistry.registerRunnable('Parvoxen', () => console.log('first line'));\n";

// A directory holding an application bundle for the benchmark.
const fs::path& benchDirectory()
{
    static const fs::path directory = [] {
        fs::path path = fs::temp_directory_path() / ("parvoxen-cold-start-" + std::to_string(::getpid()));
        fs::create_directories(path / "app");
        std::ofstream(path / "app" / "main.jsbundle") << kBundle;
        std::ofstream(path / "app" / "Info.plist")
            << "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict></dict></plist>\n";
        return path;
    }();
    return directory;
}

// Starts `arguments`, reads its standard output up to the first line, then
// closes its standard input, which ends the host, and reaps it.
void runToFirstLine(const std::vector<std::string>& arguments)
{
    testing_support::ChildProcess program(arguments, benchDirectory() / "stderr.txt",
                                          testing_support::ChildProcess::Input::Pipe);
    const std::optional<std::string> first = program.readLine();
    program.finish();
    if (first != "first line")
        throw std::runtime_error(arguments[0] + " printed " + first.value_or("nothing") + ", and on standard error: " +
                                 program.standardError());
}

void BM_HostColdStart(benchmark::State& state)
{
    const fs::path& directory = benchDirectory();
    for (auto _ : state) {
        runToFirstLine({PV_HOST_EXECUTABLE, "--app", (directory / "app").string(), "--data",
                        (directory / "data").string(), "--control", "-"});
    }
}
BENCHMARK(BM_HostColdStart)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_BareEngineColdStart(benchmark::State& state)
{
    const fs::path bundle = benchDirectory() / "app" / "main.jsbundle";
    for (auto _ : state)
        runToFirstLine({PV_BARE_ENGINE_RUNNER, bundle.string()});
}
BENCHMARK(BM_BareEngineColdStart)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ignored;
    fs::remove_all(benchDirectory(), ignored);
}
