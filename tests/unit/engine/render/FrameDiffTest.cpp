// What changed between two frames, command by command.

#include "engine/render/FrameDiff.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

using namespace engine;

namespace {

// Fills at different positions are different commands, so each one in a list can match only
// itself.
DrawCommand Fill(float x, float y, Color c = {0.5f, 0.5f, 0.5f, 1.0f}) {
    DrawCommand d;
    d.kind = DrawCommand::eKind::FillRect;
    d.rect = {x, y, 10, 10};
    d.color = c;
    return d;
}

DrawList List(std::vector<DrawCommand> commands) {
    DrawList l;
    l.Clear(100, 100);
    l.commands = std::move(commands);
    return l;
}

using Indices = std::vector<std::size_t>;

TEST(FrameDiffTest, TheCommandsThatDifferAreFoundFromBothEnds) {
    const DrawList before = List({Fill(0, 0), Fill(10, 0), Fill(20, 0), Fill(30, 0)});
    // `removed` holds indices into the old list and `added` indices into the new one.
    struct Case {
        const char* what;
        std::function<void(DrawList&)> change;
        Indices removed, added;
    };
    // A changed command counts as one removed and one added. The inserted run moves old commands 2
    // and 3 to 4 and 5, yet only the new 2 and 3 are reported: commands match by content, not by
    // index.
    const Case cases[] = {
        {"nothing", [](DrawList&) {}, {}, {}},
        {"one colour in the middle", [](DrawList& l) { l.commands[1].color.r = 1; }, {1}, {1}},
        {"two apart",
         [](DrawList& l) { l.commands[0].rect.x = 5, l.commands[3].rect.x = 35; },
         {0, 3},
         {0, 3}},
        {"a run inserted",
         [](DrawList& l) {
             l.commands.insert(l.commands.begin() + 2, {Fill(50, 50), Fill(60, 60)});
         },
         {},
         {2, 3}},
        {"one removed", [](DrawList& l) { l.commands.erase(l.commands.begin() + 1); }, {1}, {}},
        {"one appended", [](DrawList& l) { l.commands.push_back(Fill(70, 70)); }, {}, {4}},
        {"a text",
         [](DrawList& l) {
             l.commands[2].kind = DrawCommand::eKind::Text;
             l.commands[2].text = "a";
         },
         {2},
         {2}},
        {"a clip switched on", [](DrawList& l) { l.commands[3].clipped = true; }, {3}, {3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DrawList after = before;
        c.change(after);
        const FrameDiff d = DiffFrames(before, TextureVersions(before), after);
        EXPECT_FALSE(d.resized);
        EXPECT_EQ(d.removed, c.removed);
        EXPECT_EQ(d.added, c.added);
        EXPECT_EQ(d.Unchanged(), c.removed.empty() && c.added.empty());
        EXPECT_EQ(SameFrame(before, TextureVersions(before), after), d.Unchanged());
        for (std::size_t i = 0; i < after.commands.size(); ++i) {
            const bool added = std::find(c.added.begin(), c.added.end(), i) != c.added.end();
            // matchedOld has an entry for each new command: kNone if it was added, otherwise its
            // old index. After command 1 is erased, new 1 and 2 map to old 2 and 3.
            EXPECT_EQ(d.matchedOld[i] == FrameDiff::kNone, added) << "command " << i;
            // kNone must not be used as an index, so only matched commands are compared.
            if (!added) {
                EXPECT_TRUE(before.commands[d.matchedOld[i]] == after.commands[i]) << "command " << i;
            }
        }
    }
}

TEST(FrameDiffTest, ATexturesNewContentIsAChangeAndAnotherScreenSizeChangesAll) {
    auto texture = std::make_shared<Texture>(2, 2);
    DrawCommand picture;
    picture.kind = DrawCommand::eKind::Texture;
    picture.rect = {0, 0, 50, 50};
    picture.texture = texture;
    const DrawList frame = List({Fill(0, 0), picture});
    // The versions are recorded apart from the list because the list shares the texture by
    // pointer. The same frame serves as old and new below, so only these numbers can reveal new
    // content.
    const auto versions = TextureVersions(frame);
    EXPECT_TRUE(SameFrame(frame, versions, frame));

    texture->MarkChanged(); // a new video frame on the same texture
    EXPECT_FALSE(SameFrame(frame, versions, frame));
    FrameDiff d = DiffFrames(frame, versions, frame);
    EXPECT_EQ(d.removed, Indices{1});
    EXPECT_EQ(d.added, Indices{1});
    EXPECT_TRUE(SameFrame(frame, TextureVersions(frame), frame)) << "once shown, it is the same again";

    DrawList bigger = frame;
    bigger.width = 200;
    // The commands are identical, but a different width alone makes all of them count as removed
    // and added.
    d = DiffFrames(frame, TextureVersions(frame), bigger);
    EXPECT_TRUE(d.resized);
    EXPECT_EQ(d.removed, (Indices{0, 1}));
    EXPECT_EQ(d.added, (Indices{0, 1}));
    EXPECT_FALSE(SameFrame(frame, TextureVersions(frame), bigger));
}

} // namespace
