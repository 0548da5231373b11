#pragma once
// The user-interface font every skinned control draws with; made at start-up before the
// first dialog (CreateUIFont), like the system's icon-title font it stands in for.

#include <QFont>

extern QFont g_fontUI;

// Builds g_fontUI: 12-pixel sans serif with CJK coverage.
void CreateUIFont();
// A copy of font whose pixel height is larger by delta, with the given weight
// (the bold and semi-bold title fonts).
QFont EnlargedFont(const QFont& font, int delta, QFont::Weight weight);
