#pragma once
// EmbeddedContent: the content server the launcher starts on loopback when
// it is given no content server, serving the sample content.
//
// It listens on the preferred port (4000) when that is free, else on any
// free port. The sample catalogue names its icons under the preferred
// port's base URL; the server serves, in place of that file, a copy that
// names them relative to the catalogue's own address (from an overlay
// folder made for the run and removed with this object), so the app's copy
// of the catalogue names no port and every address leads back to this
// server, whichever port it has.

#include <filesystem>
#include <memory>
#include <string>

namespace launcher {

class ServedContent;

struct EmbeddedContentOptions {
    std::filesystem::path root; // the served folder
    std::string host = "127.0.0.1";
    int preferredPort = 4000;
    // The base URL the sample catalogue's addresses are written with.
    std::string sampleBaseUrl = "http://127.0.0.1:4000/public/files/";
    std::string catalogueName = "booksData.json";
    // The web app's folder, served at the site's root (ServerOptions::site); empty: none.
    std::filesystem::path site;
};

class EmbeddedContent {
  public:
    explicit EmbeddedContent(EmbeddedContentOptions options);
    ~EmbeddedContent();
    EmbeddedContent(const EmbeddedContent&) = delete;
    EmbeddedContent& operator=(const EmbeddedContent&) = delete;

    // False, with Error() saying why, when no port could be had or the
    // folder is missing.
    bool Start();

    std::string BaseUrl() const;
    int Port() const;
    // What the reader should know about the start (the preferred port was
    // taken), or empty.
    const std::string& Notice() const { return m_notice; }
    const std::string& Error() const { return m_error; }
    // The run's overlay folder; empty while none is needed.
    const std::filesystem::path& OverlayFolder() const { return m_overlay; }

  private:
    bool PrepareCatalogue();

    EmbeddedContentOptions m_options;
    std::unique_ptr<ServedContent> m_server;
    std::filesystem::path m_overlay; // empty: none made
    std::string m_notice;
    std::string m_error;
};

} // namespace launcher
