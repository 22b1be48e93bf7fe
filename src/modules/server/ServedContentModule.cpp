// The content server of the program: the server module's.

#include "engine/sys/SharedModule.h"
#include "launcher/ServedContent.h"

namespace launcher {

std::unique_ptr<ServedContent> MakeServedContent(const contentserver::ServerOptions& options,
                                                 std::string& error) {
    // The lookup by plain name works because bc_server_create is exported as extern "C".
    void* entry = engine::SharedModule::Entry("server", engine::SharedModule::Candidates("server"),
                                              "bc_server_create", error);
    if (!entry)
        return nullptr;
    using Create = ServedContent* (*)(const contentserver::ServerOptions*);
    // The cast must match the exported signature; the raw pointer comes from new, and the
    // unique_ptr takes ownership of it here.
    return std::unique_ptr<ServedContent>(reinterpret_cast<Create>(entry)(&options));
}

} // namespace launcher
