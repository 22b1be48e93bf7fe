#pragma once
// TempAssets: a temporary assets folder for tests, made the text assets'
// root while it lives. Files are written relative to it.

#include "engine/io/TextAssets.h"

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

class TempAssets {
  public:
    TempAssets() {
        std::random_device rd;
        m_root = std::filesystem::temp_directory_path() /
                 ("bc-assets-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(m_root);
        engine::TextAssets::SetRoot(m_root);
    }
    ~TempAssets() {
        engine::TextAssets::SetRoot(BC_ASSETS_DIR);
        std::error_code ec;
        std::filesystem::remove_all(m_root, ec);
    }
    void Write(const std::string& relative, const std::string& text) const {
        auto p = m_root / relative;
        std::filesystem::create_directories(p.parent_path());
        std::ofstream(p, std::ios::binary) << text;
    }
    // A UI text table file for `lang` ("ru", "uz", "en", "jp") with the given items.
    void WriteUiTable(const std::string& lang, const std::string& itemsJson) const {
        Write("Text/localizationText_" + lang + ".json", "{\"items\": [" + itemsJson + "]}");
    }
    const std::filesystem::path& Root() const { return m_root; }

  private:
    std::filesystem::path m_root;
};
