// The HTTP client of the program: the network module's, loaded by the
// network thread before its first transfer.

#include "engine/net/HttpClient.h"
#include "engine/sys/SharedModule.h"

namespace engine::detail {

std::unique_ptr<HttpClient> CreateHttpClient(const HttpClientHost& host, std::string& error) {
    void* entry = SharedModule::Entry("net", SharedModule::Candidates("net"), "bc_net_create_client", error);
    if (!entry)
        return nullptr;
    using Create = HttpClient* (*)(const HttpClientHost*);
    std::unique_ptr<HttpClient> client(reinterpret_cast<Create>(entry)(&host));
    if (!client)
        error = "libcurl cannot start";
    return client;
}

} // namespace engine::detail
