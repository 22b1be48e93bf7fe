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
//
// Connectivity is the system's own check of how far the network reaches
// (GIO's "connectivity": only this machine, a limited network, a captive
// portal that wants a sign-in, or the full internet). It is read by the
// same thread; with no reading yet it counts as Full (the app's own probe
// then decides), and a reachability override of NotReachable makes it Local.

#include <optional>

namespace engine {

enum class eNetworkReachability {
    NotReachable,
    ReachableViaCarrierDataNetwork,
    ReachableViaLocalAreaNetwork
};

const char* ToString(eNetworkReachability reachability);

// The order of GIO's GNetworkConnectivity.
enum class eNetworkConnectivity { Local = 1, Limited = 2, Portal = 3, Full = 4 };

const char* ToString(eNetworkConnectivity connectivity);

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

    static eNetworkConnectivity Connectivity();
    static void SetConnectivityOverride(std::optional<eNetworkConnectivity> connectivity);
    static std::optional<eNetworkConnectivity> ConnectivityOverride();

    // The mapping from the monitor's two properties.
    static eNetworkReachability FromState(bool networkAvailable, bool networkMetered);
};

} // namespace engine
