// The HTTP client linked into the program that uses it (tests, tools): the
// curl client of this folder, without the network module.

#include "engine/net/HttpClient.h"

namespace engine::detail {

std::unique_ptr<HttpClient> CreateHttpClient(const HttpClientHost& host, std::string& error) {
    std::unique_ptr<HttpClient> client(bc_net_create_client(&host));
    if (!client)
        error = "libcurl cannot start";
    return client;
}

} // namespace engine::detail
