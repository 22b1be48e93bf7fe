#pragma once
// PullToRefresh: the refresh control of a ScrollList. While the reader drags
// the list down past its top, it shows how far the pull has gone; when the
// drag ends (it watches the list's IsDragging()) with the content more than
// `pullDistance` below where it rests, it starts refreshing: a spinner
// turns above the content, the list is held open at `indicatorHeight`,
// and onRefresh runs. EndRefreshing() hides the spinner and lets the list
// spring back. A further pull while refreshing raises onRefresh again (its
// owner decides whether to start more work); one EndRefreshing ends it.
// While the spinner shows, it asks the runtime for every frame.
//
// Put it on the list's node (after the ScrollList, so it draws above the
// list's background), or anywhere with `scrollList` set.

#include "engine/core/Event.h"
#include "engine/core/Ref.h"
#include "engine/ui/Graphic.h"

namespace engine {

class ScrollList;

class PullToRefresh : public Graphic {
  public:
    PullToRefresh() {
        raycastTarget = false;
        color = {0.45f, 0.45f, 0.45f, 1.0f}; // the indicator's colour
    }

    Event<> onRefresh;
    // The list on this node (or its parent) when not set.
    Ref<ScrollList> scrollList;

    float pullDistance = 150.0f;    // reference px past the rest position a release must exceed
    float indicatorHeight = 120.0f; // room held open above the content while refreshing
    float indicatorSize = 64.0f;

    bool IsRefreshing() const { return m_refreshing; }
    // How far the current pull has got toward `pullDistance`, 0..1.
    float PullProgress() const;
    void EndRefreshing();

    void Draw(DrawContext& ctx) override;

  private:
    void OnCreate() override;
    void OnUpdate() override;
    void OnDestroy() override;
    float Pull() const;

    bool m_refreshing = false;
    bool m_wasDragging = false;
    float m_spin = 0.0f; // seconds of spinning
};

} // namespace engine
