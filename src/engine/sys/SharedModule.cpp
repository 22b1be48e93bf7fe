#include "engine/sys/SharedModule.h"

#include "engine/core/Log.h"

#include <chrono>
#include <cstdio>
#include <dlfcn.h>
#include <mutex>
#include <system_error>

#ifndef BC_MODULES_FROM_BIN
#define BC_MODULES_FROM_BIN "../lib/bookcompanion"
#endif

namespace engine {

namespace {

// The folder of the running program ($ORIGIN).
std::filesystem::path ProgramFolder() {
    std::error_code ec;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::path() : self.parent_path();
}

} // namespace

std::vector<std::filesystem::path> SharedModule::Candidates(std::string_view name) {
    const std::string file = "libbookcompanion-" + std::string(name) + ".so";
    const std::filesystem::path origin = ProgramFolder();
    if (origin.empty())
        return {};
    return {origin / file, (origin / BC_MODULES_FROM_BIN / file).lexically_normal()};
}

void* SharedModule::Entry(std::string_view label, const std::vector<std::filesystem::path>& candidates,
                          const char* symbol, std::string& error) {
    // dlopen itself is thread-safe; the lock keeps the log lines of two
    // threads asking for the same module from interleaving.
    static std::mutex mutex;
    std::lock_guard lock(mutex);
    error.clear();
    for (const auto& path : candidates) {
        std::error_code ec;
        if (!std::filesystem::exists(path, ec)) {
            error += (error.empty() ? "" : "; ") + path.string() + ": no such file";
            continue;
        }
        const auto t0 = std::chrono::steady_clock::now();
        // An open module's handle comes back at once: RTLD_NOLOAD tells the
        // first load from the later ones.
        void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
        const bool loaded = handle != nullptr;
        if (!handle)
            handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            const char* why = dlerror();
            error +=
                (error.empty() ? "" : "; ") + std::string(why ? why : path.string() + ": cannot be opened");
            continue;
        }
        dlerror();
        void* entry = dlsym(handle, symbol);
        if (!entry) {
            error = path.string() + " has no " + symbol;
            Log::Error("module " + std::string(label) + ": " + error);
            return nullptr;
        }
        error.clear(); // what earlier candidates lacked does not matter now
        if (!loaded) {
            const double ms =
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            char took[32];
            std::snprintf(took, sizeof took, "%.1f", ms);
            Log::Info("module " + std::string(label) + ": loaded " + path.string() + " in " + took + " ms");
        }
        return entry;
    }
    if (candidates.empty())
        error = "the program's folder is unknown";
    Log::Error("module " + std::string(label) + ": cannot be loaded (" + error + ")");
    return nullptr;
}

} // namespace engine
