// The program's HTTP client and network watch: the network module's, loaded
// by whichever of the network thread and the network monitor's thread asks
// first.

#include "engine/net/HttpClient.h"
#include "engine/net/NetworkWatch.h"
#include "engine/sys/SharedModule.h"

namespace engine::detail {

namespace {

void* Entry(const char* symbol, std::string& error) {
    return SharedModule::Entry("net", SharedModule::Candidates("net"), symbol, error);
}

} // namespace

std::unique_ptr<HttpClient> CreateHttpClient(const HttpClientHost& host, std::string& error) {
    void* entry = Entry("bc_net_create_client", error);
    if (!entry)
        return nullptr;
    using Create = HttpClient* (*)(const HttpClientHost*);
    std::unique_ptr<HttpClient> client(reinterpret_cast<Create>(entry)(&host));
    if (!client)
        error = "libcurl cannot start";
    return client;
}

std::unique_ptr<NetworkWatch> CreateNetworkWatch(const NetworkWatchHost& host, std::string& error) {
    void* entry = Entry("bc_net_create_watch", error);
    if (!entry)
        return nullptr;
    using Create = NetworkWatch* (*)(const NetworkWatchHost*);
    return std::unique_ptr<NetworkWatch>(reinterpret_cast<Create>(entry)(&host));
}

} // namespace engine::detail
