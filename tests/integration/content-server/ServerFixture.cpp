/*
 * Gives the server tests a running content server over a temporary folder tree. SetUp builds the
 * folders, then starts the server with a callback that stores its log lines; tests then add files
 * through WriteFile and MakeSymlink and read the log through LogLines. The callback and LogLines
 * share one mutex, so lines can be read while the server runs.
 */
#include "ServerFixture.h"

#include <fstream>

namespace servertest {

std::string ParamName(const std::string& text) {
    std::string name;
    for (const char c : text) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        name += plain ? c : '_';
    }
    return name.empty() ? std::string("empty") : name;
}

std::string PatternBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) {
        // The i / 251 term breaks the 256-byte cycle of i * 7: index 0 gives 0, but index 256
        // gives 1793 & 0xff = 1.
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xff);
    }
    return bytes;
}

void ServerFixture::SetUp() {
    root = temp / "root";
    outside = temp / "outside";
    std::filesystem::create_directories(root);
    std::filesystem::create_directories(outside);
    std::ofstream(outside / "secret.txt", std::ios::binary) << kSecret;

    contentserver::ServerOptions options;
    options.port = 0;
    options.root = root;
    options.log = [this](const std::string& line) {
        std::lock_guard lock(logMutex);
        logLines.push_back(line);
    };
    server = std::make_unique<contentserver::ContentServer>(options);
    ASSERT_TRUE(server->Start()) << server->LastError();
}

void ServerFixture::TearDown() {
    // The log callback uses logMutex and logLines, which are declared after server and would be
    // destroyed before it, so the server has to go first.
    server.reset();
}

void ServerFixture::WriteFile(const std::string& name, const std::string& bytes) {
    const auto path = root / name;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

void ServerFixture::MakeSymlink(const std::string& name, const std::filesystem::path& target) {
    std::filesystem::create_symlink(target, root / name);
}

std::vector<std::string> ServerFixture::LogLines() {
    std::lock_guard lock(logMutex);
    return logLines;
}

} // namespace servertest
