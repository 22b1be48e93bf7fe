#pragma once
// Dropdown: a caption showing the selected option and an arrow; a click
// opens the list of options above everything else on the canvas. A click
// on a row selects it and closes the list; a click anywhere else only
// closes it (while open the list takes every press, so nothing beneath it
// reacts). onValueChanged runs whenever the value changes, from the list
// or from code, and never when the same option is picked again.
//
// Options may be in different scripts; each can carry its own font (the
// Japanese face for Japanese text), used both in the list and the caption.

#include "engine/core/Event.h"
#include "engine/ui/Graphic.h"

#include <optional>
#include <string>
#include <vector>

namespace engine {

struct DropdownOption {
    std::string text;
    std::optional<eFont> font; // the dropdown's font when empty
};

class Dropdown : public Graphic, public IPointerHandler {
  public:
    Event<int> onValueChanged;
    bool interactable = true;

    // Look, in reference pixels.
    eFont font = eFont::Regular;
    float textSize = 44.0f;
    Color textColor{0.1f, 0.1f, 0.1f, 1.0f};
    Color backgroundColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color arrowColor{0.3f, 0.3f, 0.3f, 1.0f};
    Color listColor{1.0f, 1.0f, 1.0f, 1.0f};
    Color listBorderColor{0.75f, 0.75f, 0.75f, 1.0f};
    Color selectedRowColor{0.86f, 0.91f, 1.0f, 1.0f};
    Color markColor{0.2f, 0.45f, 0.9f, 1.0f};
    float rowHeight = 110.0f;
    float cornerRadius = 16.0f;
    float padding = 32.0f;

    Dropdown() = default;

    // Options. Index 0 is the first.
    void AddOption(std::string text, std::optional<eFont> optionFont = std::nullopt);
    void SetOptions(std::vector<DropdownOption> list);
    void ClearOptions();
    // Out-of-range indices are ignored.
    void SetOptionText(int index, std::string text);
    void SetOptionFont(int index, std::optional<eFont> optionFont);
    const std::vector<DropdownOption>& Options() const { return m_options; }
    int OptionCount() const { return static_cast<int>(m_options.size()); }
    // Text of the option, or "" when there is none at that index.
    std::string OptionText(int index) const;

    int Value() const { return m_value; }
    // Clamped to the options (when there are any); notifies on a change.
    void SetValue(int v);
    void SetValueWithoutNotify(int v);

    bool IsOpen() const { return m_open; }
    void Show(); // opens the list
    void Hide(); // closes it

    void Draw(DrawContext& ctx) override;

    void OnClick(const PointerEvent& e) override;
    // While open the list keeps drags to itself, so a scroll list beneath
    // does not move under it.
    bool HandlesDrag() const override { return m_open; }
    void OnEndDrag(const PointerEvent& e) override;

    // The open list's rectangle (canvas coordinates); where it would be
    // when closed.
    Rect ListRect() const;
    // Row under a canvas point of the open list, or -1.
    int RowAt(Vec2 canvasPoint) const;

  private:
    void OnDestroy() override;
    void Release(const PointerEvent& e);
    int Clamped(int v) const;
    eFont FontOf(int index) const;
    void DrawArrow(DrawContext& ctx, const Rect& r) const;

    std::vector<DropdownOption> m_options;
    int m_value = 0;
    bool m_open = false;
};

} // namespace engine
