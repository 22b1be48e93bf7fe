#pragma once
// TempAssets: a temporary assets folder for tests, made the text assets'
// root while it lives. Files are written relative to it.

#include "engine/io/TextAssets.h"
#include "engine/testing/TempFolder.h"

#include <filesystem>
#include <string>

class TempAssets {
  public:
    TempAssets() { engine::TextAssets::SetRoot(m_folder.Path()); }
    ~TempAssets() { engine::TextAssets::SetRoot(BC_ASSETS_DIR); }
    TempAssets(const TempAssets&) = delete;
    TempAssets& operator=(const TempAssets&) = delete;

    void Write(const std::string& relative, const std::string& text) const { m_folder.Write(relative, text); }
    // A UI text table file for `lang` ("ru", "uz", "en", "jp") with the given items.
    void WriteUiTable(const std::string& lang, const std::string& itemsJson) const {
        Write("Text/localizationText_" + lang + ".json", "{\"items\": [" + itemsJson + "]}");
    }
    const std::filesystem::path& Root() const { return m_folder.Path(); }

  private:
    engine::TempFolder m_folder{"bc-assets"};
};
