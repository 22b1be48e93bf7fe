#include "engine/core/Log.h"

#include <algorithm>
#include <cstdio>
#include <string>

#if defined(__EMSCRIPTEN__)
#include <emscripten/console.h>
#endif

namespace engine {

namespace {
std::mutex g_logMutex;
std::vector<LogCapture*> g_captures;
bool g_echo = true;

const char* LevelName(eLogLevel level) {
    switch (level) {
    case eLogLevel::Info:
        return "info";
    case eLogLevel::Warning:
        return "warning";
    case eLogLevel::Error:
        return "error";
    }
    return "?";
}
} // namespace

void Log::Write(eLogLevel level, std::string_view text) {
    std::lock_guard lock(g_logMutex);
    if (g_echo) {
#if defined(__EMSCRIPTEN__)
        // Straight to the page's console: stderr would go through the file
        // system's terminal, and from a thread be handed to the main thread
        // and waited for.
        const std::string line = std::string("[") + LevelName(level) + "] " + std::string(text);
        if (level == eLogLevel::Info)
            emscripten_console_log(line.c_str());
        else
            emscripten_console_error(line.c_str());
#else
        std::fprintf(stderr, "[%s] %.*s\n", LevelName(level), static_cast<int>(text.size()), text.data());
#endif
    }
    for (auto* c : g_captures)
        c->Add(level, text);
}

void Log::SetEchoToStderr(bool echo) {
    std::lock_guard lock(g_logMutex);
    g_echo = echo;
}

LogCapture::LogCapture() {
    std::lock_guard lock(g_logMutex);
    g_captures.push_back(this);
}

LogCapture::~LogCapture() {
    std::lock_guard lock(g_logMutex);
    std::erase(g_captures, this);
}

void LogCapture::Add(eLogLevel level, std::string_view text) {
    std::lock_guard lock(m_mutex);
    m_lines.push_back({level, std::string(text)});
}

std::vector<LogLine> LogCapture::Lines() const {
    std::lock_guard lock(m_mutex);
    return m_lines;
}

bool LogCapture::Has(eLogLevel level, std::string_view text) const {
    return Count(level, text) > 0;
}

std::size_t LogCapture::Count(eLogLevel level, std::string_view text) const {
    std::lock_guard lock(m_mutex);
    return static_cast<std::size_t>(std::count_if(m_lines.begin(), m_lines.end(), [&](const LogLine& l) {
        return l.level == level && l.text == text;
    }));
}

bool LogCapture::HasContaining(eLogLevel level, std::string_view fragment) const {
    std::lock_guard lock(m_mutex);
    return std::any_of(m_lines.begin(), m_lines.end(), [&](const LogLine& l) {
        return l.level == level && l.text.find(fragment) != std::string::npos;
    });
}

void LogCapture::Clear() {
    std::lock_guard lock(m_mutex);
    m_lines.clear();
}

} // namespace engine
