// The content server linked into the program that uses it (tests, tools),
// without the server module.

#include "launcher/ServedContent.h"

namespace launcher {

std::unique_ptr<ServedContent> MakeServedContent(const contentserver::ServerOptions& options, std::string&) {
    return std::unique_ptr<ServedContent>(bc_server_create(&options));
}

} // namespace launcher
