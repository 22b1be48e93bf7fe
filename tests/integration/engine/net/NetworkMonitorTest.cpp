/*
 * Checks how two flags, available and metered, become one of three reachability values, that a
 * value set as override is what the monitor then answers, and that a live reading agrees with what
 * GIO says directly. The override is static state that outlives a test, so the test that sets it
 * clears it at the end, and the live one clears it again before it starts.
 */
#include "engine/net/NetworkMonitor.h"

#include <gio/gio.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace engine;

TEST(NetworkMonitorTest, MapsTheMonitorsProperties) {
    // Availability decides first: without a network, metered true and metered false both give
    // NotReachable.
    struct Case {
        bool available, metered;
        eNetworkReachability expected;
    } cases[] = {
        {false, false, eNetworkReachability::NotReachable},
        {false, true, eNetworkReachability::NotReachable},
        {true, true, eNetworkReachability::ReachableViaCarrierDataNetwork},
        {true, false, eNetworkReachability::ReachableViaLocalAreaNetwork},
    };
    for (const auto& c : cases)
        EXPECT_EQ(NetworkMonitor::FromState(c.available, c.metered), c.expected)
            << c.available << " " << c.metered;
}

TEST(NetworkMonitorTest, OverrideReplacesTheMonitor) {
    for (auto r : {eNetworkReachability::NotReachable, eNetworkReachability::ReachableViaCarrierDataNetwork,
                   eNetworkReachability::ReachableViaLocalAreaNetwork}) {
        NetworkMonitor::SetOverride(r);
        EXPECT_EQ(NetworkMonitor::Override(), r);
        EXPECT_EQ(NetworkMonitor::Reachability(), r);
    }
    NetworkMonitor::SetOverride(std::nullopt);
    EXPECT_EQ(NetworkMonitor::Override(), std::nullopt);
}

TEST(NetworkMonitorTest, ReadsWhatGioReports) {
    NetworkMonitor::SetOverride(std::nullopt);
    NetworkMonitor::Start();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // A reading may arrive some time after Start, so poll every 5 ms, for at most 10 seconds.
    while (!NetworkMonitor::HasReading() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // Stops here at a time-out, since comparing without a reading would say nothing.
    ASSERT_TRUE(NetworkMonitor::HasReading());
    GNetworkMonitor* m = g_network_monitor_get_default();
    const bool available = g_network_monitor_get_network_available(m);
    const bool metered = g_network_monitor_get_network_metered(m);
    const eNetworkReachability expected = !available ? eNetworkReachability::NotReachable
                                          : metered  ? eNetworkReachability::ReachableViaCarrierDataNetwork
                                                     : eNetworkReachability::ReachableViaLocalAreaNetwork;
    EXPECT_EQ(NetworkMonitor::Reachability(), expected)
        << "available " << available << ", metered " << metered;
}
