#include "engine/io/web/WebDataFolder.h"

extern "C" {
// WebDataFolder.js
int bc_data_folder_persistent();
void bc_data_folder_flush();
}

namespace engine {

bool WebDataFolder::IsPersistent() {
    return bc_data_folder_persistent() != 0;
}

void WebDataFolder::Flush() {
    bc_data_folder_flush();
}

} // namespace engine
