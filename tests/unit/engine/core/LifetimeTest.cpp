/*
 * Drives a Harness frame by frame to pin down when nodes and components are created, started,
 * updated and destroyed. A test registers a screen as a build lambda, loads it, advances frames
 * with Step and checks what is left. Recorder components append their steps to the shared g_calls
 * list, so whole sequences across several components can be compared at once. Refs declared
 * outside the lambda carry nodes and components out to the checks, and read as empty once their
 * target is gone.
 */
#include "engine/core/Component.h"
#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/core/Template.h"
#include "engine/testing/Harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace engine;

namespace {

// One list for all recorders, so the order between components shows and not just the order within
// one.
std::vector<std::string> g_calls;

// Records every step it receives as "<tag>.<step>".
class Recorder : public Component {
  public:
    explicit Recorder(std::string tag) : m_tag(std::move(tag)) {}
    int updates = 0;

  private:
    void OnCreate() override { g_calls.push_back(m_tag + ".create"); }
    void OnStart() override { g_calls.push_back(m_tag + ".start"); }
    void OnUpdate() override {
        ++updates;
        g_calls.push_back(m_tag + ".update");
    }
    void OnDestroy() override { g_calls.push_back(m_tag + ".destroy"); }
    std::string m_tag;
};

// Reads a field in its creation step: the screen setup must have set it.
class NeedsField : public Component {
  public:
    int value = 0;
    // Starts at a value that no test assigns, so a creation step that never ran differs from one
    // that read the default 0.
    int seenAtCreate = -1;

  private:
    void OnCreate() override { seenAtCreate = value; }
};

class LifetimeTest : public ::testing::Test {
  protected:
    // The fixture is new for each test, but g_calls is a global and would carry entries over from
    // an earlier test in the same process.
    void SetUp() override { g_calls.clear(); }
    Harness h;
};

} // namespace

TEST_F(LifetimeTest, RefReadsEmptyAfterDeferredDestroyAndDestroyIsIdempotent) {
    Ref<Node> child;
    Ref<Recorder> rec;
    h.AddScreen("A", [&] {
        Node& root = h.Rt().CreateRoot("Root");
        Node& c = root.AddChild("Child");
        rec = &c.AddComponent<Recorder>("c");
        child = &c;
    });
    h.Load("A");
    h.Step();
    child->Destroy();
    // The second call arrives while the first is still pending. The single "c.destroy" counted
    // below shows that it adds nothing.
    child->Destroy();
    // Still there for the rest of the frame that asked.
    EXPECT_TRUE(child);
    EXPECT_TRUE(rec);
    h.Step();
    EXPECT_FALSE(child);
    EXPECT_FALSE(rec);
    EXPECT_EQ(std::count(g_calls.begin(), g_calls.end(), "c.destroy"), 1);
    EXPECT_NE(h.Find("Root"), nullptr);
}

TEST_F(LifetimeTest, ScreenLoadRemovesEverythingButKeptNodes) {
    Ref<Node> kept, plain;
    int builds = 0;
    h.AddScreen("A", [&] {
        ++builds;
        Node& k = h.Rt().CreateRoot("Kept");
        k.AddComponent<Recorder>("k");
        k.KeepAcrossLoads();
        // Loading A again builds a second "Kept" node while the first one is still alive. Without
        // this check the Ref would move to the new node.
        if (!kept)
            kept = &k;
        plain = &h.Rt().CreateRoot("Plain");
    });
    h.AddScreen("B", [&] { h.Rt().CreateRoot("OnB"); });
    h.Load("A");
    h.Step();
    // The build lambda reassigns plain whenever A is built, so this copy stays with the node of
    // the first build.
    Ref<Node> firstPlain = plain;
    h.Rt().LoadScreen("B");
    EXPECT_EQ(h.Rt().ActiveScreenName(), "A"); // loads at the end of the frame
    h.Step();
    EXPECT_EQ(h.Rt().ActiveScreenName(), "B");
    EXPECT_FALSE(firstPlain);
    EXPECT_TRUE(kept);
    EXPECT_NE(h.Find("OnB"), nullptr);
    EXPECT_NE(h.Find("Kept"), nullptr);
    // By build index too.
    h.Rt().LoadScreen(0);
    h.Step();
    EXPECT_EQ(h.Rt().ActiveScreenName(), "A");
    // A was built by the load by name and again by index 0, which belongs to the screen added
    // first.
    EXPECT_EQ(builds, 2);
}

