#pragma once

// Small HTTP clients for the content server tests: libcurl for ordinary requests, and a
// raw socket for answers whose framing is broken on purpose, which curl would refuse to
// show as they are.

#include <curl/curl.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace servertest {

struct CurlRequest {
    std::string url;
    bool head = false;
    // Sent as "Range: <range>" when not empty, e.g. "bytes=0-9".
    std::string range;
    // Whole-transfer time-out; every request has one.
    std::chrono::milliseconds timeout{10000};
    // Called with each body chunk as it arrives; a false return aborts the transfer.
    std::function<bool(std::size_t bytes)> onBodyChunk;
    // More request headers, each "Name: value".
    std::vector<std::string> headers;
};

struct CurlResult {
    CURLcode code = CURLE_OK;
    long status = 0;
    // Header names in lower case, of the last response.
    std::multimap<std::string, std::string> headers;
    std::string body;

    bool HasHeader(const std::string& lowerName) const { return headers.count(lowerName) > 0; }
    std::string Header(const std::string& lowerName) const {
        auto it = headers.find(lowerName);
        return it == headers.end() ? std::string() : it->second;
    }
};

// The URL path is sent exactly as written: no "." or ".." segment is merged away.
CurlResult CurlFetch(const CurlRequest& request);

struct RawResponse {
    bool completed = false; // the server closed the connection before the deadline
    std::string head;       // status line and headers, without the blank line
    std::string body;       // every byte after the blank line, up to the close
};

// Sends `request` (a whole HTTP request text) to 127.0.0.1:port and reads until the server
// closes the connection or `timeout` passes.
RawResponse RawExchange(int port, const std::string& request,
                        std::chrono::milliseconds timeout = std::chrono::milliseconds(10000));

} // namespace servertest
