#pragma once
// TempFolder: a fresh, empty folder in the system's temporary folder for a
// test or a benchmark, made with mkdtemp (so no other run shares it) and
// removed with everything in it when the TempFolder goes. The one way tests
// make a folder of their own.
//
//   TempFolder dir("bc-content");
//   dir.Write("booksData.json", "[]");
//   Use(dir.Path());                    // or dir / "booksData.json"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class TempFolder {
  public:
    // `prefix` starts the folder's name ("<prefix>-XXXXXX").
    explicit TempFolder(std::string_view prefix = "bookcompanion-test");
    ~TempFolder();
    TempFolder(TempFolder&& other) noexcept;
    TempFolder& operator=(TempFolder&& other) noexcept;
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    const std::filesystem::path& Path() const { return m_path; }
    std::string String() const { return m_path.string(); }
    std::filesystem::path operator/(const std::filesystem::path& relative) const { return m_path / relative; }

    // Writes `bytes` to the file at `relative`, making its folders; returns
    // the file's path.
    std::filesystem::path Write(const std::filesystem::path& relative, std::string_view bytes) const;
    std::filesystem::path Write(const std::filesystem::path& relative,
                                const std::vector<std::uint8_t>& bytes) const;

  private:
    void Remove();

    std::filesystem::path m_path;
};

} // namespace engine
