// The network module's parts linked into the program that uses them (tests,
// tools): the curl client and the GIO watch of this folder, without the module.

#include "engine/net/HttpClient.h"
#include "engine/net/NetworkWatch.h"

namespace engine::detail {

std::unique_ptr<HttpClient> CreateHttpClient(const HttpClientHost& host, std::string& error) {
    std::unique_ptr<HttpClient> client(bc_net_create_client(&host));
    if (!client)
        error = "libcurl cannot start";
    return client;
}

std::unique_ptr<NetworkWatch> CreateNetworkWatch(const NetworkWatchHost& host, std::string&) {
    return std::unique_ptr<NetworkWatch>(bc_net_create_watch(&host));
}

} // namespace engine::detail
