#pragma once
// Helpers for benchmarks that run whole programs in a window: a virtual
// display (Xvfb, when there is no display), child processes started
// directly (posix_spawn, no shell), their CPU time (the kernel's process
// CPU clock) and resident memory (/proc), and xdotool to find and click their windows.

#include "engine/testing/TempFolder.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

extern char** environ;

namespace bench {

using Clock = std::chrono::steady_clock;

inline void Sleep(double seconds) {
    std::this_thread::sleep_for(std::chrono::duration<double>(seconds));
}

// Whether the file holds `text`.
inline bool FileHas(const std::filesystem::path& file, const std::string& text) {
    std::ifstream in(file);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return all.find(text) != std::string::npos;
}

// A child process with its output in files; stopped (SIGTERM, then SIGKILL)
// when it goes.
class Child {
  public:
    Child() = default;
    Child(const std::vector<std::string>& args, const std::filesystem::path& outFile,
          const std::filesystem::path& errFile, const std::vector<std::string>& extraEnv = {}) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, errFile.c_str(),
                                         O_WRONLY | O_CREAT | O_TRUNC, 0644);
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e)
            env.emplace_back(*e);
        env.insert(env.end(), extraEnv.begin(), extraEnv.end());
        std::vector<char*> argv, envp;
        std::vector<std::string> a = args;
        for (auto& s : a)
            argv.push_back(s.data());
        argv.push_back(nullptr);
        for (auto& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        if (posix_spawnp(&m_pid, a[0].c_str(), &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        m_err = errFile;
        m_out = outFile;
    }
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& o) noexcept { *this = std::move(o); }
    Child& operator=(Child&& o) noexcept {
        Stop();
        m_pid = o.m_pid, m_err = o.m_err, m_out = o.m_out, m_reaped = o.m_reaped;
        o.m_pid = -1;
        return *this;
    }
    ~Child() { Stop(); }

    pid_t Pid() const { return m_pid; }
    bool Alive() const { return m_pid > 0 && !Exited(); }
    const std::filesystem::path& ErrFile() const { return m_err; }
    const std::filesystem::path& OutFile() const { return m_out; }

    // Seconds of CPU its threads have used (user and system), ended threads
    // included: the kernel's CPU clock of the process, in nanoseconds; from
    // /proc in clock ticks when that clock cannot be read.
    double CpuSeconds() const {
        clockid_t clock{};
        timespec ts{};
        if (m_pid > 0 && clock_getcpuclockid(m_pid, &clock) == 0 && clock_gettime(clock, &ts) == 0)
            return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/stat");
        std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const auto close = stat.rfind(')');
        if (close == std::string::npos)
            return -1;
        std::istringstream fields(stat.substr(close + 2));
        std::string f;
        long long utime = 0, stime = 0;
        for (int i = 3; i <= 15 && fields >> f; ++i) {
            if (i == 14)
                utime = std::stoll(f);
            if (i == 15)
                stime = std::stoll(f);
        }
        return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    }
    // Resident memory in MB ("VmRSS"), or "VmHWM" for the high-water mark.
    double ResidentMb(const char* key = "VmRSS") const {
        std::ifstream in("/proc/" + std::to_string(m_pid) + "/status");
        std::string line;
        const std::string prefix = std::string(key) + ":";
        while (std::getline(in, line))
            if (line.rfind(prefix, 0) == 0)
                return std::strtod(line.c_str() + prefix.size(), nullptr) / 1024.0;
        return -1;
    }
    // Waits until its log (stderr) holds `text`.
    bool WaitForLog(const std::string& text, double seconds = 20) const {
        const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
        while (Clock::now() < deadline) {
            if (LogHas(text))
                return true;
            if (!Alive())
                return false;
            Sleep(0.05);
        }
        return false;
    }
    bool LogHas(const std::string& text) const {
        std::ifstream in(m_err);
        std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return all.find(text) != std::string::npos;
    }
    // Waits for it to end; its exit status (as waitpid gives it), or -1.
    int Wait() {
        int status = -1;
        if (m_pid > 0 && !m_reaped && waitpid(m_pid, &status, 0) == m_pid)
            m_reaped = true;
        return status;
    }
    void Stop() {
        if (m_pid <= 0 || m_reaped) {
            m_pid = -1;
            m_reaped = false;
            return;
        }
        kill(m_pid, SIGTERM);
        for (int i = 0; i < 50 && !Exited(); ++i)
            Sleep(0.1);
        if (!Exited()) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, nullptr, 0);
        }
        m_pid = -1;
        m_reaped = false;
    }

  private:
    bool Exited() const {
        int status = 0;
        if (m_reaped)
            return true;
        const pid_t r = waitpid(m_pid, &status, WNOHANG);
        if (r == m_pid || (r < 0 && errno == ECHILD))
            m_reaped = true;
        return m_reaped;
    }

    pid_t m_pid = -1;
    std::filesystem::path m_err, m_out;
    mutable bool m_reaped = false;
};

