#pragma once
// SharedModule: a part of the program built as a shared library of its own,
// libbookcompanion-NAME.so, and loaded on first use, so that the libraries it
// links are not loaded, nor their symbols bound, at the program's start.
//
// A module is looked for next to the program (the build tree) and then in
// the installed layout's module folder beside it (bin/../lib/bookcompanion).
// It is opened once per process and never closed. Loading reads files and
// binds symbols: it may take milliseconds, so call it off the main thread.
// Any thread.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class SharedModule {
  public:
    // Where module `name` is looked for, in order.
    static std::vector<std::filesystem::path> Candidates(std::string_view name);

    // The address of `symbol` in the first of `candidates` that exists, which
    // is opened then (once: a module already open is not opened again).
    // Null, with `error` saying which files were tried and why they failed,
    // when none can be opened or it lacks the symbol. Logs what it loaded and
    // how long that took, or the failure, with `label` naming the module.
    static void* Entry(std::string_view label, const std::vector<std::filesystem::path>& candidates,
                       const char* symbol, std::string& error);
};

} // namespace engine
