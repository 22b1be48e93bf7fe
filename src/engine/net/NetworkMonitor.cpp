#include "engine/net/NetworkMonitor.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Log.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <gio/gio.h>
#include <mutex>
#include <thread>

namespace engine {

namespace {

constexpr int kNoReading = -1;
constexpr int kNoOverride = -1;
std::atomic<int> g_override{kNoOverride};
std::atomic<int> g_connectivityOverride{kNoOverride};

// The watching thread: its own GLib main context, in which GIO delivers the
// monitor's change signals; a slow timer re-reads in case the default
// monitor was made in another thread's context and signals there.
class Watcher {
  public:
    static Watcher& Instance() {
        static Watcher w;
        return w;
    }

    int Reading() const { return m_reading.load(); }
    int ConnectivityReading() const { return m_connectivity.load(); }

    bool WaitForReading(std::chrono::milliseconds limit) {
        std::unique_lock lock(m_mutex);
        return m_cv.wait_for(lock, limit, [&] { return m_reading.load() != kNoReading; });
    }

  private:
    Watcher() {
        m_context = g_main_context_new();
        m_loop = g_main_loop_new(m_context, FALSE);
        m_thread = std::thread([this] { Run(); });
    }

    ~Watcher() {
        // An idle source quits the loop even if it has not started running yet.
        GSource* quit = g_idle_source_new();
        g_source_set_callback(
            quit,
            [](gpointer loop) -> gboolean {
                g_main_loop_quit(static_cast<GMainLoop*>(loop));
                return G_SOURCE_REMOVE;
            },
            m_loop, nullptr);
        g_source_attach(quit, m_context);
        g_source_unref(quit);
        if (m_thread.joinable())
            m_thread.join();
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    void Run() {
        g_main_context_push_thread_default(m_context);
        GNetworkMonitor* monitor = g_network_monitor_get_default(); // owned by GIO
        Update(monitor);
        const gulong changed = g_signal_connect(monitor, "network-changed",
                                                G_CALLBACK(+[](GNetworkMonitor* m, gboolean, gpointer self) {
                                                    static_cast<Watcher*>(self)->Update(m);
                                                }),
                                                this);
        const gulong metered = g_signal_connect(monitor, "notify::network-metered",
                                                G_CALLBACK(+[](GObject* m, GParamSpec*, gpointer self) {
                                                    static_cast<Watcher*>(self)->Update(G_NETWORK_MONITOR(m));
                                                }),
                                                this);
        const gulong connectivity = g_signal_connect(
            monitor, "notify::connectivity", G_CALLBACK(+[](GObject* m, GParamSpec*, gpointer self) {
                static_cast<Watcher*>(self)->Update(G_NETWORK_MONITOR(m));
            }),
            this);
        GSource* timer = g_timeout_source_new_seconds(5);
        g_source_set_callback(
            timer,
            [](gpointer self) -> gboolean {
                static_cast<Watcher*>(self)->Update(g_network_monitor_get_default());
                return G_SOURCE_CONTINUE;
            },
            this, nullptr);
        g_source_attach(timer, m_context);
        g_main_loop_run(m_loop);
        g_source_destroy(timer);
        g_source_unref(timer);
        g_signal_handler_disconnect(monitor, changed);
        g_signal_handler_disconnect(monitor, metered);
        g_signal_handler_disconnect(monitor, connectivity);
        g_main_context_pop_thread_default(m_context);
    }

    void Update(GNetworkMonitor* monitor) {
        const auto r = NetworkMonitor::FromState(g_network_monitor_get_network_available(monitor),
                                                 g_network_monitor_get_network_metered(monitor));
        const int c = static_cast<int>(g_network_monitor_get_connectivity(monitor));
        bool changed = false;
        {
            std::lock_guard lock(m_mutex);
            // Connectivity first: a reader that sees the reachability sees it too.
            changed = m_connectivity.exchange(c) != c;
            changed = m_reading.exchange(static_cast<int>(r)) != static_cast<int>(r) || changed;
        }
        m_cv.notify_all();
        if (changed)
            FrameWake::Post(); // whoever reads the reachability sees the change at once
    }

    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
    std::thread m_thread;
    std::atomic<int> m_reading{kNoReading};
    std::atomic<int> m_connectivity{kNoReading};
    std::mutex m_mutex;
    std::condition_variable m_cv;
};

} // namespace

void NetworkMonitor::Start() {
    Watcher::Instance();
}

bool NetworkMonitor::HasReading() {
    return Watcher::Instance().Reading() != kNoReading;
}

eNetworkReachability NetworkMonitor::Reachability() {
    if (const int o = g_override.load(); o != kNoOverride)
        return static_cast<eNetworkReachability>(o);
    Watcher& w = Watcher::Instance();
    int reading = w.Reading();
    if (reading == kNoReading) {
        const auto wait = std::chrono::milliseconds(static_cast<int>(kFirstReadingWait * 1000));
        if (w.WaitForReading(wait))
            reading = w.Reading();
    }
    if (reading == kNoReading) {
        Log::Warning("Network monitor has no reading yet; assuming a carrier data network");
        return eNetworkReachability::ReachableViaCarrierDataNetwork;
    }
    return static_cast<eNetworkReachability>(reading);
}

void NetworkMonitor::SetOverride(std::optional<eNetworkReachability> reachability) {
    g_override.store(reachability ? static_cast<int>(*reachability) : kNoOverride);
}

std::optional<eNetworkReachability> NetworkMonitor::Override() {
    const int o = g_override.load();
    if (o == kNoOverride)
        return std::nullopt;
    return static_cast<eNetworkReachability>(o);
}

eNetworkConnectivity NetworkMonitor::Connectivity() {
    if (const int o = g_connectivityOverride.load(); o != kNoOverride)
        return static_cast<eNetworkConnectivity>(o);
    if (Override() == eNetworkReachability::NotReachable)
        return eNetworkConnectivity::Local;
    if (Override())
        return eNetworkConnectivity::Full; // told it has a network: the probes decide
    Watcher& w = Watcher::Instance();
    if (w.ConnectivityReading() == kNoReading)
        w.WaitForReading(std::chrono::milliseconds(static_cast<int>(kFirstReadingWait * 1000)));
    const int c = w.ConnectivityReading();
    if (c < static_cast<int>(eNetworkConnectivity::Local) || c > static_cast<int>(eNetworkConnectivity::Full))
        return eNetworkConnectivity::Full;
    return static_cast<eNetworkConnectivity>(c);
}

void NetworkMonitor::SetConnectivityOverride(std::optional<eNetworkConnectivity> connectivity) {
    g_connectivityOverride.store(connectivity ? static_cast<int>(*connectivity) : kNoOverride);
}

std::optional<eNetworkConnectivity> NetworkMonitor::ConnectivityOverride() {
    const int o = g_connectivityOverride.load();
    if (o == kNoOverride)
        return std::nullopt;
    return static_cast<eNetworkConnectivity>(o);
}

} // namespace engine
