#pragma once

// ContentServer: the HTTP file server behind the app's catalogue, icons and videos, used by
// the desktop launcher (the embedded default content) and by the network tests.
//
// Its root "/" answers with a short page (the app's reachability check asks it), or, with a
// site folder, that folder's "index.html": the web app, whose files it serves at the root
// with the headers a cross-origin isolated page needs ("Cross-Origin-Opener-Policy:
// same-origin", "Cross-Origin-Embedder-Policy: require-corp", on every answer) and, for a
// client that accepts it, a file's precompressed "NAME.br" (Brotli) or "NAME.gz" beside it. It serves
// the regular files of one folder under the URL prefix "/public/files/": GET and
// HEAD with "Content-Length", one byte range per request (206 with "Content-Range", 416
// when unsatisfiable), a "Content-Type" by extension. It never lists a folder and refuses
// every path that leads out of its folder (403), symbolic links included. Bodies are read
// from the file in small chunks while they are sent, so files of any size are served.
// Every answer closes its connection, so Stop() never waits for an idle client. A request
// head must arrive within a few seconds, and each connection has a worker of its own (up to
// a bound), so clients that are slow to ask hold up nobody else.
// Each request is logged as one line: method, path, status, body bytes sent.
//
// Tests make it misbehave on purpose with SetFault (see Fault.h) while it runs, and ask
// how many requests reached it with RequestCount. All members are thread-safe.

#include "Fault.h"

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace contentserver {

struct ServerOptions {
    std::string host = "127.0.0.1";
    // 0: any free port, chosen by Start().
    int port = 4000;
    // The served folder.
    std::filesystem::path root;
    // Optional: a folder whose files are served in place of the root's files of the same
    // name (the launcher's sample catalogue rewritten for the port it got). Its files may
    // be written after Start(); each request looks again.
    std::filesystem::path overlay;
    // Optional: the web app's folder, served at the site's root (see the top of this file).
    std::filesystem::path site;
    // Receives each request's log line; empty: the line goes to stderr.
    std::function<void(const std::string& line)> log;
};

class ContentServer {
  public:
    static constexpr std::string_view kUrlPrefix = "/public/files/";

    explicit ContentServer(ServerOptions options);
    ~ContentServer();

    ContentServer(const ContentServer&) = delete;
    ContentServer& operator=(const ContentServer&) = delete;

    // Binds and runs the listen loop on its own thread. False, with LastError() set, when
    // the folder is missing or the address cannot be bound. After a Stop() the server can
    // be started again; it then binds the port it had before.
    bool Start();
    // Ends every stall, aborts bodies in flight and waits for the listen loop to end.
    // Harmless when not running.
    void Stop();
    bool IsRunning() const;

    // The bound port once started (the chosen one when the options asked for 0).
    int Port() const;
    // "http://HOST:PORT/public/files/"
    std::string BaseUrl() const;
    std::string LastError() const;

    // Faults and counts are keyed by the request path after the prefix, percent-decoded:
    // "booksData.json" for BaseUrl() + "booksData.json". A path's own fault wins over the
    // fault for all paths. Changes apply to requests that arrive afterwards.
    void SetFault(std::string path, Fault fault);
    void SetFaultForAllPaths(Fault fault);
    void ClearFault(std::string_view path);
    void ClearFaults();

    // Requests that reached the server, whatever their answer.
    std::size_t RequestCount(std::string_view path) const;
    std::size_t TotalRequestCount() const;
    // The most GET and HEAD requests it was answering at once (from the head
    // read to the handler's end, stalls included).
    std::size_t PeakConcurrentRequests() const;
    void ResetRequestCounts();

  private:
    struct Impl;
    std::unique_ptr<Impl> impl;
};

} // namespace contentserver
