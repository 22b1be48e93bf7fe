#include "FontPicker.h"

#include <cairo-ft.h>
#include <fontconfig/fontconfig.h>
#include <utf8proc.h>

namespace publish {

namespace {

bool IsJapanese(char32_t c) {
    return (c >= 0x3040 && c <= 0x30FF) || (c >= 0x4E00 && c <= 0x9FFF) || (c >= 0x3000 && c <= 0x303F) ||
           (c >= 0xFF00 && c <= 0xFFEF);
}

std::string StringOf(FcPattern* p, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(p, object, 0, &value) == FcResultMatch && value)
        return reinterpret_cast<const char*>(value);
    return {};
}

} // namespace

std::u32string CodePoints(std::string_view utf8) {
    std::u32string out;
    const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(utf8.data());
    utf8proc_ssize_t at = 0;
    const auto size = static_cast<utf8proc_ssize_t>(utf8.size());
    while (at < size) {
        utf8proc_int32_t c = 0;
        const utf8proc_ssize_t n = utf8proc_iterate(bytes + at, size - at, &c);
        if (n <= 0) {
            ++at; // not UTF-8: skip the byte
            continue;
        }
        out.push_back(static_cast<char32_t>(c));
        at += n;
    }
    return out;
}

FontPicker::~FontPicker() {
    for (auto& [key, picked] : cache)
        if (picked.face)
            cairo_font_face_destroy(picked.face);
}

const PickedFont& FontPicker::Pick(std::string_view text, eWeight weight) {
    const std::string key = (weight == eWeight::Bold ? "b:" : "r:") + std::string(text);
    if (const auto it = cache.find(key); it != cache.end())
        return it->second;
    PickedFont& picked = cache[key];

    FcCharSet* wanted = FcCharSetCreate();
    bool japanese = false;
    for (const char32_t c : CodePoints(text)) {
        if (c > 0x20)
            FcCharSetAddChar(wanted, c);
        japanese = japanese || IsJapanese(c);
    }
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pattern, FC_WEIGHT, weight == eWeight::Bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    if (japanese)
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);

    FcResult result = FcResultNoMatch;
    FcFontSet* fonts = FcFontSort(nullptr, pattern, FcFalse, nullptr, &result);
    FcPattern* chosen = nullptr;
    FcChar32 bestCount = 0;
    const FcChar32 wantedCount = FcCharSetCount(wanted);
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcCharSet* has = nullptr;
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &has) != FcResultMatch)
            continue;
        const FcChar32 count = FcCharSetIntersectCount(wanted, has);
        if (!chosen || count > bestCount) {
            chosen = fonts->fonts[i];
            bestCount = count;
        }
        if (count == wantedCount)
            break; // the first font in fontconfig's order that has every glyph
    }
    if (chosen) {
        FcPattern* prepared = FcFontRenderPrepare(nullptr, pattern, chosen);
        picked.face = cairo_ft_font_face_create_for_pattern(prepared);
        picked.family = StringOf(prepared, FC_FAMILY);
        picked.file = StringOf(prepared, FC_FILE);
        picked.coversText = bestCount == wantedCount;
        FcPatternDestroy(prepared);
    }
    if (fonts)
        FcFontSetDestroy(fonts);
    FcPatternDestroy(pattern);
    FcCharSetDestroy(wanted);
    return picked;
}

} // namespace publish
