#include "engine/io/Files.h"
#include "engine/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace engine;
namespace fs = std::filesystem;

namespace {

// A fresh folder per test, removed afterwards.
class FilesTest : public ::testing::Test {
  protected:
    std::string Path(const std::string& name) const { return folder + "/" + name; }
    // Ends in a slash, so a test can append a bare file name to it.
    std::string Url() const { return "file://" + folder + "/"; }
    // The ASSERT ends only this helper, not the test that called it: the failure is recorded and
    // the test goes on.
    void Write(const std::string& name, const std::string& text) const {
        ASSERT_TRUE(Files::WriteAllText(Path(name), text)) << name;
    }
    // Names of every entry in the folder, temporaries included.
    std::vector<std::string> Entries() const {
        // The iterator does not descend, so a subfolder counts as one entry. Its order is
        // unspecified, hence the sort before lists are compared.
        std::vector<std::string> out;
        for (const auto& e : fs::directory_iterator(folder))
            out.push_back(e.path().filename().string());
        std::sort(out.begin(), out.end());
        return out;
    }

    // Must stay declared before folder, whose initializer reads it; members are initialized in the
    // order of declaration.
    engine::TempFolder temp{"files-test"};
    std::string folder = temp.String();
};

std::vector<std::uint8_t> Bytes(std::string_view s) {
    return {s.begin(), s.end()};
}

} // namespace

TEST(FilesPathTest, PathJoinAddsOneSeparatorOnlyWhenMissing) {
    EXPECT_EQ(Files::PathJoin("/data", "a.json"), "/data/a.json");
    EXPECT_EQ(Files::PathJoin("/data/", "a.json"), "/data/a.json");
    EXPECT_EQ(Files::PathJoin("file:///data/", "a.json"), "file:///data/a.json");
    // An empty folder text still gets the separator, so the result is a path at the root, not a
    // relative one.
    EXPECT_EQ(Files::PathJoin("", "a.json"), "/a.json");
}

TEST(FilesPathTest, FileUrlFormMapsToThePlainPath) {
    EXPECT_EQ(Files::ToLocalPath("file:///abs/folder/"), "/abs/folder/");
    EXPECT_EQ(Files::ToLocalPath("file:///abs/folder/name.mp4"), "/abs/folder/name.mp4");
    EXPECT_EQ(Files::ToLocalPath("file://localhost/abs/x"), "/abs/x");
    EXPECT_EQ(Files::ToLocalPath("/abs/x"), "/abs/x");
    // Taken literally: the app builds these by concatenation.
    EXPECT_EQ(Files::ToLocalPath("file:///a%20b/c d"), "/a%20b/c d");
    // Only the file scheme is stripped; a text with another scheme comes back unchanged.
    EXPECT_EQ(Files::ToLocalPath("http://host/x"), "http://host/x");
}

