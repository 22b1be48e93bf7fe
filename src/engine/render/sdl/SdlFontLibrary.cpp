#include "engine/render/sdl/SdlFontLibrary.h"

#include "engine/core/Log.h"
#include "engine/render/sdl/TextWrap.h"

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <strings.h>

namespace engine {

namespace {

struct FaceRequest {
    const char* family;
    int weight;
    const char* lang; // or null
};

FontFace Resolve(FcConfig* config, const FaceRequest& req) {
    FontFace face;
    face.family = req.family;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(req.family));
    FcPatternAddInteger(pattern, FC_WEIGHT, req.weight);
    FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
    if (req.lang)
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(req.lang));
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return face;

    FcChar8* file = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch && file)
        face.file = reinterpret_cast<const char*>(file);
    int index = 0;
    if (FcPatternGetInteger(match, FC_INDEX, 0, &index) == FcResultMatch)
        face.index = index;
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &weight);
    face.synthesizeBold = req.weight >= FC_WEIGHT_BOLD && weight < FC_WEIGHT_DEMIBOLD;
    // A face may carry its family under several (localised) names.
    FcChar8* family = nullptr;
    for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &family) == FcResultMatch; ++i)
        if (strcasecmp(reinterpret_cast<const char*>(family), req.family) == 0)
            face.exactMatch = true;
    FcPatternDestroy(match);
    return face;
}

} // namespace

bool SdlFontLibrary::Startup(std::string& error) {
    if (TTF_Init() == 0)
        return true;
    error = TTF_GetError();
    return false;
}

void SdlFontLibrary::Shutdown() {
    TTF_Quit();
}

SdlFontLibrary::SdlFontLibrary(FcConfig* config) {
    static constexpr FaceRequest kRequests[kFontCount] = {
        {"DejaVu Sans", FC_WEIGHT_REGULAR, nullptr},
        {"DejaVu Sans", FC_WEIGHT_BOLD, nullptr},
        {"Noto Sans CJK JP", FC_WEIGHT_REGULAR, "ja"},
        {"Noto Sans CJK JP", FC_WEIGHT_BOLD, "ja"},
    };
    if (!FcInit()) {
        Log::Error("fonts: fontconfig did not initialise; no text will be drawn");
        return;
    }
    for (std::size_t i = 0; i < m_faces.size(); ++i) {
        m_faces[i] = Resolve(config, kRequests[i]);
        const FontFace& f = m_faces[i];
        const char* style = kRequests[i].weight >= FC_WEIGHT_BOLD ? " bold" : "";
        if (f.file.empty())
            Log::Error("fonts: no font found for \"" + f.family + "\"" + style +
                       "; its text will not be drawn");
        else if (!f.exactMatch)
            Log::Warning("fonts: \"" + f.family + "\"" + style + " is not installed; using " + f.file);
        else if (f.synthesizeBold)
            Log::Warning("fonts: \"" + f.family + "\" bold is not installed; emboldening " + f.file);
    }
}

SdlFontLibrary::~SdlFontLibrary() {
    for (auto& f : m_open)
        TTF_CloseFont(f.ttf);
}

TTF_Font* SdlFontLibrary::Get(eFont font, int pixelSize) {
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    for (auto it = m_open.begin(); it != m_open.end(); ++it) {
        if (it->font == font && it->size == pixelSize) {
            m_open.splice(m_open.begin(), m_open, it);
            return it->ttf;
        }
    }
    const FontFace& face = m_faces[Slot(font)];
    if (face.file.empty() || m_openFailed[Slot(font)])
        return nullptr;
    TTF_Font* ttf = TTF_OpenFontIndex(face.file.c_str(), pixelSize, face.index);
    if (!ttf) {
        m_openFailed[Slot(font)] = true;
        Log::Error("fonts: cannot open " + face.file + ": " + TTF_GetError());
        return nullptr;
    }
    if (face.synthesizeBold)
        TTF_SetFontStyle(ttf, TTF_STYLE_BOLD);
    m_open.push_front({font, pixelSize, ttf});
    while (m_open.size() > kMaxOpenFonts) {
        TTF_CloseFont(m_open.back().ttf);
        m_open.pop_back();
    }
    return ttf;
}

bool SdlFontLibrary::ProvidesAll(eFont font, int pixelSize, std::string_view text) {
    TTF_Font* ttf = Get(font, pixelSize);
    if (!ttf)
        return false;
    std::size_t pos = 0;
    while (pos < text.size()) {
        const char32_t c = NextCodePoint(text, pos);
        if (c < 0x20 || c == 0x7F)
            continue; // control characters draw nothing
        if (!TTF_GlyphIsProvided32(ttf, static_cast<Uint32>(c)))
            return false;
    }
    return true;
}

} // namespace engine
