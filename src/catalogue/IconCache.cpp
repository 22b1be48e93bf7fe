/*
 * Keeps decoded icon textures by path and reuses one only while the file's stamp and both decode
 * limits still match. Load fills the map from disk, Put from a texture the caller already has, and
 * Trim drops textures that only the map still owns.
 */
#include "catalogue/IconCache.h"

IconCache::Lookup IconCache::Load(const std::string& path, const engine::ImageDecodeOptions& options) {
    const auto stamp = engine::Files::Stamp(path);
    if (!stamp) {
        m_entries.erase(path);
        return {};
    }
    if (auto it = m_entries.find(path); it != m_entries.end()) {
        const Entry& e = it->second;
        if (e.stamp == *stamp && e.fit == options.fitWithin && e.maxSide == options.maxSide)
            return {e.texture, !e.texture, false};
    }
    // The stamp was taken before the read, so a file that changes in between mismatches at the
    // next Load and is decoded again.
    Entry entry{*stamp, options.fitWithin, options.maxSide, nullptr};
    if (auto bytes = engine::Files::ReadAllBytes(path)) {
        if (auto image = engine::ImageCodec::DecodeImage(*bytes, options)) {
            auto texture = std::make_shared<engine::Texture>();
            texture->SetPixels(image->width, image->height, std::move(image->rgba));
            entry.texture = std::move(texture);
        }
    }
    Lookup result{entry.texture, !entry.texture, true};
    m_entries.insert_or_assign(path, std::move(entry));
    return result;
}

void IconCache::Put(const std::string& path, engine::TexturePtr texture,
                    const engine::ImageDecodeOptions& options) {
    const auto stamp = engine::Files::Stamp(path);
    if (!stamp || !texture) {
        m_entries.erase(path);
        return;
    }
    m_entries.insert_or_assign(path, Entry{*stamp, options.fitWithin, options.maxSide, std::move(texture)});
}

void IconCache::Trim() {
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        // A count of 1 is the map's own reference. Damaged entries hold no texture and stay.
        if (it->second.texture && it->second.texture.use_count() == 1)
            it = m_entries.erase(it);
        else
            ++it;
    }
}