TEST(FilesPathTest, PlainFileNames) {
    struct Case {
        const char* name;
        bool plain;
    } cases[] = {
        {"book1.jpg", true}, {"video 1.mp4", true}, {".hidden", true}, {"..x", true},   {"", false},
        {".", false},        {"..", false},         {"a/b", false},    {"a\\b", false}, {"/abs", false},
        {"../x", false},     {"C:x", false},        {"dir/", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Files::IsPlainFileName(c.name), c.plain) << '"' << c.name << '"';
    // The length is given because a string_view made from the bare literal would stop at the zero
    // byte and test just "a".
    EXPECT_FALSE(Files::IsPlainFileName(std::string_view("a\0b", 3)));
}

TEST_F(FilesTest, ListFilesGivesDirectFilesInTheFormOfTheFolder) {
    // Written in reverse of the expected order, so the lists below also show that the result is
    // sorted by name. Neither the folder sub nor the file inside it may appear.
    Write("b.mp4", "b");
    Write("a.json", "a");
    fs::create_directories(Path("sub"));
    Write("sub/inner.jpg", "x");

    EXPECT_EQ(Files::ListFiles(folder), (std::vector<std::string>{Path("a.json"), Path("b.mp4")}));
    EXPECT_EQ(Files::ListFiles(folder + "/"), (std::vector<std::string>{Path("a.json"), Path("b.mp4")}));
    EXPECT_EQ(Files::ListFiles(Url()), (std::vector<std::string>{Url() + "a.json", Url() + "b.mp4"}));
    // Every listed path is what PathJoin builds from the same folder text.
    for (const std::string& form : {folder, Url()})
        for (const auto& p : Files::ListFiles(form))
            EXPECT_TRUE(p == Files::PathJoin(form, "a.json") || p == Files::PathJoin(form, "b.mp4")) << p;
    EXPECT_TRUE(Files::ListFiles(Path("missing")).empty());
    EXPECT_TRUE(Files::ListFiles(Path("a.json")).empty()); // a file is no folder
}

TEST_F(FilesTest, ReadAndWriteInBothForms) {
    const std::string url = Url() + "data.bin";
    // Zero bytes, one of them in the middle, would cut the data short if it passed through C
    // strings; 255 and the newline value 10 would show a text conversion.
    const std::vector<std::uint8_t> bytes{0, 1, 2, 255, 0, 10};
    ASSERT_TRUE(Files::WriteAllBytes(url, bytes));
    EXPECT_EQ(Files::ReadAllBytes(Path("data.bin")), bytes);
    EXPECT_EQ(Files::ReadAllBytes(url), bytes);
    EXPECT_TRUE(Files::Exists(url));
    EXPECT_TRUE(Files::IsFile(url));
    EXPECT_TRUE(Files::IsFolder(Url()));

    ASSERT_TRUE(Files::WriteAllText(Path("t.txt"), "héllo\n"));
    EXPECT_EQ(Files::ReadAllText(Url() + "t.txt"), "héllo\n");

    EXPECT_FALSE(Files::ReadAllText(Path("missing.txt")).has_value());
    EXPECT_FALSE(Files::ReadAllBytes(folder).has_value()); // a folder
}

TEST_F(FilesTest, EmptyWriteMakesAnEmptyFileAndOverwriteLeavesOnlyTheNewBytes) {
    ASSERT_TRUE(Files::WriteAllBytes(Path("e"), {}));
    // An empty file must be told apart from a failed read: the optional holds a value, and that
    // value has no bytes.
    ASSERT_TRUE(Files::ReadAllBytes(Path("e")).has_value());
    EXPECT_TRUE(Files::ReadAllBytes(Path("e"))->empty());
    EXPECT_EQ(Files::ReadAllText(Path("e")), "");

    Write("f", "a long old content");
    // Shorter than the content before it, so a write in place without truncation would leave the
    // tail of the old text.
    Write("f", "new");
    EXPECT_EQ(Files::ReadAllText(Path("f")), "new");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"e", "f"})); // no temporaries left
}

TEST_F(FilesTest, FailedWriteReportsThePathAndLeavesNothingBehind) {
    Write("old.json", "old");
    struct Case {
        std::string path;
        const char* why;
    } cases[] = {
        {Path("missing-folder/x.json"), "missing folder"},
        {Path("old.json/x.json"), "folder is a file"},
        {folder + "/", "no file name"},
    };
    for (const auto& c : cases) {
        const FileResult r = Files::WriteAllBytes(c.path, Bytes("new"));
        EXPECT_FALSE(r) << c.why;
        EXPECT_FALSE(r.error.empty()) << c.why;
        // The error names the path in its plain form, the one ToLocalPath gives.
        EXPECT_NE(r.error.find(Files::ToLocalPath(c.path)), std::string::npos) << r.error;
    }
    fs::create_directories(Path("adir"));
    EXPECT_FALSE(Files::WriteAllBytes(Path("adir"), Bytes("new"))); // a folder under the name
    EXPECT_TRUE(Files::IsFolder(Path("adir")));
    EXPECT_EQ(Files::ReadAllText(Path("old.json")), "old");
    // Entries lists hidden names too, so a temporary file left by one of the failed writes would
    // show up here.
    EXPECT_EQ(Entries(), (std::vector<std::string>{"adir", "old.json"}));
}

TEST_F(FilesTest, CopyOverReplacesAtomicallyAndKeepsTheTargetWhenTheSourceIsMissing) {
    Write("dummy.json", "[1,2,3]");
    Write("books.json", "old");
    ASSERT_TRUE(Files::CopyOver(Url() + "dummy.json", Url() + "books.json"));
    EXPECT_EQ(Files::ReadAllText(Path("books.json")), "[1,2,3]");
    EXPECT_EQ(Files::ReadAllText(Path("dummy.json")), "[1,2,3]"); // the source stays

    const FileResult r = Files::CopyOver(Path("nothing.json"), Path("books.json"));
    EXPECT_FALSE(r);
    EXPECT_NE(r.error.find("nothing.json"), std::string::npos) << r.error;
    EXPECT_EQ(Files::ReadAllText(Path("books.json")), "[1,2,3]");

    // Here the source is fine and the target's folder is missing; the copy fails and does not
    // create that folder.
    EXPECT_FALSE(Files::CopyOver(Path("dummy.json"), Path("no-folder/books.json")));
    EXPECT_EQ(Entries(), (std::vector<std::string>{"books.json", "dummy.json"}));
}

