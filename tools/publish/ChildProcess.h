#pragma once
// ChildProcess: runs a program as a direct child with an argument vector (no
// shell, so nothing in a file name is interpreted), its standard input from
// /dev/null, and waits for it. The program is found on PATH.

#include <string>
#include <vector>

namespace publish {

struct ChildResult {
    bool started = false; // false: the program could not be run at all
    int exitStatus = -1;  // the exit status; -1 when it ended by a signal
    std::string output;   // what it wrote to stderr (and stdout), the last 16 KiB of it
    std::string error;    // why it could not be started, or how it ended

    bool Succeeded() const { return started && exitStatus == 0; }
};

class ChildProcess {
  public:
    static ChildResult Run(const std::vector<std::string>& argv);
};

} // namespace publish
