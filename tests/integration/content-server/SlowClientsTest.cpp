// Slow clients hold nobody up: with twenty connections that send half a request head (some
// of them a byte now and then, forever) and two hundred range requests at once, a plain
// request is answered within a second, every range comes whole, and every slow connection
// is closed once its head is overdue. Bounded: 221 connections, on loopback, within seconds.

#include "ServerFixture.h"
#include "support/RawClient.h"

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

using namespace servertest;
using Clock = std::chrono::steady_clock;

namespace {

// The body of an answer: what follows the blank line of its head.
std::string BodyOf(const std::string& answer) {
    const auto at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

} // namespace

class SlowClientsTest : public ServerFixture {};

TEST_F(SlowClientsTest, ARequestIsAnsweredAtOnceWhileSlowClientsAndManyRangesWait) {
    constexpr int kSilent = 15;
    constexpr int kTrickling = 5;
    constexpr int kRanges = 200;
    constexpr std::size_t kFileSize = 1 << 20;
    const std::string file = PatternBytes(kFileSize);
    WriteFile("video.mp4", file);
    WriteFile("page.txt", "a plain page");
    const int port = server->Port();
    const std::string halfHead = "GET /public/files/page.txt HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Ag";

    // Twenty slow clients: half a head each; five of them then send a byte now and then.
    std::vector<int> slow;
    for (int i = 0; i < kSilent + kTrickling; ++i) {
        const int fd = ConnectLoopback(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(SendAll(fd, halfHead));
        slow.push_back(fd);
    }
    std::atomic<bool> trickle{true};
    std::thread trickler([&] {
        const auto end = Clock::now() + std::chrono::seconds(10);
        while (trickle && Clock::now() < end) {
            for (int k = kSilent; k < kSilent + kTrickling; ++k)
                SendAll(slow[k], "x");
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        }
    });

    // Two hundred range requests at once, each read to its end on a thread of its own.
    std::vector<std::string> answers(kRanges);
    std::vector<std::thread> ranges;
    for (int i = 0; i < kRanges; ++i)
        ranges.emplace_back([&, i] {
            const int fd = ConnectLoopback(port);
            if (fd < 0)
                return;
            const std::size_t first = static_cast<std::size_t>(i) * 4096;
            SendAll(fd, "GET /public/files/video.mp4 HTTP/1.1\r\nHost: 127.0.0.1\r\nRange: bytes=" +
                            std::to_string(first) + "-" + std::to_string(first + 4095) + "\r\n\r\n");
            ReadToClose(fd, std::chrono::seconds(10), &answers[static_cast<std::size_t>(i)]);
            ::close(fd);
        });

    // A plain request meanwhile: answered whole within a second.
    const int plain = ConnectLoopback(port);
    ASSERT_GE(plain, 0);
    ASSERT_TRUE(SendAll(plain, "GET /public/files/page.txt HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"));
    std::string answer;
    const bool answered = ReadToClose(plain, std::chrono::seconds(1), &answer);
    ::close(plain);
    EXPECT_TRUE(answered) << "the plain request waited behind the slow clients";
    EXPECT_EQ(answer.rfind("HTTP/1.1 200", 0), 0u) << answer;
    EXPECT_EQ(BodyOf(answer), "a plain page");

    for (auto& t : ranges)
        t.join();
    for (int i = 0; i < kRanges; ++i) {
        const std::string& a = answers[static_cast<std::size_t>(i)];
        EXPECT_EQ(a.rfind("HTTP/1.1 206", 0), 0u) << "range " << i << ": " << a.substr(0, 40);
        EXPECT_EQ(BodyOf(a), file.substr(static_cast<std::size_t>(i) * 4096, 4096)) << "range " << i;
    }

    // Every slow connection is closed once its head is overdue, the trickling ones too.
    for (int fd : slow) {
        EXPECT_TRUE(ReadToClose(fd, std::chrono::seconds(8))) << "a slow client was kept waiting for ever";
        ::close(fd);
    }
    trickle = false;
    trickler.join();
}
