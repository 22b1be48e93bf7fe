#pragma once
// MyScrollView: the book list's scroll list. It also tells whether the
// reader is dragging it: Dragging is true from the list's begin-drag until
// its end-drag.

#include "engine/ui/ScrollList.h"

class MyScrollView : public engine::ScrollList {
  public:
    bool Dragging() const { return m_dragging; }
    // The pull-to-refresh control reads this to tell a pull from a release.
    bool IsDragging() const override { return m_dragging; }

    void OnBeginDrag(const engine::PointerEvent& e) override {
        engine::ScrollList::OnBeginDrag(e);
        m_dragging = true;
    }
    void OnEndDrag(const engine::PointerEvent& e) override {
        engine::ScrollList::OnEndDrag(e);
        m_dragging = false;
    }

  private:
    bool m_dragging = false;
};
