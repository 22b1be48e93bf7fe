#pragma once
// The download benchmarks' shared parts: a big file of random bytes to
// serve, and curl's own time for fetching it, the baseline they compare with.

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bench {

// Random bytes, written a megabyte at a time so the writer's own memory stays small.
inline void MakeFile(const std::filesystem::path& path, std::uint64_t size) {
    std::ofstream out(path, std::ios::binary);
    std::vector<std::uint64_t> block((1u << 20) / sizeof(std::uint64_t));
    std::uint64_t x = 0x9E3779B97F4A7C15ull;
    for (std::uint64_t written = 0; written < size; written += 1u << 20) {
        for (auto& w : block) {
            x ^= x << 13;
            x ^= x >> 7;
            x ^= x << 17;
            w = x;
        }
        out.write(reinterpret_cast<const char*>(block.data()),
                  static_cast<std::streamsize>(block.size() * 8));
    }
}

// Seconds `curl -s -f -o out url` takes as a direct child (no shell in
// between), from its start to its end; -1 when it fails or `out` is not
// `expectedBytes` long. `out` is removed afterwards.
inline double CurlDownload(const std::string& url, const std::filesystem::path& out,
                           std::uint64_t expectedBytes) {
    std::vector<std::string> args = {"curl", "-s", "-f", "-o", out.string(), url};
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const auto start = std::chrono::steady_clock::now();
    if (posix_spawnp(&pid, "curl", nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid)
        return -1;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::error_code ec;
    const bool whole = std::filesystem::file_size(out, ec) == expectedBytes;
    std::filesystem::remove(out, ec);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 && whole ? seconds : -1;
}

} // namespace bench
