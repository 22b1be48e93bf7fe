/*
 * Keeps a list of options and a selected index, and draws the caption and, while open, the list
 * over it. Show makes the dropdown the modal of the UI system and Hide gives that up, so m_open
 * and the modal change together. Presses that end while it is open reach Release, which compares
 * where they began and ended and then selects, closes or does nothing. ListRect is worked out
 * afresh at each call, so drawing and hit testing agree on where the rows are.
 */
#include "engine/ui/Dropdown.h"

#include "engine/core/Node.h"
#include "engine/core/Runtime.h"
#include "engine/ui/UiSystem.h"

#include <algorithm>

namespace engine {

namespace {
constexpr float kListGap = 8.0f;   // between the caption and the list
constexpr float kBorder = 2.0f;    // list outline
constexpr float kMarkSize = 18.0f; // dot on the selected row
} // namespace

void Dropdown::AddOption(std::string text, std::optional<eFont> optionFont) {
    m_options.push_back({std::move(text), optionFont});
}

void Dropdown::SetOptions(std::vector<DropdownOption> list) {
    m_options = std::move(list);
}

void Dropdown::ClearOptions() {
    m_options.clear();
}

void Dropdown::SetOptionText(int index, std::string text) {
    if (index >= 0 && index < OptionCount())
        m_options[static_cast<std::size_t>(index)].text = std::move(text);
}

void Dropdown::SetOptionFont(int index, std::optional<eFont> optionFont) {
    if (index >= 0 && index < OptionCount())
        m_options[static_cast<std::size_t>(index)].font = optionFont;
}

std::string Dropdown::OptionText(int index) const {
    if (index < 0 || index >= OptionCount())
        return {};
    return m_options[static_cast<std::size_t>(index)].text;
}

int Dropdown::Clamped(int v) const {
    // With no options the value is kept as given, so it can be set before the options are.
    // Changing the options later does not clamp it again.
    if (m_options.empty())
        return v;
    return std::clamp(v, 0, OptionCount() - 1);
}

void Dropdown::SetValue(int v) {
    v = Clamped(v);
    // Compared after clamping: with three options and value 2, SetValue(9) becomes 2 and notifies
    // nobody.
    if (v == m_value)
        return;
    m_value = v;
    onValueChanged.Invoke(v);
}

void Dropdown::SetValueWithoutNotify(int v) {
    m_value = Clamped(v);
}

eFont Dropdown::FontOf(int index) const {
    if (index < 0 || index >= OptionCount())
        return font;
    return m_options[static_cast<std::size_t>(index)].font.value_or(font);
}

void Dropdown::Show() {
    if (m_open || !interactable || m_options.empty())
        return;
    m_open = true;
    // The test counts the list and the caption as the dropdown's own area. It captures this, which
    // is why OnDestroy must call Hide.
    Runtime::Get().Ui().SetModal(
        this, [this](Vec2 p) { return ListRect().Contains(p) || GetNode().layoutRect.Contains(p); });
}

void Dropdown::Hide() {
    if (!m_open)
        return;
    m_open = false;
    Runtime::Get().Ui().ClearModal(this);
}

void Dropdown::OnDestroy() {
    Hide();
}

Rect Dropdown::ListRect() const {
    const Rect caption = GetNode().layoutRect;
    const float h = rowHeight * static_cast<float>(m_options.size());
    const Rect canvas = Runtime::Get().Ui().CanvasRect();
    Rect list{caption.x, caption.y + caption.h + kListGap, caption.w, h};
    const float canvasBottom = canvas.y + canvas.h;
    // On a canvas 1920 high, a caption at y 1500 with height 110 and five rows of 110 would end at
    // 2168, so the list opens upward at 1500 - 8 - 550 = 942. If that passes the top, it rests on
    // the canvas bottom instead and may cover the caption.
    if (list.y + list.h > canvasBottom) {
        // Not enough room below: open upward, or as far up as it must.
        const float above = caption.y - kListGap - h;
        list.y = above >= canvas.y ? above : std::max(canvas.y, canvasBottom - h);
    }
    return list;
}

int Dropdown::RowAt(Vec2 p) const {
    const Rect list = ListRect();
    if (!list.Contains(p) || rowHeight <= 0)
        return -1;
    // With rows of 110, a point 250 below the list's top gives row 2. The range check catches a
    // point right on the bottom edge.
    const int row = static_cast<int>((p.y - list.y) / rowHeight);
    return row >= 0 && row < OptionCount() ? row : -1;
}

void Dropdown::OnClick(const PointerEvent& e) {
    if (!m_open) {
        Show();
        return;
    }
    Release(e);
}

void Dropdown::OnEndDrag(const PointerEvent& e) {
    if (m_open)
        Release(e);
}

// The end of a press while the list is open (the list takes all presses).
void Dropdown::Release(const PointerEvent& e) {
    const Rect caption = GetNode().layoutRect;
    const int row = RowAt(e.position);
    // Press and release must be on the same row; sliding from one row to another selects nothing
    // and leaves the list open. Hide comes before SetValue so that listeners find the list closed
    // and the modal cleared.
    if (row >= 0 && row == RowAt(e.pressPosition)) {
        Hide();
        SetValue(row);
        return;
    }
    const bool pressedInside = ListRect().Contains(e.pressPosition) || caption.Contains(e.pressPosition);
    const bool releasedInside = ListRect().Contains(e.position) || caption.Contains(e.position);
    if (caption.Contains(e.pressPosition) && caption.Contains(e.position))
        Hide(); // the caption again
    else if (!pressedInside && !releasedInside)
        Hide(); // a click outside
    // A press that began on the list and ended elsewhere changes nothing.
}

void Dropdown::DrawArrow(DrawContext& ctx, const Rect& r) const {
    // A small triangle made of slices, pointing down (up while open).
    const float w = textSize * 0.55f;
    const float h = w * 0.5f;
    const float cx = r.x + r.w - padding - w * 0.5f;
    const float top = r.y + (r.h - h) * 0.5f;
    constexpr int kSlices = 6;
    const float sliceH = h / kSlices;
    // Widths run from 6/6 down to 1/6 when closed and the other way when open. Each slice is half
    // a unit taller than its step, so neighbours overlap.
    for (int i = 0; i < kSlices; ++i) {
        const int widthStep = m_open ? i + 1 : kSlices - i;
        const float sw = w * static_cast<float>(widthStep) / kSlices;
        ctx.FillRect({cx - sw * 0.5f, top + sliceH * static_cast<float>(i), sw, sliceH + 0.5f}, arrowColor);
    }
}

void Dropdown::Draw(DrawContext& ctx) {
    const Rect r = GetNode().layoutRect;
    if (backgroundColor.a > 0)
        ctx.FillRect(r, backgroundColor, cornerRadius);
    const float arrowSpace = textSize * 0.55f + padding;
    TextStyle caption{FontOf(m_value), textSize, textColor, eTextAlign::MiddleLeft, false};
    const std::string text = OptionText(m_value);
    if (!text.empty())
        ctx.DrawText({r.x + padding, r.y, std::max(0.0f, r.w - padding - arrowSpace), r.h}, text, caption);
    DrawArrow(ctx, r);
    if (!m_open)
        return;

    const Rect list = ListRect();
    // The border is a larger rectangle beneath the list, of which only the outer 2 units stay
    // visible.
    ctx.FillRectOverlay({list.x - kBorder, list.y - kBorder, list.w + 2 * kBorder, list.h + 2 * kBorder},
                        listBorderColor, cornerRadius);
    ctx.FillRectOverlay(list, listColor, cornerRadius);
    for (int i = 0; i < OptionCount(); ++i) {
        const Rect row{list.x, list.y + rowHeight * static_cast<float>(i), list.w, rowHeight};
        if (i == m_value) {
            ctx.FillRectOverlay(row, selectedRowColor);
            ctx.FillRectOverlay({row.x + row.w - padding - kMarkSize, row.y + (row.h - kMarkSize) * 0.5f,
                                 kMarkSize, kMarkSize},
                                markColor, kMarkSize * 0.5f);
        }
        // The text gives up three paddings and the mark: left edge, gap before the mark, and right
        // edge. A row 600 wide leaves 600 - 96 - 18 = 486, the same on rows without a mark.
        TextStyle style{FontOf(i), textSize, textColor, eTextAlign::MiddleLeft, false};
        ctx.DrawTextOverlay({row.x + padding, row.y, std::max(0.0f, row.w - 3 * padding - kMarkSize), row.h},
                            m_options[static_cast<std::size_t>(i)].text, style);
    }
}

} // namespace engine
