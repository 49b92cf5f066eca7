// modelrun as a whole process, start-up included: the ten-year daily run of the example site, and
// the same program taking a single daily step, which leaves little but the start-up.
#include "scratch.h"

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <string>
#include <sys/wait.h>
#include <vector>

extern char** environ;

namespace {

// Runs modelrun with the example site's files and these options; its printed end time is dropped.
void RunModelRun(const std::string& outputFile, const std::vector<std::string>& options)
{
    std::vector<std::string> arguments = {MODELRUN, EXAMPLE_PARAMS, EXAMPLE_DRIVERS, outputFile};
    arguments.insert(arguments.end(), options.begin(), options.end());
    std::vector<char*> argv;
    for (std::string& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, MODELRUN, &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0)
        throw std::runtime_error("cannot start " MODELRUN);
    int status = 0;
    if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error(MODELRUN " failed");
}

void ModelRunProcess(benchmark::State& state, const std::vector<std::string>& options)
{
    const TScratchFile output(".out");
    for (auto _ : state)
        RunModelRun(output.Name(), options);
}

void BM_ModelRunProcess_TenYears(benchmark::State& state) { ModelRunProcess(state, {"--stop", "3652"}); }
BENCHMARK(BM_ModelRunProcess_TenYears)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_ModelRunProcess_OneDay(benchmark::State& state) { ModelRunProcess(state, {"--stop", "1"}); }
BENCHMARK(BM_ModelRunProcess_OneDay)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
