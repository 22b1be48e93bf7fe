#pragma once
// NetworkWatch: what watches the system's network for NetworkMonitor, on
// the monitor's own thread. The desktop's, over GIO's GNetworkMonitor
// (GioNetworkWatch.cpp), is built into the network module with the HTTP
// client (HttpClient.h), so that GIO and what it links are not loaded at
// the program's start; the monitor's thread loads it. Internal to engine/net.

#include <memory>
#include <string>

namespace engine::detail {

struct NetworkWatchHost {
    // Each reading of the system's monitor, on the watching thread.
    void (*reading)(void* context, bool available, bool metered, int connectivity);
    void* context;
};

class NetworkWatch {
  public:
    virtual ~NetworkWatch() = default;
    // Watching thread: a reading now, then one at each change (and every
    // few seconds), until Stop().
    virtual void Run() = 0;
    // Any thread, before or during Run(): Run() returns soon after.
    virtual void Stop() = 0;
};

// The watch, or null with `error` saying why there is none (the module is
// missing). Watching thread.
std::unique_ptr<NetworkWatch> CreateNetworkWatch(const NetworkWatchHost& host, std::string& error);

} // namespace engine::detail

// The network module's entry: a new watch over GIO's monitor, owned by the caller.
extern "C" engine::detail::NetworkWatch* bc_net_create_watch(const engine::detail::NetworkWatchHost* host);
