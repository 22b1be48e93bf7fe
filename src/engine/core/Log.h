#pragma once
// Log: information, warning and error lines to stderr. Safe from any thread.
// A LogCapture (tests) collects every line written while it lives, in order.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class eLogLevel { Info, Warning, Error };

struct LogLine {
    eLogLevel level;
    std::string text;
};

class Log {
  public:
    static void Info(std::string_view text) { Write(eLogLevel::Info, text); }
    static void Warning(std::string_view text) { Write(eLogLevel::Warning, text); }
    static void Error(std::string_view text) { Write(eLogLevel::Error, text); }
    static void Write(eLogLevel level, std::string_view text);

    // Lines go to stderr unless muted (captures still see them).
    static void SetEchoToStderr(bool echo);
};

class LogCapture {
  public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::vector<LogLine> Lines() const;
    // True when some line of `level` equals `text` exactly.
    bool Has(eLogLevel level, std::string_view text) const;
    // True when some line of `level` contains `fragment`.
    bool HasContaining(eLogLevel level, std::string_view fragment) const;
    std::size_t Count(eLogLevel level, std::string_view text) const;
    void Clear();

  private:
    friend class Log;
    void Add(eLogLevel level, std::string_view text);
    mutable std::mutex m_mutex;
    std::vector<LogLine> m_lines;
};

} // namespace engine
