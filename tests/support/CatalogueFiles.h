#pragma once
// Catalogues and icons made in code, for the content server to serve or
// the device to hold.

#include "engine/io/ImageCodec.h"
#include "engine/render/Texture.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

// One book of a test catalogue. The Japanese icon is the Russian one unless given.
struct TestBook {
    std::string id; // the English title
    std::string iconUrl;
    std::string jp = "日本語の題";
    std::vector<std::string> videos = {};
    std::string jpIconUrl = {};
    std::string ru = {};
};

inline nlohmann::json BookObject(const TestBook& b) {
    const std::string ru = b.ru.empty() ? "ru " + b.id : b.ru;
    auto four = [](const std::string& r, const std::string& u, const std::string& e, const std::string& j) {
        return nlohmann::json{{"ru", r}, {"uz", u}, {"en", e}, {"jp", j}};
    };
    const std::string jpIcon = b.jpIconUrl.empty() ? b.iconUrl : b.jpIconUrl;
    return nlohmann::json{
        {"name", four(ru, "uz " + b.id, b.id, b.jp)},
        {"subname", four("sub ru", "sub uz", "sub en", b.jp.empty() ? "" : "sub jp")},
        {"description", four("desc ru", "desc uz", "desc en", b.jp.empty() ? "" : "desc jp")},
        {"logo", four(b.iconUrl, b.iconUrl, b.iconUrl, jpIcon)},
        {"video_ru", b.videos},
    };
}

// A catalogue file: a JSON array of book objects.
inline std::string CatalogueJson(const std::vector<TestBook>& books) {
    nlohmann::json arr = nlohmann::json::array();
    for (const TestBook& b : books)
        arr.push_back(BookObject(b));
    return arr.dump(2);
}

// A picture whose pixels depend on `seed`; `noise` makes it hard to compress.
inline engine::Texture IconPicture(int w, int h, unsigned seed, bool noise = false) {
    engine::Texture t(w, h);
    auto& px = t.MutablePixels();
    std::mt19937 rng(seed);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            auto* p = &px[(static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
                           static_cast<std::size_t>(x)) *
                          4];
            if (noise) {
                const auto r = rng();
                p[0] = static_cast<std::uint8_t>(r);
                p[1] = static_cast<std::uint8_t>(r >> 8);
                p[2] = static_cast<std::uint8_t>(r >> 16);
            } else {
                p[0] = static_cast<std::uint8_t>(x * 4 + seed * 40);
                p[1] = static_cast<std::uint8_t>(y * 4);
                p[2] = static_cast<std::uint8_t>(seed * 70);
            }
            p[3] = 255;
        }
    return t;
}

inline std::vector<std::uint8_t> PngIcon(int w, int h, unsigned seed) {
    return engine::ImageCodec::EncodePng(IconPicture(w, h, seed));
}
inline std::vector<std::uint8_t> JpegIcon(int w, int h, unsigned seed, bool noise = false, int quality = 75) {
    return engine::ImageCodec::EncodeJpeg(IconPicture(w, h, seed, noise), quality);
}
