#pragma once
// Files: the file operations the app uses on its data folder. All static,
// all synchronous; meant for the main thread on small files and for worker
// threads on big ones.
//
// Paths are plain local paths, or the "file://" form that the desktop build
// of the app gives its data folder ("file:///abs/folder/" and
// "file:///abs/folder/name"). Every operation that takes a path accepts both
// and works on the same local file. The "file://" form is taken literally
// (the app builds it by concatenation, so nothing is percent-decoded);
// "file://localhost/abs" is accepted too.
//
// ListFiles returns paths in the same form as the folder it was given:
// each entry is PathJoin(folder, name) with `folder` exactly as passed, so
// that a path the app builds with PathJoin compares equal, character for
// character, to the listed one in either form.
//
// Writes that replace a file (WriteAllBytes, CopyOver) are atomic: the new
// content goes to a temporary file in the same folder, is flushed to disk
// and renamed over the target, so the target holds its old content or the
// new one, never a part. A failed write leaves the target as it was and no
// temporary file behind.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

// The outcome of a file operation: ok, or the reason it failed, as a
// sentence that names the path ("Could not write /x/a.json: No such file or
// directory").
struct FileResult {
    bool ok = true;
    std::string error;

    explicit operator bool() const { return ok; }
    static FileResult Success() { return {}; }
    static FileResult Failure(std::string text) { return {false, std::move(text)}; }
};

// One version of a file: rewriting or replacing the file gives another stamp.
struct FileStamp {
    std::uint64_t size = 0;
    std::uint64_t inode = 0;
    std::int64_t modifiedNs = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

class Files {
  public:
    // Full paths (PathJoin(folder, name)) of the regular files directly
    // inside `folder`, sorted by name. Subfolders are not entered; a missing
    // folder, or one that cannot be read, gives an empty list.
    static std::vector<std::string> ListFiles(std::string_view folder);

    // The whole file, or nothing when it cannot be read (missing, a folder,
    // no permission). The text is returned as stored (no decoding).
    static std::optional<std::string> ReadAllText(std::string_view path);
    static std::optional<std::vector<std::uint8_t>> ReadAllBytes(std::string_view path);

    // Creates or replaces the file with exactly `bytes` (atomically, see
    // above). The folder must exist; it is never created.
    static FileResult WriteAllBytes(std::string_view path, std::span<const std::uint8_t> bytes);
    static FileResult WriteAllText(std::string_view path, std::string_view text);

    // Replaces `to` with a copy of `from` (atomically). A missing `from`
    // fails and leaves `to` as it was.
    static FileResult CopyOver(std::string_view from, std::string_view to);

    // `a` + "/" + `b`, or `a` + `b` when `a` already ends with "/".
    static std::string PathJoin(std::string_view a, std::string_view b);

    // True when something (a file or a folder) is at `path`.
    static bool Exists(std::string_view path);
    static bool IsFile(std::string_view path);
    static bool IsFolder(std::string_view path);
    // Whether ListFiles(folder) would list `path`, found with one stat and no
    // listing: `path` is PathJoin(folder, name) with `folder` exactly as
    // given and a name without "/", naming a regular file (links followed,
    // as the listing does). Exactly as fresh as a listing; nothing is cached.
    static bool IsListedFile(std::string_view folder, std::string_view path);
    // The stamp of the regular file at `path`; nothing for anything else.
    static std::optional<FileStamp> Stamp(std::string_view path);

    // The size of the file in bytes; nothing when it is not a readable file.
    static std::optional<std::uint64_t> FileSize(std::string_view path);
    // Bytes an unprivileged writer may still put in the file system that
    // holds `folder` (statvfs: f_bavail blocks of f_frsize); nothing when
    // it cannot be asked.
    static std::optional<std::uint64_t> FreeSpace(std::string_view folder);

    // Removes a file. Removing what is not there succeeds.
    static FileResult Remove(std::string_view path);
    // Renames (moves) a file within one file system, replacing `to`.
    static FileResult Rename(std::string_view from, std::string_view to);

    // A name that names a file directly inside a folder: not empty, no "/"
    // or "\", not rooted, neither "." nor "..".
    static bool IsPlainFileName(std::string_view name);
    // Writes all of `size` bytes to an open descriptor, going on after
    // interruptions. False (errno set) when the system refuses.
    static bool WriteFully(int fd, const void* data, std::size_t size);

    // The local path for `path`: the "file://" form mapped to the plain
    // path, anything else unchanged.
    static std::string ToLocalPath(std::string_view path);
};

} // namespace engine
