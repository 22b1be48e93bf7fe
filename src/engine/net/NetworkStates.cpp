// NetworkMonitor's names and readings of network states: they ask nothing
// of the system, so the desktop monitor and the page's share them.

#include "engine/net/NetworkMonitor.h"

namespace engine {

const char* ToString(eNetworkReachability r) {
    switch (r) {
    case eNetworkReachability::NotReachable:
        return "NotReachable";
    case eNetworkReachability::ReachableViaCarrierDataNetwork:
        return "ReachableViaCarrierDataNetwork";
    case eNetworkReachability::ReachableViaLocalAreaNetwork:
        return "ReachableViaLocalAreaNetwork";
    }
    return "?";
}

const char* ToString(eNetworkConnectivity c) {
    switch (c) {
    case eNetworkConnectivity::Local:
        return "Local";
    case eNetworkConnectivity::Limited:
        return "Limited";
    case eNetworkConnectivity::Portal:
        return "Portal";
    case eNetworkConnectivity::Full:
        return "Full";
    }
    return "?";
}

eNetworkReachability NetworkMonitor::FromState(bool networkAvailable, bool networkMetered) {
    if (!networkAvailable)
        return eNetworkReachability::NotReachable;
    if (networkMetered)
        return eNetworkReachability::ReachableViaCarrierDataNetwork;
    return eNetworkReachability::ReachableViaLocalAreaNetwork;
}

} // namespace engine
