#pragma once
// A text box's text laid out as the board draws it and the editor shows it: lines split at
// line breaks, never wrapped, each as high as the editor stacks its lines. Its size covers
// the lines and the ink of every glyph, so a box of that size holds the text whole.
// UI thread only.

#include <QFont>
#include <QGlyphRun>
#include <QList>
#include <QPointF>
#include <QSize>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <string_view>

#include "whiteboard/WBTypes.h"

class QPainter;
class QTextLayout;

class CWBTextLayout {
public:
    // plain: lines separated by LF; CRs are dropped.
    CWBTextLayout(const QString& plain, const QFont& font);
    ~CWBTextLayout();
    CWBTextLayout(const CWBTextLayout&) = delete;
    CWBTextLayout& operator=(const CWBTextLayout&) = delete;

    // Whole pixels the text takes right of and below where it is drawn.
    QSize Size() const { return m_size; }
    // What Size() is never below, had without shaping the glyphs' ink: the lines alone.
    static QSize LeastSize(const QString& plain, const QFont& font);
    // How far right of and below the origin the text starts, so that no ink is left of or
    // above it.
    QPointF Shift() const { return m_shift; }
    // Draws the text in the painter's pen with its top-left at origin.
    void Draw(QPainter& painter, QPointF origin) const;

    // The layout of a GBK text (lines split at CR LF) in the font a LOGFONTA names, kept for
    // the next ask with the kKept asked for last (a canvas draws again only what changed, so
    // these are the texts it draws anew, and the heights a fit measured whole).
    static constexpr qsizetype kKept = 8192;
    static std::shared_ptr<const CWBTextLayout> Of(std::string_view gbk, const LOGFONTA& font);

private:
    // Lays the lines out as the board stacks them, handing each line's layout to `each`;
    // gives the widest line's width and the lines' height.
    static QSizeF LayOut(const QString& plain, const QFont& font, const std::function<void(const QTextLayout&)>& each);

    // Only the shaped glyphs are kept, not the layouts: a page keeps one of these for every
    // text it draws.
    QList<QGlyphRun> m_runs;
    // Moves ink that would start left of or above the origin inside.
    QPointF m_shift;
    QSize m_size;
};