TEST_F(LifetimeTest, CreationRunsAfterTheBuildInOrderAndStepsFollowTheFrameOrder) {
    Ref<NeedsField> nf;
    h.AddScreen("A", [&] {
        Node& root = h.Rt().CreateRoot("Root");
        root.AddComponent<Recorder>("first");
        auto& f = root.AddChild("F").AddComponent<NeedsField>();
        root.AddChild("S").AddComponent<Recorder>("second");
        f.value = 7; // set after AddComponent, as a screen setup does
        nf = &f;
    });
    h.Load("A");
    // A creation step run inside AddComponent would have seen 0. Reading 7 shows that it waited
    // until after the assignment in the build lambda.
    EXPECT_EQ(nf->seenAtCreate, 7);
    // Load runs the creation steps but no start or update; those need a frame.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first.create", "second.create"}));
    h.Step();
    // Both starts come before either update, and within each phase the components keep the order
    // in which they were added.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"first.create", "second.create", "first.start",
                                                 "second.start", "first.update", "second.update"}));
}

TEST_F(LifetimeTest, RuntimeAddedComponentIsCreatedAtOnceAndStartsWhenActive) {
    Ref<Node> node;
    h.AddScreen("A", [&] { node = &h.Rt().CreateRoot("Root"); });
    h.Load("A");
    h.Step();
    node->SetActive(false);
    auto& rec = node->AddComponent<Recorder>("late");
    // Outside a screen build, creation does not wait for a frame or for the node to be active.
    // Only start and update wait for activation.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"late.create"}));
    h.Step(2);
    EXPECT_EQ(rec.updates, 0);
    node->SetActive(true);
    h.Step();
    EXPECT_EQ(g_calls, (std::vector<std::string>{"late.create", "late.start", "late.update"}));
}

TEST_F(LifetimeTest, TemplateBuildsTheLastChildAndCreatesItsComponentsAfterwards) {
    // Instantiate gives the lambda a new node that carries the template's name and is appended to
    // the parent.
    Template tpl("Box", [](Node& root) {
        root.AddChild("Title");
        root.AddComponent<Recorder>("box");
    });
    Ref<Node> canvas;
    h.AddScreen("A", [&] {
        canvas = &h.Rt().CreateRoot("Canvas");
        canvas->AddChild("Existing");
    });
    h.Load("A");
    Node& a = tpl.Instantiate(*canvas);
    Node& b = tpl.Instantiate(*canvas);
    // "Existing" plus two instances. ASSERT ends the test here on a mismatch, before back() could
    // be called on an empty list.
    ASSERT_EQ(canvas->Children().size(), 3u);
    EXPECT_EQ(canvas->Children().back().get(), &b);
    EXPECT_EQ(a.Name(), "Box");
    EXPECT_NE(a.FindChild("Title"), nullptr);
    // The list was empty until the two Instantiate calls, so each of them created its component
    // before returning.
    EXPECT_EQ(g_calls, (std::vector<std::string>{"box.create", "box.create"}));
}

TEST_F(LifetimeTest, FindSkipsInactiveNodes) {
    h.AddScreen("A", [&] {
        Node& root = h.Rt().CreateRoot("Root");
        root.AddChild("Hidden").SetActive(false);
        Node& parent = root.AddChild("Parent");
        parent.SetActive(false);
        // This node is never deactivated itself; it must be skipped because its parent is
        // inactive.
        parent.AddChild("UnderHidden");
        root.AddChild("Shown");
    });
    h.Load("A");
    EXPECT_EQ(h.Find("Hidden"), nullptr);
    EXPECT_EQ(h.Find("UnderHidden"), nullptr);
    EXPECT_NE(h.Find("Shown"), nullptr);
}

TEST_F(LifetimeTest, DestroyingAComponentAloneLeavesItsNode) {
    Ref<Node> node;
    Ref<Recorder> rec;
    h.AddScreen("A", [&] {
        node = &h.Rt().CreateRoot("Root");
        rec = &node->AddComponent<Recorder>("r");
    });
    h.Load("A");
    h.Step();
    // This destroys the component, not its node: after the next frame the node remains, with an
    // empty component list.
    rec->Destroy();
    h.Step();
    EXPECT_FALSE(rec);
    EXPECT_TRUE(node);
    EXPECT_TRUE(node->Components().empty());
}
