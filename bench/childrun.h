#pragma once
// Running a command beside the benchmark: its wall time, peak resident size and exit status, for
// the benchmarks that measure the command line tools against other programs.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <fcntl.h>

#include <chrono>
#include <string>
#include <vector>

extern char **environ;

struct ChildRun
{
    double seconds = -1; // -1: it could not be started or did not exit normally
    double peakRss = -1; // bytes
    int status = -1;     // the exit status
};

// Runs args (the program looked up on PATH when it has no '/'), with standard output going to
// outPath and standard error to /dev/null.
inline ChildRun runChild(const std::vector<std::string> &args,
                         const std::string &outPath = "/dev/null")
{
    std::vector<char *> argv;
    for (const std::string &a : args)
        argv.push_back(const_cast<char *>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0644);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    ChildRun r;
    const auto start = std::chrono::steady_clock::now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return r;
    int status = 0;
    struct rusage usage;
    if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status))
        return r;
    r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    r.peakRss = double(usage.ru_maxrss) * 1024;
    r.status = WEXITSTATUS(status);
    return r;
}
