#include "launcher/EmbeddedContent.h"

#include "engine/io/Files.h"
#include "launcher/ServedContent.h"

#include <cstdlib>
#include <string_view>
#include <vector>

namespace launcher {

namespace {

std::string ReplaceAll(std::string text, std::string_view from, std::string_view to) {
    if (from.empty())
        return text;
    for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// A fresh folder of the run's own under the temporary folder.
std::filesystem::path MakeRunFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "bookcompanion-content-XXXXXX").string();
    std::vector<char> buffer(pattern.begin(), pattern.end());
    buffer.push_back('\0');
    if (!mkdtemp(buffer.data()))
        return {};
    return std::filesystem::path(buffer.data());
}

} // namespace

EmbeddedContent::EmbeddedContent(EmbeddedContentOptions options) : m_options(std::move(options)) {}

EmbeddedContent::~EmbeddedContent() {
    m_server.reset();
    if (!m_overlay.empty()) {
        std::error_code ec;
        std::filesystem::remove_all(m_overlay, ec);
    }
}

bool EmbeddedContent::Start() {
    if (!PrepareCatalogue())
        return false;
    contentserver::ServerOptions so;
    so.host = m_options.host;
    so.port = m_options.preferredPort;
    so.root = m_options.root;
    so.overlay = m_overlay;
    so.site = m_options.site;
    std::string missing;
    m_server = MakeServedContent(so, missing);
    if (!m_server) {
        m_error = "no content server: " + missing;
        return false;
    }
    if (m_server->Start())
        return true;
    const std::string first = m_server->LastError();
    std::error_code ec;
    if (!std::filesystem::is_directory(m_options.root, ec)) {
        m_error = first;
        return false;
    }

    // The preferred port is taken: any free one (the catalogue names none).
    so.port = 0;
    m_server = MakeServedContent(so, missing);
    if (!m_server || !m_server->Start()) {
        m_error = first + "; no other port either: " + (m_server ? m_server->LastError() : missing);
        m_server.reset();
        return false;
    }
    m_notice = "port " + std::to_string(m_options.preferredPort) + " is in use (" + first +
               "), so the sample content is served at " + m_server->BaseUrl() + " instead";
    return true;
}

bool EmbeddedContent::PrepareCatalogue() {
    // The sample catalogue names its icons under the preferred port's base
    // URL. The catalogue served names them relative to its own address
    // instead, so that the app's copy of it names no port and still holds
    // on the device whichever port a later run gets.
    const std::string source = engine::Files::PathJoin(m_options.root.string(), m_options.catalogueName);
    const auto text = engine::Files::ReadAllText(source);
    if (!text || m_options.sampleBaseUrl.empty() || text->find(m_options.sampleBaseUrl) == std::string::npos)
        return true; // nothing names the server: served as it is
    m_overlay = MakeRunFolder();
    if (m_overlay.empty()) {
        m_error = "cannot make a temporary folder for the sample catalogue";
        return false;
    }
    const engine::FileResult written =
        engine::Files::WriteAllText(engine::Files::PathJoin(m_overlay.string(), m_options.catalogueName),
                                    ReplaceAll(*text, m_options.sampleBaseUrl, ""));
    if (!written)
        m_error = "cannot prepare the sample catalogue: " + written.error;
    return written.ok;
}

std::string EmbeddedContent::BaseUrl() const {
    return m_server ? m_server->BaseUrl() : std::string();
}

int EmbeddedContent::Port() const {
    return m_server ? m_server->Port() : 0;
}

} // namespace launcher
