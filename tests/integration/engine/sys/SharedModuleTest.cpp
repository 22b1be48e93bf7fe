// SharedModule against the program's real network module: found among
// candidates, or failing with what was tried; and the client it gives runs a
// transfer over loopback as the linked-in one does.

#include "support/LoopbackContent.h"

#include "engine/core/Log.h"
#include "engine/net/HttpClient.h"
#include "engine/sys/SharedModule.h"
#include "engine/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <fstream>
#include <thread>

namespace {

using engine::SharedModule;
namespace fs = std::filesystem;

const fs::path kNetModule = BC_NET_MODULE;
constexpr const char* kEntry = "bc_net_create_client";

TEST(SharedModuleTest, TheFirstCandidateThatOpensGivesTheEntryElseTheErrorSaysWhatWasTried) {
    engine::TempFolder folder{"bc-module-test"};
    const fs::path missing = folder / "libbookcompanion-none.so";
    const fs::path notALibrary = folder / "libbookcompanion-text.so";
    std::ofstream(notALibrary) << "not a shared library\n";

    struct Case {
        const char* name;
        std::vector<fs::path> candidates;
        const char* symbol;
        bool found;
        std::vector<std::string> errorHas; // fragments of the error
    };
    const Case cases[] = {
        {"after a missing one", {missing, kNetModule}, kEntry, true, {}},
        {"none exists", {missing}, kEntry, false, {missing.string() + ": no such file"}},
        {"not a library, then none",
         {notALibrary, missing},
         kEntry,
         false,
         {notALibrary.string(), missing.string() + ": no such file"}},
        {"no such entry", {kNetModule}, "bc_no_such_entry", false, {"has no bc_no_such_entry"}},
        {"no candidates", {}, kEntry, false, {"unknown"}},
    };
    for (const Case& c : cases) {
        engine::LogCapture log;
        std::string error = "left from before";
        void* entry = SharedModule::Entry("net", c.candidates, c.symbol, error);
        EXPECT_EQ(entry != nullptr, c.found) << c.name << ": " << error;
        if (c.found) {
            EXPECT_TRUE(error.empty()) << c.name << ": " << error;
            continue;
        }
        for (const std::string& fragment : c.errorHas)
            EXPECT_NE(error.find(fragment), std::string::npos) << c.name << ": " << error;
        EXPECT_TRUE(log.HasContaining(engine::eLogLevel::Error, "module net: ")) << c.name;
    }
}

TEST(SharedModuleTest, AModuleIsLoadedOnceAndItsLoadIsLoggedOnce) {
    std::string error;
    engine::LogCapture log;
    void* first = SharedModule::Entry("net", {kNetModule}, kEntry, error);
    void* again = SharedModule::Entry("net", {kNetModule}, kEntry, error);
    ASSERT_NE(first, nullptr) << error;
    EXPECT_EQ(first, again);
    // The first test of this program may have loaded it already.
    EXPECT_LE(log.Lines().size(), 1u);
    for (const auto& line : log.Lines())
        EXPECT_NE(line.text.find("module net: loaded " + kNetModule.string() + " in "), std::string::npos)
            << line.text;
}

TEST(SharedModuleTest, TheCandidatesAreNextToTheProgramThenInTheInstalledModuleFolder) {
    const auto candidates = SharedModule::Candidates("net");
    ASSERT_EQ(candidates.size(), 2u);
    const fs::path program = fs::read_symlink("/proc/self/exe").parent_path();
    EXPECT_EQ(candidates[0], program / "libbookcompanion-net.so");
    EXPECT_EQ(candidates[1].filename(), "libbookcompanion-net.so");
    EXPECT_EQ(candidates[1].parent_path().filename(), "bookcompanion");
}

// The host side a test stands in for: bodies kept, the end recorded.
struct TransferEnd {
    std::mutex mutex;
    std::condition_variable changed;
    bool done = false;
    long code = 0;
    std::string connectionError;
    std::string body;
};
TransferEnd* g_end = nullptr;
std::atomic<bool> g_stopped{false};

TEST(SharedModuleTest, TheNetworkModulesClientRunsATransfer) {
    LoopbackContent content;
    ASSERT_TRUE(content.Started());
    content.Write("hello.txt", std::string("hello from loopback"));

    std::string error;
    auto create = reinterpret_cast<engine::detail::HttpClient* (*)(const engine::detail::HttpClientHost*)>(
        SharedModule::Entry("net", {kNetModule}, kEntry, error));
    ASSERT_NE(create, nullptr) << error;

    TransferEnd end;
    g_end = &end;
    const engine::detail::HttpClientHost host{
        [](engine::detail::HttpTransfer&, const std::uint8_t* data, std::size_t length, long, std::int64_t) {
            std::lock_guard lock(g_end->mutex);
            g_end->body.append(reinterpret_cast<const char*>(data), length);
            return true;
        },
        [](engine::detail::HttpTransfer&, long code, const std::string& connectionError, bool) {
            std::lock_guard lock(g_end->mutex);
            g_end->done = true;
            g_end->code = code;
            g_end->connectionError = connectionError;
            g_end->changed.notify_all();
        },
        [] {},
        &g_stopped,
    };
    std::unique_ptr<engine::detail::HttpClient> client(create(&host));
    ASSERT_NE(client, nullptr);

    engine::detail::HttpQueue queue;
    auto transfer = std::make_shared<engine::detail::HttpTransfer>();
    transfer->url = content.Url("hello.txt");
    transfer->bodyMode = engine::eHttpBody::Memory;
    queue.incoming.push_back(transfer);
    std::thread network([&] { client->Run(queue); });
    {
        std::unique_lock lock(end.mutex);
        end.changed.wait_for(lock, std::chrono::seconds(10), [&] { return end.done; });
    }
    {
        std::lock_guard lock(queue.mutex);
        queue.stop = true;
    }
    client->Wake();
    network.join();

    std::lock_guard lock(end.mutex);
    ASSERT_TRUE(end.done);
    EXPECT_EQ(end.code, 200);
    EXPECT_EQ(end.connectionError, "");
    EXPECT_EQ(end.body, "hello from loopback");
    g_end = nullptr;
}

} // namespace
