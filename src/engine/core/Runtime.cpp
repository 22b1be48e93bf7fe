#include "engine/core/Runtime.h"

#include "engine/core/Component.h"
#include "engine/core/FrameWake.h"
#include "engine/core/Log.h"
#include "engine/render/FrameDiff.h"
#include "engine/ui/Gui.h"
#include "engine/ui/UiSystem.h"

#include <algorithm>
#include <cassert>

namespace engine {

namespace {
Runtime* g_current = nullptr;
}

Runtime::Runtime(IBackend& backend) : m_backend(backend) {
    assert(!g_current && "Only one engine::Runtime may exist at a time");
    g_current = this;
    m_ui = std::make_unique<UiSystem>(*this);
    m_startWall = m_lastWall = m_backend.Now();
}

Runtime::~Runtime() {
    // Everything goes as if its screen unloaded: destroy steps run, tasks end.
    while (!m_roots.empty()) {
        for (auto& root : m_roots)
            if (!root->m_destroyPending) {
                root->m_destroyPending = true;
                m_destroyNodes.push_back(Ref<Node>(root.get()));
            }
        FlushDestroys();
    }
    m_tasks.StopAll();
    m_ui.reset();
    g_current = nullptr;
}

Runtime& Runtime::Get() {
    assert(g_current && "No engine::Runtime exists: create one (or a test harness) first");
    return *g_current;
}

bool Runtime::Exists() {
    return g_current != nullptr;
}

void Runtime::AddScreen(ScreenDef def) {
    m_screens.push_back(std::move(def));
}

void Runtime::LoadScreen(const std::string& name) {
    for (std::size_t i = 0; i < m_screens.size(); ++i)
        if (m_screens[i].name == name)
            return LoadScreen(static_cast<int>(i));
    Log::Error("No screen named '" + name + "' is in the build");
}

void Runtime::LoadScreen(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= static_cast<int>(m_screens.size())) {
        Log::Error("No screen with build index " + std::to_string(buildIndex) + " is in the build");
        return;
    }
    m_pendingScreen = buildIndex;
    RequestFrame();
    // The first screen loads at once; later ones at the end of the frame
    // that asked (or the next frame, when asked between frames).
    if (!m_inFrame && m_activeIndex < 0)
        RunScreenLoad();
}

void Runtime::RunScreenLoad() {
    const int index = *m_pendingScreen;
    m_pendingScreen.reset();
    for (auto& root : m_roots)
        if (!root->m_keep && !root->m_destroyPending) {
            root->m_destroyPending = true;
            m_destroyNodes.push_back(Ref<Node>(root.get()));
        }
    FlushDestroys();
    m_activeIndex = index;
    m_activeScreen = m_screens[static_cast<std::size_t>(index)].name;
    BeginBuild();
    m_screens[static_cast<std::size_t>(index)].setup();
    EndBuild();
    m_announceDraw = true;
    Log::Info("Screen loaded: " + m_activeScreen);
}

Node& Runtime::CreateRoot(std::string name) {
    m_roots.push_back(std::make_unique<Node>(std::move(name)));
    return *m_roots.back();
}

static Node* FindActive(Node& n, std::string_view name) {
    if (!n.ActiveSelf())
        return nullptr;
    if (n.Name() == name)
        return &n;
    for (auto& ch : n.Children())
        if (Node* f = FindActive(*ch, name))
            return f;
    return nullptr;
}

Node* Runtime::FindNode(std::string_view name) const {
    for (auto& root : m_roots)
        if (Node* f = FindActive(*root, name))
            return f;
    return nullptr;
}

void Runtime::EndBuild() {
    assert(m_buildDepth > 0 && "EndBuild without BeginBuild");
    if (--m_buildDepth > 0)
        return;
    // Creation may build again (a component instantiating a template);
    // those components are created when that inner build closes.
    auto pending = std::move(m_pendingCreation);
    m_pendingCreation.clear();
    for (auto& c : pending)
        if (Component* comp = c.Get(); comp && !comp->m_created)
            CreateComponent(*comp);
}

void Runtime::RegisterComponent(Badge<Node>, Component& c) {
    if (m_buildDepth > 0)
        m_pendingCreation.push_back(Ref<Component>(&c));
    else
        CreateComponent(c);
}

void Runtime::CreateComponent(Component& c) {
    RequestFrame(); // its first frame comes next
    c.m_created = true;
    c.m_creationOrder = m_nextCreationOrder++;
    m_components.push_back(Ref<Component>(&c));
    c.OnCreate();
}

