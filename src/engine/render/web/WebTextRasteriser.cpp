#include "engine/render/web/WebTextRasteriser.h"

#include "engine/render/web/WebText.h"

#include <algorithm>

namespace engine {

int WebTextRasteriser::Measure(eFont font, int pixelSize, std::string_view text) {
    if (text.empty())
        return 0;
    const std::string s(text);
    return bc_text_measure(static_cast<int>(font), std::clamp(pixelSize, 1, kMaxPixelSize), s.c_str());
}

TextBlock WebTextRasteriser::Rasterise(const std::string& text, eFont font, int pixelSize, int boxWidth,
                                       int boxHeight, eTextWrap wrap, int column) {
    TextBlock out;
    pixelSize = std::clamp(pixelSize, 1, kMaxPixelSize);
    if (text.empty())
        return out;
    int fontHeight = 0;
    int lineSkip = 0;
    bc_text_metrics(static_cast<int>(font), pixelSize, &fontHeight, &lineSkip);
    lineSkip = std::max(1, lineSkip);
    TextBox layout;
    layout.width = boxWidth;
    layout.wrap = wrap;
    layout.maxLines = boxHeight > fontHeight ? 1 + (boxHeight - fontHeight) / lineSkip : 1;
    out.lines = LayOutLines(text, layout, [&](std::string_view s) { return Measure(font, pixelSize, s); });
    int width = 0;
    std::string joined;
    for (const auto& line : out.lines) {
        width = std::max(width, Measure(font, pixelSize, line));
        if (!joined.empty() || &line != &out.lines.front())
            joined += '\n';
        joined += line;
    }
    const int height = static_cast<int>(out.lines.size() - 1) * lineSkip + fontHeight;
    if (width <= 0 || height <= 0)
        return out;
    out.rgba.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    if (!bc_text_raster(static_cast<int>(font), pixelSize, joined.c_str(), width, height, lineSkip,
                        std::clamp(column, 0, 2), out.rgba.data())) {
        out.rgba.clear();
        return out;
    }
    out.width = width;
    out.height = height;
    return out;
}

} // namespace engine
