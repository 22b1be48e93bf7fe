#pragma once
// The book card template: icon, title, subtitle, divider and description.
// On the book list a card is also a button that opens the QR reader screen
// for its book.

#include "engine/core/Template.h"

namespace scenes {

enum class eCardUse { BookList, DetailPanel };

engine::Template BookCardTemplate(eCardUse use);
inline constexpr float kCardHeight = 440.0f;

} // namespace scenes
