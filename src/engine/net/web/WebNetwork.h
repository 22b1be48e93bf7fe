#pragma once
// The C functions between NetworkMonitorWeb.cpp and WebNetwork.js.

extern "C" {
// Browser side: starts listening to the page's online/offline and
// connection-change events (once), and reads the state now:
// bit 0 set = navigator.onLine; bit 1 set = the browser says the
// connection is metered (Network Information: type "cellular", or the
// reader asked to save data).
int bc_network_state();
// C++ side: the state changed (an event came).
void bc_network_changed(int state);
}
