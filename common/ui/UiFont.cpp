/*
 * Builds the shared UI font once at start-up and derives larger copies of a font for titles.
 */
#include "common/ui/UiFont.h"

#include <QStringList>

QFont g_fontUI;

void CreateUIFont()
{
    QFont f;
    f.setFamilies(
        QStringList{QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans"), QStringLiteral("DejaVu Sans")});
    f.setPixelSize(12);
    f.setWeight(QFont::Normal);
    f.setHintingPreference(QFont::PreferFullHinting);
    g_fontUI = f;
}

QFont EnlargedFont(const QFont& font, int delta, QFont::Weight weight)
{
    QFont f(font);
    // A point-sized font reports pixelSize -1, so 12 pixels is then taken as the base.
    const int px = font.pixelSize() > 0 ? font.pixelSize() : 12;
    f.setPixelSize(px + delta);
    f.setWeight(weight);
    return f;
}
