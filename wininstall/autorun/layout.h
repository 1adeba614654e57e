// Sizes in pixels of the launcher's pictures (drawn by make_art.py): the
// background matches dialog 141's client area at 96 dots per inch.
#pragma once

namespace autorun
{

constexpr int kPictureWidth = 700, kPictureHeight = 390;
constexpr int kButtonWidth = 210, kButtonHeight = 40;
constexpr int kTextAreaWidth = 420, kTextAreaHeight = 336;

} // namespace autorun
