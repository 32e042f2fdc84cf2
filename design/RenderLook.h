#pragma once

// The look that widget tests and the screen gallery pin, so that their
// pictures are the same on every machine: the Fusion style, Inter (DejaVu
// Sans where Inter lacks a glyph) at 13 px as the application font, and the
// "C" locale. Call once the QApplication exists.
namespace RenderLook {
void pin();
}  // namespace RenderLook
