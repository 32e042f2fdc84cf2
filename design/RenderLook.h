#pragma once

// The look that widget tests and the screen gallery pin, so that their
// pictures are the same on every machine: the design style (Fusion with the
// design system's own buttons, check boxes and scroll bars), Inter (DejaVu
// Sans where Inter lacks a glyph) at 13 px as the application font, and the
// "C" locale. Call once the QApplication exists.
namespace RenderLook {
void pin();
}  // namespace RenderLook
