#pragma once

// FaultTable: the faults a running ContentServer applies and the number of requests it has
// seen, per path. Every member may be called from any thread at any time; a request reads
// its fault once, when it arrives.
//
// A path is the request path after the served prefix, decoded ("booksData.json"); a request
// outside the prefix is counted under its whole path ("/favicon.ico").

#include "Fault.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace contentserver {

class FaultTable {
  public:
    void Set(std::string path, Fault fault);
    void SetForAllPaths(Fault fault);
    void Clear(std::string_view path);
    // Removes every fault, the one for all paths included.
    void ClearAll();

    // The fault for `path`: its own when it has one, else the one for all paths.
    std::optional<Fault> For(std::string_view path) const;
    // The fault for the request just counted for `path`: For(path), unless the fault spares
    // the first requests and this is one of them.
    std::optional<Fault> ForCountedRequest(std::string_view path) const;
    // The fault a request for `path` gets, once counted: ForCountedRequest's, except that a
    // fault limited to its first GETs is used up by a GET (and cleared after its last one)
    // and skipped by a HEAD.
    std::optional<Fault> Take(std::string_view path, bool isGet);

    void CountRequest(std::string_view path);
    std::size_t RequestCount(std::string_view path) const;
    std::size_t TotalRequestCount() const;
    void ResetRequestCounts();

  private:
    mutable std::mutex mutex;
    std::map<std::string, Fault, std::less<>> faults;
    std::optional<Fault> allPathsFault;
    std::map<std::string, std::size_t, std::less<>> requestCounts;
    std::size_t totalRequests = 0;
};

} // namespace contentserver