void Runtime::AddFrameService(IFrameService* s) {
    m_services.push_back(s);
}

void Runtime::RemoveFrameService(IFrameService* s) {
    std::erase(m_services, s);
}

void Runtime::SetClockMode(eClockMode mode, double fixedStep) {
    m_clockMode = mode;
    m_fixedStep = fixedStep;
    m_lastWall = m_backend.Now();
    m_startWall = m_lastWall - m_time;
}

void Runtime::QueueDestroy(Badge<Node>, Node& node) {
    RequestFrame();
    m_destroyNodes.push_back(Ref<Node>(&node));
}

void Runtime::QueueDestroy(Badge<Component>, Component& c) {
    RequestFrame();
    m_destroyComponents.push_back(Ref<Component>(&c));
}

void Runtime::RequestFrameAt(double time) {
    m_wakeAt = m_wakeAt ? std::min(*m_wakeAt, time) : time;
}

// The steps are numbered as in the frame's order at the top of Runtime.h.
bool Runtime::Frame() {
    m_inFrame = true;

    // 1. Clock.
    ++m_frameCount;
    if (m_clockMode == eClockMode::FixedStep) {
        m_time += m_fixedStep;
        m_deltaTime = static_cast<float>(m_fixedStep);
        m_realDeltaTime = m_deltaTime;
    } else {
        const double now = m_backend.Now();
        double delta = now - m_lastWall;
        // Nothing moved while the loop slept, so a long sleep is not a step:
        // whatever starts now starts from a frame's worth of time.
        if (m_afterIdleWait)
            delta = std::min(delta, 1.0 / (m_targetFrameRate > 0 ? m_targetFrameRate : 60));
        m_deltaTime = static_cast<float>(delta);
        m_realDeltaTime = m_deltaTime;
        m_lastWall = now;
        m_time = now - m_startWall;
    }
    m_tasks.BeginFrame(m_frameCount, m_time);
    m_tasksResumedBefore = m_tasks.ResumeCount();

    // 2. Input, then the services that hand over what other threads made.
    // The wake flag is cleared after the platform's events are taken and
    // before the services read, so a wake posted later ends the next wait.
    if (!m_backend.PollEvents(m_feed))
        m_quit = true;
    FrameWake::Consume();
    if (m_feed.HasEvents()) {
        RequestFrame(); // input may change anything; and what it splits over frames comes next frame
        m_announceDraw = true;
    }
    m_feed.Snapshot(m_input);
    for (auto* s : std::vector<IFrameService*>(m_services))
        s->OnFrameBegin();

    // 3. Pointer routing.
    m_ui->RoutePointer(m_input);

    // 4. and 5. Component steps, over a copy: components added meanwhile
    // wait for the next frame, destroyed ones are skipped.
    auto components = m_components;
    for (auto& ref : components) {
        Component* c = ref.Get();
        if (c && c->m_created && !c->m_started && !c->m_destroyed && c->IsActiveAndEnabled()) {
            RequestFrame();
            c->m_started = true;
            c->OnStart();
        }
    }
    for (auto& ref : components) {
        Component* c = ref.Get();
        if (c && c->m_started && !c->m_destroyed && c->IsActiveAndEnabled())
            c->OnUpdate();
    }

    // 6. Frame tasks.
    m_tasks.RunReadyTasks();

    // 7. Animators and layout.
    m_ui->Animate(m_deltaTime);
    m_ui->Layout();

    // 8. GUI steps.
    Gui gui;
    for (auto& ref : components) {
        Component* c = ref.Get();
        if (c && c->m_started && !c->m_destroyed && c->IsActiveAndEnabled())
            c->OnGui(gui);
    }

    // 9. Drawing: shown only when it differs from the frame shown last.
    m_drawList.Clear(ScreenWidth(), ScreenHeight());
    m_ui->Draw(m_drawList);
    gui.AppendTo(m_drawList);
    PresentIfChanged();

    // 10. Deferred destroys, then a requested screen load.
    FlushDestroys();
    if (m_pendingScreen)
        RunScreenLoad();
    std::erase_if(m_components, [](const Ref<Component>& c) { return c.IsEmpty(); });

    if (m_tasks.ResumeCount() != m_tasksResumedBefore)
        RequestFrame(); // what a task changed may be read by others next frame

    m_inFrame = false;
    PlanWait();
    m_afterIdleWait = false;
    return !m_quit;
}

