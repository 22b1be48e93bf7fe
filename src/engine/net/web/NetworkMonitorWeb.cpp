// NetworkMonitor in the browser: the page's navigator.onLine and, where the
// browser has it, the Network Information API (a "cellular" connection, or
// the reader's wish to save data, reads as carrier data). The browser
// answers at once, so there is always a reading; its online, offline and
// connection-change events wake the frame loop, so whoever asks sees a
// change at the next frame.

#include "engine/net/NetworkMonitor.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Log.h"
#include "engine/net/web/WebNetwork.h"

#include <emscripten/emscripten.h>

namespace engine {

namespace {
constexpr int kNoOverride = -1;
int g_override = kNoOverride;
int g_connectivityOverride = kNoOverride;
int g_lastState = -1;

eNetworkReachability FromBrowserState(int state) {
    return NetworkMonitor::FromState((state & 1) != 0, (state & 2) != 0);
}
} // namespace

void NetworkMonitor::Start() {
    g_lastState = bc_network_state();
}

bool NetworkMonitor::HasReading() {
    return true;
}

eNetworkReachability NetworkMonitor::Reachability() {
    if (g_override != kNoOverride)
        return static_cast<eNetworkReachability>(g_override);
    g_lastState = bc_network_state();
    return FromBrowserState(g_lastState);
}

void NetworkMonitor::SetOverride(std::optional<eNetworkReachability> reachability) {
    g_override = reachability ? static_cast<int>(*reachability) : kNoOverride;
}

std::optional<eNetworkReachability> NetworkMonitor::Override() {
    if (g_override == kNoOverride)
        return std::nullopt;
    return static_cast<eNetworkReachability>(g_override);
}

// The browser tells only whether it is online, not how far the network
// reaches (no captive-portal check): offline is this machine only, online
// is the full internet, and the app's own probes decide the rest.
eNetworkConnectivity NetworkMonitor::Connectivity() {
    if (g_connectivityOverride != kNoOverride)
        return static_cast<eNetworkConnectivity>(g_connectivityOverride);
    if (Override())
        return *Override() == eNetworkReachability::NotReachable ? eNetworkConnectivity::Local
                                                                 : eNetworkConnectivity::Full;
    return Reachability() == eNetworkReachability::NotReachable ? eNetworkConnectivity::Local
                                                                : eNetworkConnectivity::Full;
}

void NetworkMonitor::SetConnectivityOverride(std::optional<eNetworkConnectivity> connectivity) {
    g_connectivityOverride = connectivity ? static_cast<int>(*connectivity) : kNoOverride;
}

std::optional<eNetworkConnectivity> NetworkMonitor::ConnectivityOverride() {
    if (g_connectivityOverride == kNoOverride)
        return std::nullopt;
    return static_cast<eNetworkConnectivity>(g_connectivityOverride);
}

} // namespace engine

extern "C" EMSCRIPTEN_KEEPALIVE void bc_network_changed(int state) {
    if (state == engine::g_lastState)
        return;
    engine::g_lastState = state;
    engine::Log::Info(std::string("Network reachability changed: ") +
                      engine::ToString(engine::FromBrowserState(state)));
    engine::FrameWake::Post();
}
