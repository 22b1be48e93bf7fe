// The page's fonts behind eFont: the browser's own, named by CSS font
// families, so nothing is downloaded. The browser picks a fallback font
// for each character a family lacks, so every face provides every text;
// the text renderer draws with them on a 2D canvas (SdlTextFace.cpp beside
// this file).

#include "engine/render/sdl/SdlFontLibrary.h"

namespace engine {

bool SdlFontLibrary::Startup(std::string&) {
    return true;
}

void SdlFontLibrary::Shutdown() {}

SdlFontLibrary::SdlFontLibrary(FcConfig*) {
    // The desktop's faces first where the page has them, then the phone's.
    static const char* const kLatin = "\"DejaVu Sans\", Roboto, \"Noto Sans\", Arial, sans-serif";
    static const char* const kJapanese =
        "\"Noto Sans CJK JP\", \"Noto Sans JP\", \"Hiragino Sans\", \"Yu Gothic\", sans-serif";
    const char* const families[kFontCount] = {kLatin, kLatin, kJapanese, kJapanese};
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        m_faces[i].family = families[i];
        m_faces[i].exactMatch = true;
    }
}

SdlFontLibrary::~SdlFontLibrary() = default;

TTF_Font* SdlFontLibrary::Get(eFont, int) {
    return nullptr; // no font files on the page
}

bool SdlFontLibrary::ProvidesAll(eFont, int, std::string_view) {
    return true;
}

} // namespace engine
