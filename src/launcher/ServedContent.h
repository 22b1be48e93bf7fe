#pragma once
// ServedContent: the content server that EmbeddedContent starts, seen
// through what it needs of it. The server (cpp-httplib, and through it
// OpenSSL) is built into the program's server module,
// libbookcompanion-server.so, loaded when the first one is made
// (engine/sys/SharedModule.h), so that those libraries are not loaded at
// the program's start; tests and tools link it directly.

#include "ContentServer.h"

#include <memory>
#include <string>

namespace launcher {

class ServedContent {
  public:
    virtual ~ServedContent() = default;
    // ContentServer's members of the same names.
    virtual bool Start() = 0;
    virtual std::string LastError() const = 0;
    virtual std::string BaseUrl() const = 0;
    virtual int Port() const = 0;
};

// A server for `options`, not started yet; null, with `error` saying why,
// when there is none (its module cannot be loaded). Loading the module
// reads files: not on the main thread once the window is up.
std::unique_ptr<ServedContent> MakeServedContent(const contentserver::ServerOptions& options,
                                                 std::string& error);

} // namespace launcher

// The server module's entry: a server for `options`, owned by the caller.
extern "C" launcher::ServedContent* bc_server_create(const contentserver::ServerOptions* options);
