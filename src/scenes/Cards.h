#pragma once
// The book card template: icon, title, subtitle, divider and description.
// On the book list a card is also a button that opens the QR reader screen
// for its book.

#include "engine/core/Template.h"

namespace scenes {

enum class eCardUse { BookList, DetailPanel };

engine::Template BookCardTemplate(eCardUse use);
inline constexpr float kCardHeight = 440.0f;
// The box the card draws its icon in, in reference pixels: icons are
// decoded and stored at most this large.
inline constexpr int kCardIconWidth = 272;
inline constexpr int kCardIconHeight = 312;

} // namespace scenes