TEST_F(FilesTest, CopyOverCopiesBigFilesExactly) {
    // 3 MiB plus 17 bytes, 3145745 in all: an odd size, so copying in blocks of any even size ends
    // with a partial block.
    std::vector<std::uint8_t> big(3 * 1024 * 1024 + 17);
    // The fixed seed gives the same bytes on each run, and varied content reveals blocks that are
    // swapped or repeated.
    std::mt19937 rng(7);
    for (auto& b : big)
        b = static_cast<std::uint8_t>(rng());
    ASSERT_TRUE(Files::WriteAllBytes(Path("big"), big));
    ASSERT_TRUE(Files::CopyOver(Path("big"), Path("copy")));
    EXPECT_EQ(Files::ReadAllBytes(Path("copy")), big);
}

TEST_F(FilesTest, RemoveAndRename) {
    Write("a", "1");
    ASSERT_TRUE(Files::Rename(Url() + "a", Path("b")));
    EXPECT_FALSE(Files::Exists(Path("a")));
    EXPECT_EQ(Files::ReadAllText(Path("b")), "1");
    // Renaming a missing file is a failure, while removing one, below, counts as success because
    // the wanted state is already there.
    EXPECT_FALSE(Files::Rename(Path("a"), Path("c")));
    ASSERT_TRUE(Files::Remove(Url() + "b"));
    EXPECT_FALSE(Files::Exists(Path("b")));
    EXPECT_TRUE(Files::Remove(Path("b"))); // already gone
}