// Runs a command to its end; its standard output, or nothing on failure.
inline std::optional<std::string> RunAndRead(const std::vector<std::string>& args,
                                             const std::filesystem::path& scratch) {
    Child c(args, scratch / "run.out", scratch / "run.err");
    if (c.Pid() <= 0)
        return std::nullopt;
    const int status = c.Wait();
    std::ifstream in(scratch / "run.out");
    std::string out((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (status < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return out;
}

// The display the programs open their windows on: the current one, or an
// Xvfb of our own.
class VirtualDisplay {
  public:
    explicit VirtualDisplay(const std::filesystem::path& scratch,
                            const std::string& geometry = "1200x2000x24")
        : m_scratch(scratch) {
        if (const char* d = std::getenv("DISPLAY"); d && *d) {
            m_ok = true;
            return;
        }
        for (int n = 200; n < 260; ++n) {
            if (std::filesystem::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
                std::filesystem::exists("/tmp/.X" + std::to_string(n) + "-lock"))
                continue;
            const std::string display = ":" + std::to_string(n);
            m_xvfb = Child({"Xvfb", display, "-screen", "0", geometry, "-nolisten", "tcp"},
                           scratch / "xvfb.out", scratch / "xvfb.err");
            setenv("DISPLAY", display.c_str(), 1);
            for (int i = 0; i < 100 && !m_ok; ++i) {
                Sleep(0.1);
                m_ok = RunAndRead({"xdotool", "getmouselocation"}, scratch).has_value();
            }
            break;
        }
    }
    ~VirtualDisplay() {
        if (m_xvfb.Pid() > 0)
            unsetenv("DISPLAY");
    }
    bool Ok() const { return m_ok; }

  private:
    std::filesystem::path m_scratch;
    Child m_xvfb;
    bool m_ok = false;
};

// The first window of process `pid` (with `name` in its title, when given).
inline std::string WaitForWindow(pid_t pid, const std::filesystem::path& scratch,
                                 const std::string& name = "", double seconds = 20) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        std::vector<std::string> args = {"xdotool", "search", "--onlyvisible", "--pid", std::to_string(pid)};
        if (!name.empty())
            args.insert(args.end(), {"--name", name});
        if (auto out = RunAndRead(args, scratch); out && !out->empty())
            return out->substr(0, out->find('\n'));
        Sleep(0.1);
    }
    return {};
}

// A click at window pixel (x, y).
inline void Click(const std::string& window, int x, int y, const std::filesystem::path& scratch) {
    RunAndRead({"xdotool", "mousemove", "--window", window, std::to_string(x), std::to_string(y)}, scratch);
    Sleep(0.15);
    RunAndRead({"xdotool", "mousedown", "1"}, scratch);
    Sleep(0.1);
    RunAndRead({"xdotool", "mouseup", "1"}, scratch);
}

// CPU over `seconds` of wall time, as a share of one core (1.0 = a whole core).
inline double CoreShare(const Child& c, double seconds) {
    const double before = c.CpuSeconds();
    const auto start = Clock::now();
    Sleep(seconds);
    const double after = c.CpuSeconds();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    return (after - before) / wall;
}

// The app's --renderer for a run, from BENCH_RENDERER (auto, accelerated or
// software); nothing when it is not set, so the app chooses as it does for
// a reader.
inline std::vector<std::string> AppRendererArgs() {
    const char* kind = std::getenv("BENCH_RENDERER");
    if (!kind || !*kind)
        return {};
    return {"--renderer", kind};
}

} // namespace bench
