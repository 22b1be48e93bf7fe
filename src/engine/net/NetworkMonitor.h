#pragma once
// NetworkMonitor: how the device reaches the network, from GIO's network
// monitor: no network available -> NotReachable; a metered connection ->
// ReachableViaCarrierDataNetwork; otherwise ReachableViaLocalAreaNetwork.
//
// GIO's default monitor answers synchronously and may talk to the system's
// network service to do so, so it is watched on a thread of its own, which
// keeps the latest reading; Reachability() only reads it. Watching starts
// with Start() (the launcher calls it early) or with the first
// Reachability(), which then waits at most kFirstReadingWait for the first
// reading. Until a reading exists the answer is
// ReachableViaCarrierDataNetwork: the app then asks before it spends data.
//
// An override (the launcher's flag, tests) replaces the monitor's answer.

#include <optional>

namespace engine {

enum class eNetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork
};

const char* ToString(eNetworkReachability reachability);

class NetworkMonitor {
  public:
    static constexpr double kFirstReadingWait = 0.1; // seconds

    static eNetworkReachability Reachability();
    // Starts watching; harmless when already watching.
    static void Start();
    // True once the monitor has given a reading.
    static bool HasReading();

    static void SetOverride(std::optional<eNetworkReachability> reachability);
    static std::optional<eNetworkReachability> Override();

    // The mapping from the monitor's two properties.
    static eNetworkReachability FromState(bool networkAvailable, bool networkMetered);
};

} // namespace engine
