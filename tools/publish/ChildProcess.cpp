#include "ChildProcess.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace publish {

namespace {

constexpr std::size_t kKeptOutput = 16 * 1024;

} // namespace

ChildResult ChildProcess::Run(const std::vector<std::string>& argv) {
    ChildResult result;
    if (argv.empty()) {
        result.error = "no program to run";
        return result;
    }
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);

    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) {
        result.error = std::string("cannot make a pipe: ") + std::strerror(errno);
        return result;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, pipeFds[1], STDERR_FILENO);
    pid_t pid = 0;
    const int rc = ::posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipeFds[1]);
    if (rc != 0) {
        ::close(pipeFds[0]);
        result.error = "cannot run " + argv[0] + ": " + std::strerror(rc);
        return result;
    }
    result.started = true;

    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(pipeFds[0], buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        result.output.append(buffer, static_cast<std::size_t>(n));
        if (result.output.size() > 2 * kKeptOutput)
            result.output.erase(0, result.output.size() - kKeptOutput);
    }
    ::close(pipeFds[0]);
    if (result.output.size() > kKeptOutput)
        result.output.erase(0, result.output.size() - kKeptOutput);

    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            result.error = std::string("cannot wait for ") + argv[0] + ": " + std::strerror(errno);
            return result;
        }
    }
    if (WIFEXITED(status)) {
        result.exitStatus = WEXITSTATUS(status);
        if (result.exitStatus != 0)
            result.error = argv[0] + " exited with status " + std::to_string(result.exitStatus);
    } else if (WIFSIGNALED(status)) {
        result.error = argv[0] + " was ended by signal " + std::to_string(WTERMSIG(status));
    }
    return result;
}

} // namespace publish
