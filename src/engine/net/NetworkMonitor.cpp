#include "engine/net/NetworkMonitor.h"

#include "engine/core/FrameWake.h"
#include "engine/core/Log.h"
#include "engine/net/NetworkWatch.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace engine {

namespace {

constexpr int kNoReading = -1;
constexpr int kNoOverride = -1;
std::atomic<int> g_override{kNoOverride};
std::atomic<int> g_connectivityOverride{kNoOverride};

// The watching thread: it loads the system's monitor (NetworkWatch.h) and
// runs it, keeping its latest reading. Without one there is never a reading.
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
        m_thread = std::thread([this] { Run(); });
    }

    ~Watcher() {
        {
            std::lock_guard lock(m_watchMutex);
            m_stopping = true;
            if (m_watch)
                m_watch->Stop();
        }
        if (m_thread.joinable())
            m_thread.join();
        m_watch.reset();
    }

    void Run() {
        const detail::NetworkWatchHost host{[](void* self, bool available, bool metered, int connectivity) {
                                                static_cast<Watcher*>(self)->Update(available, metered,
                                                                                    connectivity);
                                            },
                                            this};
        std::string error;
        std::unique_ptr<detail::NetworkWatch> watch = detail::CreateNetworkWatch(host, error);
        if (!watch)
            return; // the module's loader said why
        detail::NetworkWatch* running = watch.get();
        {
            std::lock_guard lock(m_watchMutex);
            if (m_stopping)
                return;
            m_watch = std::move(watch);
        }
        running->Run();
    }

    void Update(bool available, bool metered, int c) {
        const auto r = NetworkMonitor::FromState(available, metered);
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

    std::mutex m_watchMutex;
    bool m_stopping = false;
    std::unique_ptr<detail::NetworkWatch> m_watch;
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