void Runtime::Run() {
    if (m_backend.RunsOwnLoop()) {
        m_backend.StartLoop([this]() -> std::optional<FrameWait> {
            if (!Frame())
                return std::nullopt;
            // The backend waits as planned before it calls again.
            m_afterIdleWait = !m_plannedWait.nextFrameAtCap;
            return m_plannedWait;
        });
        return;
    }
    while (Frame()) {
        m_backend.WaitForNextFrame(m_plannedWait);
        m_afterIdleWait = !m_plannedWait.nextFrameAtCap;
    }
}

void Runtime::PresentIfChanged() {
    m_lastFrameDrew = false;
    if (SameFrame(m_shown, m_shownVersions, m_drawList) && !m_backend.WantsPresent())
        return;
    m_backend.Present(m_drawList);
    m_shown = m_drawList;
    m_shownVersions = TextureVersions(m_shown);
    m_lastFrameDrew = true;
    ++m_framesDrawn;
    if (m_announceDraw || m_time - m_lastShownTime >= kStillSeconds)
        Log::Info("Frame drawn: " + m_activeScreen);
    m_announceDraw = false;
    m_lastShownTime = m_time;
}

void Runtime::PlanWait() {
    FrameWait wait;
    wait.targetFrameRate = m_targetFrameRate;
    const TaskScheduler::Due due = m_tasks.NextDue();
    std::optional<double> until = m_wakeAt;
    if (due.at)
        until = until ? std::min(*until, *due.at) : *due.at;
    // A fixed-step clock moves only with frames: a timer needs frames to come.
    const bool clockNeedsFrames = m_clockMode == eClockMode::FixedStep && until.has_value();
    wait.nextFrameAtCap = m_frameRequested || due.nextFrame || clockNeedsFrames || m_quit;
    if (until && !wait.nextFrameAtCap)
        wait.wakeAt = *until + m_startWall;
    m_lastWaitAtCap = wait.nextFrameAtCap;
    m_lastWaitUntil = wait.nextFrameAtCap ? std::nullopt : until;
    m_plannedWait = wait;
    m_frameRequested = false;
    m_wakeAt.reset();
}

void Runtime::FlushDestroys() {
    while (!m_destroyNodes.empty() || !m_destroyComponents.empty()) {
        auto comps = std::move(m_destroyComponents);
        m_destroyComponents.clear();
        for (auto& ref : comps)
            if (Component* c = ref.Get())
                DestroyComponentNow(*c);
        auto nodes = std::move(m_destroyNodes);
        m_destroyNodes.clear();
        for (auto& ref : nodes)
            if (Node* n = ref.Get())
                DestroyNow(*n);
    }
}

// Runs the destroy steps of the node's subtree (components before children),
// ends their tasks, then deletes the subtree.
void Runtime::DestroyNow(Node& node) {
    std::vector<Node*> order;
    std::vector<Node*> stack{&node};
    while (!stack.empty()) {
        Node* n = stack.back();
        stack.pop_back();
        order.push_back(n);
        for (auto it = n->m_children.rbegin(); it != n->m_children.rend(); ++it)
            stack.push_back(it->get());
    }
    std::vector<Ref<Component>> comps;
    for (Node* n : order)
        for (auto& c : n->m_components)
            comps.push_back(Ref<Component>(c.get()));
    for (auto& ref : comps) {
        Component* c = ref.Get();
        if (!c || c->m_destroyed)
            continue;
        c->m_destroyed = true;
        m_tasks.StopOwnedBy(c);
        if (c->m_created)
            c->OnDestroy();
        m_tasks.StopOwnedBy(c); // anything its destroy step started
    }
    RemoveNode(node);
}

void Runtime::DestroyComponentNow(Component& c) {
    if (!c.m_destroyed) {
        c.m_destroyed = true;
        m_tasks.StopOwnedBy(&c);
        if (c.m_created)
            c.OnDestroy();
        m_tasks.StopOwnedBy(&c);
    }
    Node& n = c.GetNode();
    std::erase_if(n.m_components, [&](const std::unique_ptr<Component>& p) { return p.get() == &c; });
}

void Runtime::RemoveNode(Node& node) {
    auto& siblings = node.m_parent ? node.m_parent->m_children : m_roots;
    auto it = std::find_if(siblings.begin(), siblings.end(), [&](auto& p) { return p.get() == &node; });
    if (it == siblings.end())
        return;
    std::unique_ptr<Node> doomed = std::move(*it);
    siblings.erase(it);
    doomed.reset();
}

} // namespace engine
