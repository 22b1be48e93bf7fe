// GioNetworkWatch: NetworkWatch over GIO's default network monitor, in a
// GLib main context of its own, in which GIO delivers the monitor's change
// signals; a slow timer reads again in case the default monitor was made in
// another thread's context and signals there. Built into the network
// module for the program, and linked directly into tests and tools.

#include "engine/net/NetworkWatch.h"

#include <gio/gio.h>

namespace engine::detail {

namespace {

class GioNetworkWatch final : public NetworkWatch {
  public:
    explicit GioNetworkWatch(const NetworkWatchHost& host) : m_host(host) {
        m_context = g_main_context_new();
        m_loop = g_main_loop_new(m_context, FALSE);
    }
    ~GioNetworkWatch() override {
        g_main_loop_unref(m_loop);
        g_main_context_unref(m_context);
    }

    void Stop() override {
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
    }

    void Run() override {
        g_main_context_push_thread_default(m_context);
        GNetworkMonitor* monitor = g_network_monitor_get_default(); // owned by GIO
        Update(monitor);
        const gulong changed = g_signal_connect(monitor, "network-changed",
                                                G_CALLBACK(+[](GNetworkMonitor* m, gboolean, gpointer self) {
                                                    static_cast<GioNetworkWatch*>(self)->Update(m);
                                                }),
                                                this);
        const gulong metered = g_signal_connect(
            monitor, "notify::network-metered", G_CALLBACK(+[](GObject* m, GParamSpec*, gpointer self) {
                static_cast<GioNetworkWatch*>(self)->Update(G_NETWORK_MONITOR(m));
            }),
            this);
        const gulong connectivity = g_signal_connect(
            monitor, "notify::connectivity", G_CALLBACK(+[](GObject* m, GParamSpec*, gpointer self) {
                static_cast<GioNetworkWatch*>(self)->Update(G_NETWORK_MONITOR(m));
            }),
            this);
        GSource* timer = g_timeout_source_new_seconds(5);
        g_source_set_callback(
            timer,
            [](gpointer self) -> gboolean {
                static_cast<GioNetworkWatch*>(self)->Update(g_network_monitor_get_default());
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

  private:
    void Update(GNetworkMonitor* monitor) {
        m_host.reading(m_host.context, g_network_monitor_get_network_available(monitor),
                       g_network_monitor_get_network_metered(monitor),
                       static_cast<int>(g_network_monitor_get_connectivity(monitor)));
    }

    NetworkWatchHost m_host;
    GMainContext* m_context = nullptr;
    GMainLoop* m_loop = nullptr;
};

} // namespace

} // namespace engine::detail

extern "C" engine::detail::NetworkWatch* bc_net_create_watch(const engine::detail::NetworkWatchHost* host) {
    return new engine::detail::GioNetworkWatch(*host);
}
