#pragma once

// A content server on a free loopback port over a fresh folder:
//
//   <temp>/outside/secret.txt      a file next to the served folder, never to be served
//   <temp>/root/                   the served folder (see WriteFile, MakeSymlink)
//
// Log lines are captured instead of printed.

#include "ContentServer.h"
#include "engine/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace servertest {

// A GoogleTest parameter name made of `text`: letters and digits kept, the rest as '_'.
std::string ParamName(const std::string& text);

// Bytes that differ at every position, so that a slice shows where it came from.
std::string PatternBytes(std::size_t size);

class ServerFixture : public ::testing::Test {
  protected:
    static constexpr const char* kSecret = "the secret outside the served folder";

    void SetUp() override;
    void TearDown() override;

    void WriteFile(const std::string& name, const std::string& bytes);
    void MakeSymlink(const std::string& name, const std::filesystem::path& target);
    std::string Url(const std::string& name) const { return server->BaseUrl() + name; }
    std::string Origin() const { return "http://127.0.0.1:" + std::to_string(server->Port()); }
    std::vector<std::string> LogLines();

    engine::TempFolder tempFolder{"contentserver-test"};
    std::filesystem::path temp = tempFolder.Path();
    std::filesystem::path root;
    std::filesystem::path outside;
    std::unique_ptr<contentserver::ContentServer> server;

  private:
    std::mutex logMutex;
    std::vector<std::string> logLines;
};

} // namespace servertest
