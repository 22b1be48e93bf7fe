#include "launcher/EmbeddedContent.h"

#include "ContentServer.h"
#include "engine/io/Files.h"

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
    contentserver::ServerOptions so;
    so.host = m_options.host;
    so.port = m_options.preferredPort;
    so.root = m_options.root;
    so.site = m_options.site;
    // Another host than the sample's (or, when asked, another preferred port): the
    // catalogue names this server from the start.
    const std::string authority =
        m_options.host.find(':') != std::string::npos ? "[" + m_options.host + "]" : m_options.host;
    const bool sampleHost = m_options.sampleBaseUrl.starts_with("http://" + authority + ":");
    const bool samplePort = m_options.sampleBaseUrl.starts_with(
        "http://" + authority + ":" + std::to_string(m_options.preferredPort) + "/");
    const bool sampleAddress = sampleHost && (samplePort || !m_options.nameServedAddress);
    if (!sampleAddress) {
        m_overlay = MakeRunFolder();
        if (m_overlay.empty()) {
            m_error = "cannot make a temporary folder for the catalogue";
            return false;
        }
        so.overlay = m_overlay;
    }
    m_server = std::make_unique<contentserver::ContentServer>(so);
    if (m_server->Start()) {
        if (!sampleAddress && !WriteCatalogueFor(m_server->BaseUrl())) {
            m_server.reset();
            return false;
        }
        return true;
    }
    const std::string first = m_server->LastError();
    std::error_code ec;
    if (!std::filesystem::is_directory(m_options.root, ec)) {
        m_error = first;
        return false;
    }

    // The preferred port is taken: any free one, with the catalogue naming it.
    if (m_overlay.empty())
        m_overlay = MakeRunFolder();
    so.port = 0;
    so.overlay = m_overlay;
    m_server = std::make_unique<contentserver::ContentServer>(so);
    if (m_overlay.empty() || !m_server->Start()) {
        m_error = first + "; no other port either: " +
                  (m_overlay.empty() ? std::string("cannot make a temporary folder") : m_server->LastError());
        return false;
    }
    if (!WriteCatalogueFor(m_server->BaseUrl())) {
        m_server.reset();
        return false;
    }
    m_notice = "port " + std::to_string(m_options.preferredPort) + " is in use (" + first +
               "), so the sample content is served at " + m_server->BaseUrl() + " instead";
    return true;
}

bool EmbeddedContent::WriteCatalogueFor(const std::string& baseUrl) {
    const std::string source = engine::Files::PathJoin((m_options.root).string(), m_options.catalogueName);
    const auto text = engine::Files::ReadAllText(source);
    if (!text)
        return true; // no catalogue to serve: nothing names a port
    const engine::FileResult written =
        engine::Files::WriteAllText(engine::Files::PathJoin(m_overlay.string(), m_options.catalogueName),
                                    ReplaceAll(*text, m_options.sampleBaseUrl, baseUrl));
    if (!written)
        m_error = "cannot prepare the sample catalogue for port " + std::to_string(m_server->Port()) + ": " +
                  written.error;
    return written.ok;
}

std::string EmbeddedContent::BaseUrl() const {
    return m_server ? m_server->BaseUrl() : std::string();
}

int EmbeddedContent::Port() const {
    return m_server ? m_server->Port() : 0;
}

} // namespace launcher