TEST_F(FilesTest, ReplacingKeepsTheFileMode) {
    Write("m", "1");
    // Mode 0640. A rename puts a new file under the name, with the new file's own mode, so the old
    // mode survives only if it is carried over before.
    fs::permissions(Path("m"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Write("m", "2");
    EXPECT_EQ(fs::status(Path("m")).permissions() & fs::perms::all,
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

namespace {

// Caps the size of files this process may write, for one scope. Writes past
// the cap fail with EFBIG, even as root.
class FileSizeCap {
  public:
    // The signal is ignored before the limit drops, because SIGXFSZ by default ends the process;
    // ignored, it lets the write return an error instead. Only the soft limit changes, so the
    // destructor may raise it again without privileges.
    explicit FileSizeCap(rlim_t bytes) {
        m_oldHandler = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit cap = m_old;
        cap.rlim_cur = bytes;
        setrlimit(RLIMIT_FSIZE, &cap);
    }
    // Undone in reverse: the old limit is back before the signal regains its old handling.
    ~FileSizeCap() {
        setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_oldHandler);
    }

  private:
    rlimit m_old{};
    void (*m_oldHandler)(int) = nullptr;
};

} // namespace

TEST_F(FilesTest, AWriteThatFailsHalfwayLeavesTheOldContent) {
    Write("books.json", "old catalogue");
    // The copy's source has to exist before the cap, since its 8000 bytes could not be written
    // under it.
    Write("big.json", std::string(8000, 'n'));
    {
        // With 8000 bytes to write and 4096 allowed, the failure comes after part of the data can
        // already be on disk, unlike the bad paths tested above, which fail at the start.
        FileSizeCap cap(4096);
        const FileResult w = Files::WriteAllBytes(Path("books.json"), std::vector<std::uint8_t>(8000, 'x'));
        EXPECT_FALSE(w);
        EXPECT_NE(w.error.find("books.json"), std::string::npos) << w.error;
        const FileResult c = Files::CopyOver(Path("big.json"), Path("books.json"));
        EXPECT_FALSE(c);
    }
    EXPECT_EQ(Files::ReadAllText(Path("books.json")), "old catalogue");
    EXPECT_EQ(Entries(), (std::vector<std::string>{"big.json", "books.json"}));
}

namespace {

// The calls a replace makes that decide whether it survives a crash, as
// strace saw them: "fsync(4</tmp/f/.a.tmp-Xy12zq>) = 0".
std::vector<std::string> TracedCalls(const std::string& traceFile) {
    std::vector<std::string> calls;
    // A trace that cannot be read counts as empty, so the caller's check on the number of calls
    // fails rather than this helper.
    std::istringstream in(Files::ReadAllText(traceFile).value_or(""));
    for (std::string line; std::getline(in, line);) {
        // "-f" puts the thread id first, padded with spaces ("4390  fsync(...").
        line.erase(0, line.find_first_not_of("0123456789"));
        line.erase(0, line.find_first_not_of(' '));
        // The prefix "rename" also covers renameat and renameat2. The cut at " = " drops the
        // result: "4390  fsync(4</tmp/f/.a.tmp-Xy12zq>) = 0" becomes
        // "fsync(4</tmp/f/.a.tmp-Xy12zq>)".
        if (line.rfind("fsync(", 0) == 0 || line.rfind("fdatasync(", 0) == 0 || line.rfind("rename", 0) == 0)
            calls.push_back(line.substr(0, line.find(" = ")));
    }
    return calls;
}

} // namespace

// A replace reaches the disk: the temporary file is flushed before it is
// renamed over the target, and the folder after, so that after a crash the
// folder holds the old file or the whole new one.
TEST_F(FilesTest, AReplaceFlushesTheFileBeforeItsRenameAndTheFolderAfter) {
    // The test runs itself under strace, with the folder to write in named
    // in the environment; that run only makes the two replaces.
    if (const char* traced = std::getenv("BC_TRACED_REPLACE_FOLDER")) {
        ASSERT_TRUE(Files::WriteAllText(std::string(traced) + "/written.json", "new"));
        ASSERT_TRUE(
            Files::CopyOver(std::string(traced) + "/source.json", std::string(traced) + "/copied.json"));
        // Without this return the traced run would start strace on itself again, without end.
        return;
    }
    // These files are prepared outside strace, so the trace holds only the calls of the two
    // replaces.
    Write("written.json", "old");
    Write("copied.json", "old");
    Write("source.json", "copy");
    // strace -y shows the resolved path behind a descriptor, so symbolic links in the folder's
    // path must be resolved before the texts can match.
    const std::string real = fs::canonical(folder).string();
    const std::string trace = Path("trace.txt");
    // The binary is named by this process's id because /proc/self would mean whichever process
    // opens it, not this test. The filter limits the second run to this one test.
    const std::string command =
        "BC_TRACED_REPLACE_FOLDER='" + real + "' strace -f -qq -y -o '" + trace +
        "' -e trace=fsync,fdatasync,rename,renameat,renameat2 /proc/" + std::to_string(::getpid()) +
        "/exe --gtest_filter=FilesTest.AReplaceFlushesTheFileBeforeItsRenameAndTheFolderAfter"
        " >/dev/null";
    // strace passes on the exit status of the program it ran, so a failed ASSERT in the traced run
    // shows up here as a nonzero result.
    ASSERT_EQ(std::system(command.c_str()), 0) << command << " (strace comes with scripts/bootstrap)";
    EXPECT_EQ(Files::ReadAllText(Path("written.json")), "new");
    EXPECT_EQ(Files::ReadAllText(Path("copied.json")), "copy");

    const std::vector<std::string> calls = TracedCalls(trace);
    std::string all = "\nthe trace:\n" + Files::ReadAllText(trace).value_or("(none)");
    for (const char* target : {"written.json", "copied.json"}) {
        SCOPED_TRACE(target);
        // The three calls that concern this target, in the order made.
        const std::string temp = real + "/." + target + ".tmp-";
        std::vector<std::string> mine;
        for (const std::string& c : calls)
            if (c.find(temp) != std::string::npos ||
                c.find("\"" + real + "/" + target + "\"") != std::string::npos)
                mine.push_back(c);
        // The flush of the temporary file and the rename, which names both paths but is added
        // once. The folder's flush names neither, so it is looked up below by its place after the
        // rename.
        ASSERT_EQ(mine.size(), 2u) << all;
        EXPECT_EQ(mine[0].rfind("fsync(", 0), 0u) << "the file is flushed first:" << all;
        EXPECT_EQ(mine[1].rfind("rename", 0), 0u) << all;
        const auto at = std::find(calls.begin(), calls.end(), mine[1]);
        // Checked before at[1] is read, which would lie past the end if the rename were the last
        // call.
        ASSERT_NE(at + 1, calls.end()) << "nothing after the rename:" << all;
        EXPECT_NE(at[1].find("fsync("), std::string::npos)
            << "the folder is flushed after the rename:" << all;
        // The closing ">)" right after the path means the descriptor is the folder itself; a file
        // inside it would continue with a slash.
        EXPECT_NE(at[1].find("<" + real + ">)"), std::string::npos) << all;
    }
}
