#include "engine/io/TextAssets.h"

#include "engine/io/Files.h"

namespace engine {

namespace {
std::filesystem::path& RootRef() {
    static std::filesystem::path root = BC_ASSETS_DIR;
    return root;
}

std::optional<std::filesystem::path> Resolve(std::string_view path) {
    namespace fs = std::filesystem;
    if (path.empty())
        return std::nullopt;
    const fs::path rel(path);
    if (rel.is_absolute())
        return std::nullopt;
    for (auto& part : rel)
        if (part == "..")
            return std::nullopt;
    const fs::path base = RootRef() / rel;
    std::error_code ec;
    if (fs::is_regular_file(base, ec))
        return base;
    for (const char* ext : {".json", ".txt", ".bytes"}) {
        fs::path p = base;
        p += ext;
        if (fs::is_regular_file(p, ec))
            return p;
    }
    return std::nullopt;
}
} // namespace

std::optional<std::string> TextAssets::Load(std::string_view path) {
    auto p = Resolve(path);
    if (!p)
        return std::nullopt;
    // Read with plain file calls: a stream's set-up (its locale, its
    // buffers) costs more than the read of a small asset, on the page most.
    return Files::ReadAllText(p->string());
}

std::optional<std::string> TextAssets::ResolveName(std::string_view path) {
    auto p = Resolve(path);
    if (!p)
        return std::nullopt;
    return p->filename().string();
}

void TextAssets::SetRoot(std::filesystem::path root) {
    RootRef() = std::move(root);
}

const std::filesystem::path& TextAssets::Root() {
    return RootRef();
}

} // namespace engine
