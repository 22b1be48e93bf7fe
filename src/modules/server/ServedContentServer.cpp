// ServedContent over the content server. Built into the server module
// (libbookcompanion-server.so) for the program, and linked directly into
// tests and tools.

#include "launcher/ServedContent.h"

namespace launcher {

namespace {

class ContentServerServed final : public ServedContent {
  public:
    explicit ContentServerServed(const contentserver::ServerOptions& options) : m_server(options) {}
    bool Start() override { return m_server.Start(); }
    std::string LastError() const override { return m_server.LastError(); }
    std::string BaseUrl() const override { return m_server.BaseUrl(); }
    int Port() const override { return m_server.Port(); }

  private:
    contentserver::ContentServer m_server;
};

} // namespace

} // namespace launcher

extern "C" launcher::ServedContent* bc_server_create(const contentserver::ServerOptions* options) {
    return new launcher::ContentServerServed(*options);
}
