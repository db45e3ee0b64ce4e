// Cold start: from launching a program to the first line its script prints.
//   BM_HostColdStart        the host program: device, application, runtime, bundle
//   BM_BareEngineColdStart  a bare JavaScriptCore context evaluating the same bundle
// Both run as fresh processes, so each pays for loading the engine.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

extern char** environ;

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
void runToFirstLine(std::vector<std::string> arguments)
{
    int input[2];
    int output[2];
    if (::pipe2(input, O_CLOEXEC) != 0 || ::pipe2(output, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, input[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, output[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    int spawned = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(input[0]);
    ::close(output[1]);
    if (spawned != 0)
        throw std::runtime_error("cannot start " + arguments[0]);

    std::string seen;
    char chunk[256];
    while (seen.find('\n') == std::string::npos) {
        ssize_t count = ::read(output[0], chunk, sizeof chunk);
        if (count <= 0)
            break;
        seen.append(chunk, static_cast<std::size_t>(count));
    }
    ::close(input[1]);
    ::close(output[0]);
    ::waitpid(pid, nullptr, 0);
    if (seen.rfind("first line", 0) != 0)
        throw std::runtime_error(arguments[0] + " printed " + seen);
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
