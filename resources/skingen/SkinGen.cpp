// Paints the suite's skins: every bitmap and cursor the windows ask for by resource id,
// one PNG per id in <out>/<Name>/, and the skin table <out>/Skin.ini.
// Usage: qv_skingen <Skins folder>

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// One skin's colours: the accent shades paint buttons, sliders, glyphs and icons, the title pair
// the vertical gradients of title bars, bands and the app icon, and back, line, list, listBk,
// audio and playBack the panels; name is the skin's folder and its Name entry, and list, listBk,
// audio, back, line and playBack are also written to Skin.ini.
struct Palette {
    const char* name;
    QColor accent, accentDark, accentSoft, titleTop, titleBottom;
    QColor back, line, list, listBk, audio, playBack;
};

// Each entry yields one folder of PNGs and one ResDetail section numbered by its position here;
// the login, about, logo and empty-cell pictures are painted from the first entry only.
const Palette kSkins[] = {
    {"Azure", QColor(43, 108, 214), QColor(30, 82, 170), QColor(221, 233, 251), QColor(61, 129, 230),
     QColor(37, 96, 196), QColor(247, 249, 252), QColor(196, 207, 222), QColor(255, 255, 255), QColor(236, 241, 247),
     QColor(234, 240, 248), QColor(22, 27, 34)},
    {"Jade", QColor(19, 138, 114), QColor(12, 104, 86), QColor(214, 240, 232), QColor(33, 160, 134),
     QColor(15, 118, 97), QColor(246, 250, 248), QColor(190, 216, 206), QColor(255, 255, 255), QColor(235, 245, 241),
     QColor(232, 244, 239), QColor(20, 30, 27)},
};

// Starts fully transparent, so any pixel a painter leaves alone stays transparent in the saved
// PNG.
QImage NewImage(int w, int h)
{
    QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    return img;
}

// Writes one skin's images into its folder as <id>.png and latches whether any write failed, so
// the many Save calls can ignore their results and WriteSkin reports once through Ok(); it holds
// the palette by reference, which must outlive it, as the kSkins entries do.
class SkinWriter {
public:
    SkinWriter(const QString& folder, const Palette& p) : m_folder(folder), m_p(p) {}

    bool Save(int id, const QImage& img)
    {
        // The name is the resource id alone: id 116 in folder Skins/Azure becomes
        // Skins/Azure/116.png, so two Saves with one id overwrite each other.
        const QString file = m_folder + QLatin1Char('/') + QString::number(id) + QStringLiteral(".png");
        // Converted from premultiplied to plain ARGB for the PNG; a failure is printed and latches
        // m_ok false, and Save returns the latched value, so after one failure every later Save
        // also returns false.
        if (!img.convertToFormat(QImage::Format_ARGB32).save(file, "PNG")) {
            std::fprintf(stderr, "skingen: cannot write %s\n", qPrintable(file));
            m_ok = false;
        }
        return m_ok;
    }
    bool Ok() const { return m_ok; }
    const Palette& P() const { return m_p; }

private:
    QString m_folder;
    const Palette& m_p;
    bool m_ok = true;
};

// Opens a painter on the image for the length of fn, with antialiasing on unless fn turns it off;
// the painter ends before Paint returns, so the image is finished when the caller uses it again.
void Paint(QImage& img, const std::function<void(QPainter&)>& fn)
{
    QPainter painter(&img);
    painter.setRenderHint(QPainter::Antialiasing, true);
    fn(painter);
}

// Title band 32 px high: a soft vertical gradient with a light top edge.
QImage TitlePiece(const Palette& p, int w)
{
    QImage img = NewImage(w, 32);
    Paint(img, [&](QPainter& g) {
        // Antialiasing off keeps the one-pixel edge rows crisp against the gradient.
        g.setRenderHint(QPainter::Antialiasing, false);
        QLinearGradient grad(0, 0, 0, 32);
        grad.setColorAt(0, p.titleTop);
        grad.setColorAt(1, p.titleBottom);
        g.fillRect(0, 0, w, 32, grad);
        // The top row is one step lighter than the gradient's start and the bottom row accentDark,
        // as edge lines.
        g.fillRect(0, 0, w, 1, p.titleTop.lighter(118));
        g.fillRect(0, 31, w, 1, p.accentDark);
    });
    return img;
}

// A 6 px strip in the back colour with a line-coloured bottom row; a lineColumn of 0 or more adds
// a vertical line in that column and a negative one omits it, and WriteSkin passes 0, −1 and 5
// (the last column of a 6-wide piece).
QImage BottomPiece(const Palette& p, int w, int lineColumn)
{
    QImage img = NewImage(w, 6);
    Paint(img, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing, false);
        g.fillRect(0, 0, w, 6, p.back);
        g.fillRect(0, 5, w, 1, p.line);
        if (lineColumn >= 0)
            g.fillRect(lineColumn, 0, 1, 6, p.line);
    });
    return img;
}

// The four button states that ButtonFace, CloseButton and ColourButton paint.
enum class Face { Normal, Hover, Pressed, Disabled };

// A rounded push button face of the light desktop look.
QImage ButtonFace(const Palette& p, int w, int h, Face face)
{
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& g) {
        QColor top, bottom, border;
        switch (face) {
        case Face::Normal:
            top = QColor(255, 255, 255);
            bottom = QColor(241, 244, 248);
            border = QColor(190, 199, 212);
            break;
        // Buttons write hover and pressed captions in white: those faces are dark.
        case Face::Hover:
            top = p.accentDark.lighter(112);
            bottom = p.accentDark;
            border = p.accentDark.darker(115);
            break;
        case Face::Pressed:
            top = p.accentDark.darker(118);
            bottom = p.accentDark.darker(108);
            border = p.accentDark.darker(130);
            break;
        case Face::Disabled:
            top = QColor(242, 243, 245);
            bottom = QColor(236, 238, 241);
            border = QColor(214, 219, 225);
            break;
        }
        QLinearGradient grad(0, 0, 0, h);
        grad.setColorAt(0, top);
        grad.setColorAt(1, bottom);
        // Half-pixel offsets put the 1 px border on pixel centres so the antialiased stroke covers
        // whole pixels, and the w − 1 by h − 1 size keeps it inside the image.
        QRectF r(0.5, 0.5, w - 1, h - 1);
        g.setPen(QPen(border, 1));
        g.setBrush(grad);
        g.drawRoundedRect(r, 4, 4);
    });
    return img;
}

QImage CloseButton(const Palette& p, Face face)
{
    // A 22 x 20 button: a red rounded face only when hovered (brighter) or pressed (darker),
    // transparent otherwise; the white cross is drawn in every state and the palette is not used.
    QImage img = NewImage(22, 20);
    Paint(img, [&](QPainter& g) {
        if (face == Face::Hover) {
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(232, 17, 35));
            g.drawRoundedRect(QRectF(1, 1, 20, 18), 4, 4);
        } else if (face == Face::Pressed) {
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(176, 16, 30));
            g.drawRoundedRect(QRectF(1, 1, 20, 18), 4, 4);
        }
        (void)p;
        QPen pen(QColor(255, 255, 255), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        g.setPen(pen);
        g.drawLine(QPointF(7.5, 6.5), QPointF(14.5, 13.5));
        g.drawLine(QPointF(14.5, 6.5), QPointF(7.5, 13.5));
    });
    return img;
}

// Slider thumb: three round knobs of fw x fh side by side (normal, hover, pressed).
QImage SliderThumb(const Palette& p, int fw, int fh)
{
    QImage img = NewImage(fw * 3, fh);
    Paint(img, [&](QPainter& g) {
        const QColor fills[3] = {QColor(255, 255, 255), p.accentSoft, p.accent};
        const QColor borders[3] = {p.accent, p.accent, p.accentDark};
        for (int i = 0; i < 3; ++i) {
            // Each knob is a circle of diameter min(fw, fh) − 1.5 centred in its own cell: for 9 x
            // 12 that is 7.5, with its box at x = i · 9 + 0.75 and y = 2.25.
            const double d = std::min(fw, fh) - 1.5;
            QRectF r(i * fw + (fw - d) / 2.0, (fh - d) / 2.0, d, d);
            g.setPen(QPen(borders[i], 1.4));
            g.setBrush(fills[i]);
            g.drawEllipse(r);
        }
    });
    return img;
}

// A 4 px high rounded bar centred vertically and inset one pixel at each side (for h = 12 it spans
// rows 4 to 8); filled picks the accent colour, otherwise a neutral grey.
QImage SliderChannel(const Palette& p, int w, int h, bool filled)
{
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& g) {
        g.setPen(Qt::NoPen);
        g.setBrush(filled ? p.accent : QColor(208, 215, 225));
        const double gh = 4;
        g.drawRoundedRect(QRectF(1, (h - gh) / 2.0, w - 2, gh), 2, 2);
    });
    return img;
}

// Hover tip pieces, h high: the rounded left end, the label's middle (stretched under
// the text) and the rounded right end; the ends' corners are transparent.
QImage TipPiece(const Palette& p, int w, int h, int side)
{
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& g) {
        g.setPen(QPen(p.line.darker(115), 1));
        g.setBrush(QColor(255, 255, 255));
        // A rounded rectangle wider than the piece, so only one end (or none) shows.
        const double wide = 3.0 * w + 8;
        // side < 0 puts the rectangle's left edge at 0.5 so only its left end shows, side > 0 ends
        // it at w − 0.5 so only the right end shows, and side 0 centres it with both ends outside
        // the piece; for w = 6, wide = 26 and side 1 gives left = 6 − 0.5 − 26 = −20.5.
        const double left = side < 0 ? 0.5 : (side > 0 ? w - 0.5 - wide : -wide / 2);
        g.drawRoundedRect(QRectF(left, 0.5, wide, h - 1.0), 4, 4);
    });
    return img;
}

// Scroll bar cells: 9 columns x 3 rows of c x c squares.
QImage ScrollBarCells(const Palette& p, int c)
{
    // The three rows differ only in colours, ending at the accent shades; columns 0 to 3 are the
    // vertical set and 4 to 7 the horizontal set, each first arrow, second arrow, thumb and track,
    // and column 8 is never painted over.
    QImage img = NewImage(9 * c, 3 * c);
    const QColor track(240, 242, 246);
    const QColor cellBack[3] = {track, QColor(226, 230, 236), QColor(206, 213, 223)};
    const QColor glyph[3] = {QColor(132, 142, 157), QColor(84, 95, 112), p.accentDark};
    const QColor thumb[3] = {QColor(193, 200, 211), QColor(160, 170, 185), p.accent};
    Paint(img, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing, false);
        // The whole image is first filled with the track colour, which is all that the track cells
        // and column 8 show.
        g.fillRect(img.rect(), track);
        g.setRenderHint(QPainter::Antialiasing, true);
        for (int row = 0; row < 3; ++row) {
            for (int col = 0; col < 8; ++col) {
                const QRectF cell(col * c, row * c, c, c);
                const bool vertical = col < 4;
                const int kind = col % 4;  // 0 first arrow, 1 second arrow, 2 thumb, 3 track
                if (kind == 3)
                    continue;
                if (kind == 2) {
                    g.setPen(Qt::NoPen);
                    g.setBrush(thumb[row]);
                    // The thumb is inset 3 px on the two sides across the bar and 0.5 px along it:
                    // c = 14 gives an 8 x 13 vertical thumb.
                    QRectF r = vertical ? QRectF(cell.x() + 3, cell.y() + 0.5, c - 6, c - 1)
                                        : QRectF(cell.x() + 0.5, cell.y() + 3, c - 1, c - 6);
                    g.drawRoundedRect(r, 3, 3);
                    continue;
                }
                g.setPen(Qt::NoPen);
                g.setBrush(cellBack[row]);
                g.drawRoundedRect(cell.adjusted(1, 1, -1, -1), 3, 3);
                // A chevron pointing away from the track.
                const QPointF m = cell.center();
                // The chevron scales with the cell: c = 14 gives s = 2.24, a triangle 4s ≈ 9 px
                // across and 2s ≈ 4.5 px deep around the centre.
                const double s = c * 0.16;
                QPolygonF tri;
                // The vertical first arrow points up and the second down; the horizontal first
                // points left and the second right.
                if (vertical && kind == 0)
                    tri << QPointF(m.x() - 2 * s, m.y() + s) << QPointF(m.x() + 2 * s, m.y() + s)
                        << QPointF(m.x(), m.y() - s);
                else if (vertical)
                    tri << QPointF(m.x() - 2 * s, m.y() - s) << QPointF(m.x() + 2 * s, m.y() - s)
                        << QPointF(m.x(), m.y() + s);
                else if (kind == 0)
                    tri << QPointF(m.x() + s, m.y() - 2 * s) << QPointF(m.x() + s, m.y() + 2 * s)
                        << QPointF(m.x() - s, m.y());
                else
                    tri << QPointF(m.x() - s, m.y() - 2 * s) << QPointF(m.x() - s, m.y() + 2 * s)
                        << QPointF(m.x() + s, m.y());
                g.setBrush(glyph[row]);
                g.drawPolygon(tri);
            }
        }
    });
    return img;
}

// Level meter background: the 5-pixel slot and a scale of ticks below it.
QImage MeterBack(const Palette& p, int w, int h)
{
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing, false);
        g.fillRect(0, 0, w, h, p.audio);
        g.fillRect(0, 0, w, 5, QColor(214, 220, 228));
        // A darker row at y = 4 closes the bottom edge of the 5-row slot.
        g.fillRect(0, 4, w, 1, QColor(200, 207, 217));
        for (int i = 0; i <= 10; ++i) {
            // Eleven ticks at tenths of w − 1, clamped to the last column; ticks 0, 5 and 10 are 3
            // px tall, the rest 2. For w = 73 they fall at x = 0, 7, 14, 21, 28, 36, 43, 50, 57,
            // 64, 72.
            const int x = std::min(w - 1, i * (w - 1) / 10);
            g.fillRect(x, 6, 1, i % 5 == 0 ? 3 : 2, p.line.darker(115));
        }
    });
    return img;
}

QImage MeterLit(int w)
{
    QImage img = NewImage(w, 5);
    Paint(img, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing, false);
        // The lit meter: green up to about 62 % of the width, then yellow and red at the far end,
        // with a faint white top row.
        QLinearGradient grad(0, 0, w, 0);
        grad.setColorAt(0.0, QColor(46, 182, 115));
        grad.setColorAt(0.62, QColor(124, 200, 72));
        grad.setColorAt(0.80, QColor(245, 190, 60));
        grad.setColorAt(1.0, QColor(229, 72, 77));
        g.fillRect(0, 0, w, 5, grad);
        g.fillRect(0, 0, w, 1, QColor(255, 255, 255, 70));
        // A translucent dark column every 4 px from x = 3 splits the bar into segments.
        for (int x = 3; x < w; x += 4)
            g.fillRect(x, 0, 1, 5, QColor(0, 0, 0, 45));
    });
    return img;
}

// Only the speaker body, filled, in the coordinates of a 21 x 21 button; AudioButton adds the
// waves.
void SpeakerGlyph(QPainter& g, const QColor& c)
{
    QPainterPath body;
    body.moveTo(4.5, 8.5);
    body.lineTo(7.5, 8.5);
    body.lineTo(11, 5);
    body.lineTo(11, 16);
    body.lineTo(7.5, 12.5);
    body.lineTo(4.5, 12.5);
    body.closeSubpath();
    g.setPen(Qt::NoPen);
    g.setBrush(c);
    g.drawPath(body);
}

// Capsule, cradle arc and stand in fixed coordinates of a 21 x 21 cell; MemberIcon reuses it
// through a translated painter.
void MicGlyph(QPainter& g, const QColor& c)
{
    g.setPen(Qt::NoPen);
    g.setBrush(c);
    g.drawRoundedRect(QRectF(8, 3.5, 5, 9), 2.5, 2.5);
    QPen pen(c, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    // Angles are in sixteenths of a degree: a start of 180° and a span of 180° draw the lower half
    // of the ellipse as the cradle.
    g.drawArc(QRectF(5.5, 6, 10, 9), 180 * 16, 180 * 16);
    g.drawLine(QPointF(10.5, 15), QPointF(10.5, 17.5));
    g.drawLine(QPointF(8, 17.5), QPointF(13, 17.5));
}

// Audio mute buttons (21 x 21): checked = sound on, unchecked = muted.
QImage AudioButton(const Palette& p, bool mic, bool on, bool hover)
{
    // Hover adds a soft rounded face; on draws the glyph dark plus, for the speaker only, two wave
    // arcs from −60° to +60°; off greys the glyph and crosses it with a red slash from lower left
    // to upper right.
    QImage img = NewImage(21, 21);
    Paint(img, [&](QPainter& g) {
        if (hover) {
            g.setPen(QPen(p.line, 1));
            g.setBrush(p.accentSoft);
            g.drawRoundedRect(QRectF(0.5, 0.5, 20, 20), 4, 4);
        }
        const QColor c = on ? QColor(55, 65, 81) : QColor(140, 148, 160);
        if (mic)
            MicGlyph(g, c);
        else
            SpeakerGlyph(g, c);
        if (on && !mic) {
            QPen wave(c, 1.3);
            wave.setCapStyle(Qt::RoundCap);
            g.setPen(wave);
            g.setBrush(Qt::NoBrush);
            // The two arcs share the speaker's vertical centre and grow outward, the inner 6 x 7
            // and the outer 10 x 12.
            g.drawArc(QRectF(8.5, 7, 6, 7), -60 * 16, 120 * 16);
            g.drawArc(QRectF(7, 4.5, 10, 12), -60 * 16, 120 * 16);
        }
        if (!on) {
            QPen slash(QColor(220, 53, 69), 1.8);
            slash.setCapStyle(Qt::RoundCap);
            g.setPen(slash);
            g.drawLine(QPointF(4, 17), QPointF(17, 4));
        }
    });
    return img;
}

// A selected tab fills with the list colour, a 2 px accent top and line-coloured side edges and no
// bottom line; an unselected one uses listBk with a bottom line and a right-hand divider inset 3
// px from top and bottom.
QImage TabButton(const Palette& p, int w, int h, bool selected)
{
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing, false);
        if (selected) {
            g.fillRect(0, 0, w, h, p.list);
            g.fillRect(0, 0, w, 2, p.accent);
            g.fillRect(0, 0, 1, h, p.line);
            g.fillRect(w - 1, 0, 1, h, p.line);
        } else {
            g.fillRect(0, 0, w, h, p.listBk);
            g.fillRect(0, h - 1, w, 1, p.line);
            g.fillRect(w - 1, 3, 1, h - 6, p.line);
        }
    });
    return img;
}

// Everything is a fraction of s so any size works: the rounded square's corner radius is 0.22 s,
// the white body spans 0.18 to 0.62 s and the lens trapezoid 0.64 to 0.82 s; s = 32 gives a corner
// radius of about 7 px.
QImage AppIcon(const Palette& p, int s)
{
    QImage img = NewImage(s, s);
    Paint(img, [&](QPainter& g) {
        QLinearGradient grad(0, 0, 0, s);
        grad.setColorAt(0, p.titleTop);
        grad.setColorAt(1, p.titleBottom);
        g.setPen(Qt::NoPen);
        g.setBrush(grad);
        g.drawRoundedRect(QRectF(1, 1, s - 2, s - 2), s * 0.22, s * 0.22);
        g.setBrush(Qt::white);
        g.drawRoundedRect(QRectF(s * 0.18, s * 0.32, s * 0.44, s * 0.36), s * 0.07, s * 0.07);
        QPolygonF lens;
        lens << QPointF(s * 0.64, s * 0.45) << QPointF(s * 0.82, s * 0.34) << QPointF(s * 0.82, s * 0.66)
             << QPointF(s * 0.64, s * 0.55);
        g.drawPolygon(lens);
    });
    return img;
}

// Draws cursor kind 900 (pen), 901 (arrow), 902 (crosshair) or any other value (four-way drag) on
// a 32 x 32 canvas and returns its hot spot through hx and hy; each shape is drawn once with a
// wider white stroke and again in black, leaving a white halo.
QImage Cursor(int kind, int& hx, int& hy)
{
    QImage img = NewImage(32, 32);
    Paint(img, [&](QPainter& g) {
        QPen outline(Qt::white, 3);
        outline.setCapStyle(Qt::RoundCap);
        QPen ink(Qt::black, 1.2);
        ink.setCapStyle(Qt::RoundCap);
        switch (kind) {
        case 900: {  // pen: hot spot at the tip
            QPolygonF pen;
            pen << QPointF(2, 29) << QPointF(4, 22) << QPointF(21, 5) << QPointF(26, 10) << QPointF(9, 27);
            g.setPen(QPen(Qt::white, 2.5));
            g.setBrush(Qt::white);
            g.drawPolygon(pen);
            g.setPen(ink);
            g.setBrush(QColor(255, 214, 90));
            g.drawPolygon(pen);
            g.drawLine(QPointF(4, 22), QPointF(9, 27));
            hx = 2;
            hy = 29;
            break;
        }
        case 901: {  // pointer for selecting
            QPolygonF arrow;
            arrow << QPointF(3, 2) << QPointF(3, 22) << QPointF(8, 17) << QPointF(12, 26) << QPointF(15, 24)
                  << QPointF(11, 16) << QPointF(18, 16);
            g.setPen(QPen(Qt::white, 2));
            g.setBrush(Qt::white);
            g.drawPolygon(arrow);
            g.setPen(ink);
            g.setBrush(Qt::black);
            g.drawPolygon(arrow);
            hx = 3;
            hy = 2;
            break;
        }
        case 902: {  // crosshair for shapes
            // The white pen then the black pen draw every line twice; the lines stop at 12 and
            // restart at 19, leaving the hot spot's pixel at 15 uncovered.
            for (const QPen& p : {outline, ink}) {
                g.setPen(p);
                g.drawLine(QPointF(15.5, 3), QPointF(15.5, 12));
                g.drawLine(QPointF(15.5, 19), QPointF(15.5, 28));
                g.drawLine(QPointF(3, 15.5), QPointF(12, 15.5));
                g.drawLine(QPointF(19, 15.5), QPointF(28, 15.5));
            }
            hx = 15;
            hy = 15;
            break;
        }
        default: {  // 903: four-way drag
            QPainterPath path;
            const double c = 15.5;
            // A triangle with its tip at (x, y) and its base 4 px back along −(dx, dy), spreading
            // 4 px to each side: (15.5, 2, 0, −1) gives base corners (11.5, 6) and (19.5, 6).
            auto arrowHead = [&](double x, double y, double dx, double dy) {
                path.moveTo(x, y);
                path.lineTo(x - dx * 4 + dy * 4, y - dy * 4 + dx * 4);
                path.lineTo(x - dx * 4 - dy * 4, y - dy * 4 - dx * 4);
                path.closeSubpath();
            };
            arrowHead(c, 2, 0, -1);
            arrowHead(c, 29, 0, 1);
            arrowHead(2, c, -1, 0);
            arrowHead(29, c, 1, 0);
            path.addRect(QRectF(c - 1, 5, 2, 21));
            path.addRect(QRectF(5, c - 1, 21, 2));
            g.setPen(QPen(Qt::white, 2.5));
            g.setBrush(Qt::white);
            g.drawPath(path);
            g.setPen(Qt::NoPen);
            g.setBrush(Qt::black);
            // The path's default odd-even fill would leave the square where the two bars cross
            // empty; simplified() merges the overlapping parts into one outline so the black fill
            // covers it.
            g.drawPath(path.simplified());
            hx = 15;
            hy = 15;
            break;
        }
        }
    });
    return img;
}

// Backgrounds of the picture dialogs: the login dialog (344 x 245) and the about box.
QImage DialogBackground(const Palette& p, int w, int h, int band, bool about)
{
    // Opaque RGB32: a vertical back-to-listBk body, a diagonal title gradient over the top band
    // rows, faint circles in the band, the app icon centred in the band's height, a line under the
    // band and a one-pixel frame. Login: band 70 with a 44 px icon at (24, 13); about: band 120
    // with a 72 px icon at (36, 24).
    QImage img(w, h, QImage::Format_RGB32);
    Paint(img, [&](QPainter& g) {
        QLinearGradient body(0, 0, 0, h);
        body.setColorAt(0, p.back);
        body.setColorAt(1, p.listBk);
        g.fillRect(img.rect(), body);
        QLinearGradient head(0, 0, w, band);
        head.setColorAt(0, p.titleBottom);
        head.setColorAt(1, p.titleTop);
        g.fillRect(QRect(0, 0, w, band), head);
        // Soft circles give the band some depth.
        g.save();
        g.setClipRect(QRect(0, 0, w, band));
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(255, 255, 255, 22));
        g.drawEllipse(QPointF(w * 0.85, band * 0.1), band * 1.1, band * 1.1);
        g.drawEllipse(QPointF(w * 0.6, band * 1.3), band * 0.8, band * 0.8);
        g.restore();
        const int icon = about ? 72 : 44;
        g.drawImage(QPoint(about ? 36 : 24, (band - icon) / 2), AppIcon(p, icon));
        g.fillRect(QRect(0, band, w, 1), p.line);
        g.setPen(QPen(p.line, 1));
        g.setBrush(Qt::NoBrush);
        g.drawRect(QRectF(0.5, 0.5, w - 1, h - 1));
    });
    return img;
}

// Whiteboard glyphs, one per tool or command, drawn in an 18 x 16 cell.
enum WBGlyph {
    GNew,
    GOpen,
    GSave,
    GErase,
    GSelect,
    GPencil,
    GPen,
    GLine,
    GRect,
    GRectFill,
    GRound,
    GRoundFill,
    GEllipse,
    GEllipseFill,
    GPolygon,
    GIcon,
    GArrow,
    GText,
    GColor,
    GFont,
    GProps,
    GPrev,
    GNext,
    GFull,
    GClose,
    GBlank
};

// Translates to the cell's top-left so every shape uses cell coordinates, strokes 1.4 px wide with
// round caps and joins, and restores the painter so the caller's pen, brush and transform are
// unchanged; shapes that set the brush to c come out filled, the rest are outlines.
void DrawGlyph(QPainter& g, int kind, const QColor& c, const QRectF& cell)
{
    g.save();
    g.translate(cell.topLeft());
    QPen pen(c, 1.4);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    // Shared bounds of the rectangle, rounded and ellipse tools and their filled forms, so outline
    // and filled versions line up.
    const QRectF box(3.5, 3.5, 11, 9);
    switch (kind) {
    case GNew:
        g.drawRect(QRectF(4.5, 2.5, 9, 11));
        g.drawLine(QPointF(7, 8), QPointF(11, 8));
        g.drawLine(QPointF(9, 6), QPointF(9, 10));
        break;
    case GOpen:
        g.drawPolyline(QPolygonF({QPointF(2.5, 13), QPointF(2.5, 4), QPointF(7, 4), QPointF(8.5, 5.5), QPointF(14, 5.5),
                                  QPointF(14, 13), QPointF(2.5, 13)}));
        break;
    case GSave:
        g.drawRect(QRectF(3.5, 2.5, 11, 11));
        g.drawRect(QRectF(6, 2.5, 6, 4));
        g.drawRect(QRectF(5.5, 9, 7, 4.5));
        break;
    case GErase:
        g.drawPolygon(QPolygonF({QPointF(3, 10), QPointF(9, 4), QPointF(15, 10), QPointF(12, 13), QPointF(6, 13)}));
        g.drawLine(QPointF(6, 7), QPointF(12, 13));
        break;
    case GSelect:
        g.setBrush(c);
        g.drawPolygon(QPolygonF({QPointF(5, 2), QPointF(5, 13), QPointF(8, 10.5), QPointF(10.5, 14.5),
                                 QPointF(12, 13.5), QPointF(9.5, 9.5), QPointF(13, 9)}));
        break;
    case GPencil:
        g.drawPolygon(
            QPolygonF({QPointF(3, 14), QPointF(4, 10.5), QPointF(12, 2.5), QPointF(15, 5.5), QPointF(7, 13.5)}));
        g.drawLine(QPointF(10.5, 4), QPointF(13.5, 7));
        break;
    case GPen: g.drawPolyline(QPolygonF({QPointF(2.5, 13), QPointF(6, 4), QPointF(10, 11), QPointF(15, 3)})); break;
    case GLine: g.drawLine(QPointF(3, 13.5), QPointF(15, 2.5)); break;
    case GRect: g.drawRect(box); break;
    case GRectFill:
        g.setBrush(c);
        g.drawRect(box);
        break;
    case GRound: g.drawRoundedRect(box, 3, 3); break;
    case GRoundFill:
        g.setBrush(c);
        g.drawRoundedRect(box, 3, 3);
        break;
    case GEllipse: g.drawEllipse(box); break;
    case GEllipseFill:
        g.setBrush(c);
        g.drawEllipse(box);
        break;
    case GPolygon:
        g.drawPolygon(
            QPolygonF({QPointF(3, 12.5), QPointF(5, 3.5), QPointF(12, 2.5), QPointF(15, 8), QPointF(10, 13.5)}));
        break;
    case GIcon:
        g.drawEllipse(QRectF(3.5, 2.5, 11, 11));
        g.drawPoint(QPointF(7, 6.5));
        g.drawPoint(QPointF(11, 6.5));
        g.drawArc(QRectF(6, 6, 6, 5), 200 * 16, 140 * 16);
        break;
    case GArrow:
        g.drawLine(QPointF(3, 13), QPointF(14, 3));
        g.drawPolyline(QPolygonF({QPointF(8.5, 3), QPointF(14, 3), QPointF(14, 8.5)}));
        break;
    case GText:
        g.drawLine(QPointF(4, 3), QPointF(14, 3));
        g.drawLine(QPointF(9, 3), QPointF(9, 14));
        g.drawLine(QPointF(7, 14), QPointF(11, 14));
        break;
    case GColor:
        g.setBrush(c);
        g.drawRect(QRectF(3.5, 3.5, 11, 9));
        break;
    case GFont:
        g.drawPolyline(QPolygonF({QPointF(3, 14), QPointF(7.5, 2.5), QPointF(12, 14)}));
        g.drawLine(QPointF(5, 9.5), QPointF(10, 9.5));
        g.drawLine(QPointF(12.5, 9), QPointF(15.5, 9));
        break;
    case GProps:
        for (int i = 0; i < 3; ++i) {
            g.setPen(QPen(c, 1 + i));
            g.drawLine(QPointF(3, 4 + i * 4), QPointF(15, 4 + i * 4));
        }
        break;
    case GPrev:
        g.setBrush(c);
        g.drawPolygon(QPolygonF({QPointF(12, 3), QPointF(5, 8), QPointF(12, 13)}));
        break;
    case GNext:
        g.setBrush(c);
        g.drawPolygon(QPolygonF({QPointF(6, 3), QPointF(13, 8), QPointF(6, 13)}));
        break;
    case GFull:
        g.drawPolyline(QPolygonF({QPointF(3, 6), QPointF(3, 3), QPointF(6, 3)}));
        g.drawPolyline(QPolygonF({QPointF(12, 3), QPointF(15, 3), QPointF(15, 6)}));
        g.drawPolyline(QPolygonF({QPointF(3, 10), QPointF(3, 13), QPointF(6, 13)}));
        g.drawPolyline(QPolygonF({QPointF(12, 13), QPointF(15, 13), QPointF(15, 10)}));
        break;
    case GClose:
        g.drawLine(QPointF(5, 4), QPointF(13, 12));
        g.drawLine(QPointF(13, 4), QPointF(5, 12));
        break;
    default: break;
    }
    g.restore();
}

// A strip of 18-pixel cells on a key colour (magenta for the toolbar, list background for the palette).
QImage GlyphStrip(const std::vector<int>& kinds, const QColor& ink, const QColor& key)
{
    // Opaque, 18 px per kind and 16 high, on the key colour; the glyphs are antialiased against
    // that key, so their edge pixels blend toward it. The 28 toolbar kinds give a 504 x 16 strip.
    QImage img(18 * static_cast<int>(kinds.size()), 16, QImage::Format_RGB32);
    img.fill(key);
    QPainter g(&img);
    g.setRenderHint(QPainter::Antialiasing, true);
    for (std::size_t i = 0; i < kinds.size(); ++i)
        DrawGlyph(g, kinds[i], ink, QRectF(18.0 * i, 0, 18, 16));
    return img;
}

// A 22 x 21 button face with a glyph: normal, pressed, hover, disabled, checked normal/pressed/hover.
QImage GlyphButton(const Palette& p, int kind, int state)
{
    QImage img = NewImage(22, 21);
    Paint(img, [&](QPainter& g) {
        // Checked (4 to 6) and pressed states get the soft accent face, hover the list colour and
        // the rest listBk; any of hover, pressed or checked adds an accent border, and the
        // disabled state 3 draws the glyph grey.
        const bool checked = state >= 4;
        const bool hover = state == 2 || state == 6, pressed = state == 1 || state == 5;
        g.setPen(Qt::NoPen);
        g.setBrush(pressed || checked ? p.accentSoft : hover ? p.list : p.listBk);
        g.drawRoundedRect(QRectF(0.5, 0.5, 21, 20), 3, 3);
        if (hover || pressed || checked) {
            g.setPen(QPen(p.accent, 1));
            g.setBrush(Qt::NoBrush);
            g.drawRoundedRect(QRectF(0.5, 0.5, 21, 20), 3, 3);
        }
        // The 18 x 16 glyph cell is placed at (2, 2.5) to centre it in the 22 x 21 face.
        DrawGlyph(g, kind, state == 3 ? QColor(160, 160, 160) : (hover ? p.accent : p.accentDark),
                  QRectF(2, 2.5, 18, 16));
    });
    return img;
}

// The full-screen bar's 18 x 18 buttons: 0 dock (a pin), 1 minimise, 2 restore, 3 close.
QImage BarButton(const Palette& p, int kind, bool checked)
{
    QImage img = NewImage(18, 18);
    Paint(img, [&](QPainter& g) {
        g.setPen(Qt::NoPen);
        // checked changes only the face colour and, for the pin, the fill of its head; any kind
        // above 2 draws the close cross.
        g.setBrush(checked ? p.accentSoft : QColor(255, 251, 240));
        g.drawRoundedRect(QRectF(0.5, 0.5, 17, 17), 3, 3);
        g.setPen(QPen(p.accentDark, 1.5));
        g.setBrush(Qt::NoBrush);
        switch (kind) {
        case 0:
            g.setBrush(checked ? p.accentDark : QColor(255, 255, 255));
            g.drawEllipse(QRectF(5.5, 3, 7, 7));
            g.drawLine(QPointF(9, 10), QPointF(9, 15));
            break;
        case 1: g.drawLine(QPointF(4.5, 12.5), QPointF(13.5, 12.5)); break;
        case 2: g.drawRect(QRectF(4.5, 4.5, 9, 9)); break;
        default:
            g.drawLine(QPointF(5, 5), QPointF(13, 13));
            g.drawLine(QPointF(13, 5), QPointF(5, 13));
            break;
        }
    });
    return img;
}

QColor Mix(const QColor& a, const QColor& b, double t)
{
    // A per-channel linear blend in floating point with alpha dropped: t = 0 gives a and 1 gives
    // b; the first skin's accent (43, 108, 214) mixed 0.45 with white gives about (138, 174, 232).
    return QColor::fromRgbF(a.redF() * (1 - t) + b.redF() * t, a.greenF() * (1 - t) + b.greenF() * t,
                            a.blueF() * (1 - t) + b.blueF() * t);
}

// The information bar's band (tiled): mid-tone, so white and dark texts both read on it.
QImage InfoBand(const Palette& p)
{
    QImage img = NewImage(8, 26);
    Paint(img, [&](QPainter& g) {
        QLinearGradient grad(0, 0, 0, 26);
        grad.setColorAt(0, Mix(p.accent, QColor(255, 255, 255), 0.45));
        grad.setColorAt(1, Mix(p.accent, QColor(255, 255, 255), 0.3));
        g.fillRect(img.rect(), grad);
        g.fillRect(QRect(0, 0, 8, 1), p.line);
    });
    return img;
}

// The prompt pop-up's body (stretched): a light panel with an accent edge.
QImage PromptBack(const Palette& p)
{
    QImage img = NewImage(205, 70);
    Paint(img, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing, false);
        g.fillRect(img.rect(), QColor(255, 251, 240));
        g.setPen(p.accent);
        // The rectangle is shrunk by one pixel so the aliased outline's right and bottom edges
        // fall inside the 205 x 70 image.
        g.drawRect(img.rect().adjusted(0, 0, -1, -1));
        g.fillRect(QRect(0, 0, 205, 3), p.accent);
    });
    return img;
}

void WriteWhiteboardImages(SkinWriter& w)
{
    const Palette& p = w.P();
    // The toolbar's 28 buttons in their order (the palette button's own cell shows the pencil).
    const std::vector<int> toolbar = {GNew,         GOpen,    GSave, GErase,    GSelect, GPencil,    GPencil,
                                      GPen,         GLine,    GRect, GRectFill, GRound,  GRoundFill, GEllipse,
                                      GEllipseFill, GPolygon, GIcon, GArrow,    GText,   GColor,     GFont,
                                      GProps,       GBlank,   GPrev, GBlank,    GNext,   GFull,      GClose};
    const QColor magenta(255, 0, 255);
    // Three toolbar strips that differ only in ink: accentDark, accent and grey, all on magenta.
    w.Save(552, GlyphStrip(toolbar, p.accentDark, magenta));
    w.Save(550, GlyphStrip(toolbar, p.accent, magenta));
    w.Save(551, GlyphStrip(toolbar, QColor(165, 165, 165), magenta));
    // The palette's 13 cells: icon, line, arrow, rectangle, filled, ellipse, filled, rounded, filled, polygon,
    // pencil, pen, text.
    w.Save(553, GlyphStrip({GIcon, GLine, GArrow, GRect, GRectFill, GEllipse, GEllipseFill, GRound, GRoundFill,
                            GPolygon, GPencil, GPen, GText},
                           p.accentDark, p.listBk));
    // GlyphButton states 0 to 6 go to these ids in turn, so state 1 (pressed) is 562 and state 2
    // (hover) 561, and the checked states 4 to 6 are 564, 566 and 565.
    const int full[7] = {560, 562, 561, 563, 564, 566, 565};
    for (int i = 0; i < 7; ++i)
        w.Save(full[i], GlyphButton(p, GFull, i));
    // The close button has only states 0 to 3: normal 556, pressed 558, hover 557, disabled 559.
    const int close[4] = {556, 558, 557, 559};
    for (int i = 0; i < 4; ++i)
        w.Save(close[i], GlyphButton(p, GClose, i));
}

// ---------------------------------------------------------------- control panel (dialog 229)

enum PanelGlyph {
    PMic,
    PLeave,
    PPresent,
    PUpload,
    PMonitor,
    PChat,
    PFull,
    PGrid,
    PMinimise,
    PMaximise,
    PRestore,
    PClose,
    PPlay,
    PPause,
    POpen,
    PSpeaker,
    PMuted,
    PQuality
};

// Unlike DrawGlyph, positions are fractions of r through P, so one shape fits a 20 x 20 slot or a
// whole window button; it leaves its pen and brush set on the painter, and each caller draws the
// glyph last.
void DrawPanelGlyph(QPainter& g, PanelGlyph kind, const QColor& c, const QRectF& r)
{
    QPen pen(c, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    g.setPen(pen);
    g.setBrush(Qt::NoBrush);
    const qreal x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // P(0.5, 0.5) is the centre of r; with r = (7, 20, 20, 20), P(0.36, 0.08) maps to (14.2,
    // 21.6).
    auto P = [&](qreal fx, qreal fy) { return QPointF(x + fx * w, y + fy * h); };
    switch (kind) {
    case PMic:
        g.drawRoundedRect(QRectF(P(0.36, 0.08), P(0.64, 0.58)), 0.14 * w, 0.14 * w);
        g.drawArc(QRectF(P(0.22, 0.28), P(0.78, 0.74)), 180 * 16, 180 * 16);
        g.drawLine(P(0.5, 0.74), P(0.5, 0.9));
        g.drawLine(P(0.34, 0.9), P(0.66, 0.9));
        break;
    case PLeave:
        g.drawPolyline(QPolygonF({P(0.5, 0.12), P(0.16, 0.12), P(0.16, 0.88), P(0.5, 0.88)}));
        g.drawLine(P(0.38, 0.5), P(0.9, 0.5));
        g.drawPolyline(QPolygonF({P(0.72, 0.32), P(0.9, 0.5), P(0.72, 0.68)}));
        break;
    case PPresent:
        g.drawRect(QRectF(P(0.1, 0.1), P(0.9, 0.62)));
        g.drawLine(P(0.5, 0.62), P(0.5, 0.78));
        g.drawLine(P(0.3, 0.92), P(0.5, 0.78));
        g.drawLine(P(0.7, 0.92), P(0.5, 0.78));
        g.drawPolyline(QPolygonF({P(0.26, 0.48), P(0.44, 0.32), P(0.58, 0.42), P(0.76, 0.24)}));
        break;
    case PUpload:
        g.drawLine(P(0.5, 0.12), P(0.5, 0.66));
        g.drawPolyline(QPolygonF({P(0.28, 0.34), P(0.5, 0.12), P(0.72, 0.34)}));
        g.drawPolyline(QPolygonF({P(0.12, 0.6), P(0.12, 0.88), P(0.88, 0.88), P(0.88, 0.6)}));
        break;
    case PMonitor:
        g.drawRoundedRect(QRectF(P(0.08, 0.12), P(0.92, 0.7)), 2, 2);
        g.drawLine(P(0.5, 0.7), P(0.5, 0.86));
        g.drawLine(P(0.3, 0.88), P(0.7, 0.88));
        break;
    case PChat:
        g.drawRoundedRect(QRectF(P(0.08, 0.14), P(0.92, 0.68)), 4, 4);
        g.drawPolyline(QPolygonF({P(0.3, 0.68), P(0.24, 0.9), P(0.48, 0.68)}));
        break;
    case PFull:
        g.drawPolyline(QPolygonF({P(0.1, 0.36), P(0.1, 0.1), P(0.36, 0.1)}));
        g.drawPolyline(QPolygonF({P(0.64, 0.1), P(0.9, 0.1), P(0.9, 0.36)}));
        g.drawPolyline(QPolygonF({P(0.9, 0.64), P(0.9, 0.9), P(0.64, 0.9)}));
        g.drawPolyline(QPolygonF({P(0.36, 0.9), P(0.1, 0.9), P(0.1, 0.64)}));
        break;
    case PGrid:
        g.drawRect(QRectF(P(0.1, 0.1), P(0.9, 0.9)));
        g.drawLine(P(0.5, 0.1), P(0.5, 0.9));
        g.drawLine(P(0.1, 0.5), P(0.9, 0.5));
        break;
    case PMinimise: g.drawLine(P(0.3, 0.66), P(0.7, 0.66)); break;
    case PMaximise: g.drawRect(QRectF(P(0.3, 0.28), P(0.7, 0.7))); break;
    case PRestore:
        g.drawRect(QRectF(P(0.26, 0.38), P(0.62, 0.74)));
        g.drawPolyline(QPolygonF({P(0.38, 0.38), P(0.38, 0.26), P(0.74, 0.26), P(0.74, 0.62), P(0.62, 0.62)}));
        break;
    case PClose:
        g.drawLine(P(0.32, 0.3), P(0.68, 0.7));
        g.drawLine(P(0.68, 0.3), P(0.32, 0.7));
        break;
    case PPlay:
        g.setBrush(c);
        g.drawPolygon(QPolygonF({P(0.34, 0.24), P(0.74, 0.5), P(0.34, 0.76)}));
        break;
    case PPause:
        g.setBrush(c);
        g.drawRect(QRectF(P(0.32, 0.26), P(0.42, 0.74)));
        g.drawRect(QRectF(P(0.58, 0.26), P(0.68, 0.74)));
        break;
    case POpen:
        g.drawPolyline(QPolygonF(
            {P(0.2, 0.78), P(0.2, 0.26), P(0.42, 0.26), P(0.5, 0.36), P(0.8, 0.36), P(0.8, 0.78), P(0.2, 0.78)}));
        break;
    case PSpeaker:
    // Speaker and muted share the filled body; only what lies to its right differs, a wave arc or
    // a cross.
    case PMuted:
        g.setBrush(c);
        g.drawPolygon(QPolygonF({P(0.2, 0.4), P(0.34, 0.4), P(0.52, 0.24), P(0.52, 0.76), P(0.34, 0.6), P(0.2, 0.6)}));
        g.setBrush(Qt::NoBrush);
        if (kind == PSpeaker) {
            g.drawArc(QRectF(P(0.42, 0.32), P(0.7, 0.68)), -50 * 16, 100 * 16);
        } else {
            g.drawLine(P(0.62, 0.38), P(0.82, 0.62));
            g.drawLine(P(0.82, 0.38), P(0.62, 0.62));
        }
        break;
    case PQuality:
        // Three rising bars.
        g.setBrush(c);
        g.drawRect(QRectF(P(0.24, 0.58), P(0.34, 0.74)));
        g.drawRect(QRectF(P(0.45, 0.44), P(0.55, 0.74)));
        g.drawRect(QRectF(P(0.66, 0.28), P(0.76, 0.74)));
        break;
    }
}

// The panel's face: a dark band the white captions stand on.
QImage PanelBand(const Palette& p, int w, int h)
{
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing, false);
        // The title colours fill the top 38 % and the band darkens toward the bottom, ending in a
        // still darker one-pixel row.
        QLinearGradient grad(0, 0, 0, h);
        grad.setColorAt(0, p.titleTop);
        grad.setColorAt(0.38, p.titleBottom);
        grad.setColorAt(1, p.accentDark.darker(125));
        g.fillRect(0, 0, w, h, grad);
        g.fillRect(0, h - 1, w, 1, p.accentDark.darker(160));
    });
    return img;
}

// state: 0 normal, 1 pressed, 2 hover, 3 disabled, 4 checked normal, 5 checked pressed, 6 checked hover.
QImage LargeButton(PanelGlyph glyph, int state)
{
    QImage img = NewImage(106, 46);
    Paint(img, [&](QPainter& g) {
        const bool checked = state >= 4;
        const bool hover = state == 2 || state == 6, pressed = state == 1 || state == 5;
        const QRectF face(1.5, 3.5, 103, 40);
        if (hover || pressed || checked) {
            // pressed is tested first, so checked pressed (5) gets the dark fill and checked hover
            // (6) the hover fill; only checked normal (4) uses the faintest white, and its border
            // is brighter (alpha 120 against 80).
            QColor fill = pressed ? QColor(0, 0, 0, 70) : hover ? QColor(255, 255, 255, 46) : QColor(255, 255, 255, 26);
            g.setPen(QPen(QColor(255, 255, 255, checked ? 120 : 80), 1));
            g.setBrush(fill);
            g.drawRoundedRect(face, 5, 5);
        }
        const QColor ink = state == 3 ? QColor(160, 170, 185) : QColor(255, 255, 255);
        // The glyph always sits in the 20 x 20 square at (7, 20), white unless disabled.
        DrawPanelGlyph(g, glyph, ink, QRectF(7, 20, 20, 20));
    });
    return img;
}

// A button on a dark band, w x h: a light face while hovered or pressed (red for close).
QImage WindowButton(PanelGlyph glyph, int state, int w = 26, int h = 20)
{
    QImage img = NewImage(w, h);
    Paint(img, [&](QPainter& g) {
        // Only hover and pressed paint a face, and checked states map onto the same tests through
        // 5 and 6, so checked normal (4) looks exactly like normal; the close glyph's face is red,
        // the others translucent white.
        const bool hover = state == 2 || state == 6, pressed = state == 1 || state == 5;
        if (hover || pressed) {
            g.setPen(Qt::NoPen);
            g.setBrush(glyph == PClose ? QColor(232, 17, 35, pressed ? 255 : 220)
                                       : QColor(255, 255, 255, pressed ? 40 : 60));
            g.drawRoundedRect(QRectF(1, 1, w - 2, h - 2), 3, 3);
        }
        DrawPanelGlyph(g, glyph, QColor(255, 255, 255), QRectF(1, 0, w - 2, h));
    });
    return img;
}

// A menu bar item 62 x 26: kind 0 normal, 1 first, 2 the fifth, 3 hot.
QImage MenuBarItem(const Palette& p, int kind)
{
    QImage img = NewImage(62, 26);
    Paint(img, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing, false);
        QLinearGradient grad(0, 0, 0, 26);
        grad.setColorAt(0, p.titleTop);
        grad.setColorAt(1, p.titleBottom);
        g.fillRect(0, 0, 62, 26, grad);
        if (kind == 3) {
            g.setRenderHint(QPainter::Antialiasing, true);
            g.setPen(Qt::NoPen);
            g.setBrush(QColor(255, 255, 255, 56));
            g.drawRoundedRect(QRectF(2, 3, 58, 21), 4, 4);
            // return leaves only the lambda: the hot item gets its highlight and no separator
            // lines.
            return;
        }
        // Thin separators between the items.
        g.fillRect(61, 7, 1, 13, QColor(255, 255, 255, 60));
        if (kind == 1)
            g.fillRect(0, 7, 1, 13, QColor(255, 255, 255, 60));
    });
    return img;
}

// A white ring with an accent centre and the name in bold 16 px white text from x = 36; main
// passes a second name for the player's logo file.
QImage Logo(const Palette& p, const QString& name = QStringLiteral("Quvelan"))
{
    QImage img = NewImage(150, 30);
    Paint(img, [&](QPainter& g) {
        g.setPen(Qt::NoPen);
        g.setBrush(QColor(255, 255, 255));
        g.drawEllipse(QRectF(10, 5, 20, 20));
        g.setBrush(p.accent);
        g.drawEllipse(QRectF(15, 10, 10, 10));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPixelSize(16);
        font.setBold(true);
        g.setFont(font);
        g.setPen(QColor(255, 255, 255));
        g.drawText(QRectF(36, 2, 112, 26), Qt::AlignVCenter | Qt::AlignLeft, name);
    });
    return img;
}

// The right-hand decoration of a band h high: the band with a soft light sweep.
QImage BandEnd(const Palette& p, int h)
{
    // Reuses PanelBand at 120 px wide and adds a left-to-right white sweep up to alpha 34,
    // stopping above the dark bottom row so that row stays as PanelBand drew it.
    QImage right = PanelBand(p, 120, h);
    Paint(right, [&](QPainter& g) {
        QLinearGradient sweep(0, 0, 120, 0);
        sweep.setColorAt(0, QColor(255, 255, 255, 0));
        sweep.setColorAt(1, QColor(255, 255, 255, 34));
        g.fillRect(0, 0, 120, h - 1, sweep);
    });
    return right;
}

void WriteControlPanelImages(SkinWriter& w)
{
    const Palette& p = w.P();
    // The 81 px band and its end piece 223 are painted with the same gradient height, so their
    // colours meet row for row.
    w.Save(221, PanelBand(p, 8, 81));
    w.Save(203, Logo(p));
    w.Save(223, BandEnd(p, 81));
    w.Save(224, PanelBand(p, 8, 30));
    // Menu bar items: 217 normal, 218 first, 219 fifth, 220 hot.
    for (int kind = 0; kind < 4; ++kind)
        w.Save(217 + kind, MenuBarItem(p, kind));
    // Window buttons: minimise 205 normal, 206 hover, 207 pressed; maximise 208-210 and restore 211-213
    // (checked); close 214-216.
    const int order[3] = {0, 2, 1};
    for (int i = 0; i < 3; ++i) {
        w.Save(205 + i, WindowButton(PMinimise, order[i]));
        w.Save(208 + i, WindowButton(PMaximise, order[i]));
        w.Save(211 + i, WindowButton(PRestore, order[i] + 4));
        w.Save(214 + i, WindowButton(PClose, order[i]));
    }
    // Large buttons: normal, pressed, hover, disabled, checked normal, checked pressed, checked hover.
    struct Large {
        PanelGlyph glyph;
        int ids[7];
    };
    // Ids follow LargeButton's state order, so the mic's pressed picture is 402 and its hover 401;
    // a zero marks a state the button has no picture for, and the loop skips it.
    const Large large[] = {
        {PMic, {400, 402, 401, 403, 404, 406, 405}},     {PLeave, {407, 408, 409, 410, 0, 0, 0}},
        {PPresent, {411, 412, 413, 414, 415, 416, 417}}, {PUpload, {418, 419, 420, 421, 0, 0, 0}},
        {PMonitor, {429, 430, 431, 432, 0, 0, 0}},       {PChat, {437, 438, 439, 440, 433, 434, 435}},
        {PFull, {441, 442, 443, 444, 0, 0, 0}},          {PGrid, {445, 446, 447, 448, 0, 0, 0}},
    };
    for (const Large& button : large)
        for (int state = 0; state < 7; ++state)
            if (button.ids[state] != 0)
                w.Save(button.ids[state], LargeButton(button.glyph, state));
}

// The recording player: caption band 502 with its right end 504, control band 500 (the
// bar shows it from row 22), panel band 505, position channel 506/507 and thumb 187, and
// the control buttons (normal, pressed, hover; checked normal, pressed, hover).
void WritePlayerImages(SkinWriter& w)
{
    const Palette& p = w.P();
    w.Save(502, PanelBand(p, 8, 49));
    w.Save(504, BandEnd(p, 49));
    w.Save(500, PanelBand(p, 8, 57));
    // The panel band is a light accent gradient with a line-coloured bottom row, unlike the dark
    // bands above it.
    QImage panel = NewImage(8, 30);
    Paint(panel, [&](QPainter& g) {
        QLinearGradient grad(0, 0, 0, 30);
        grad.setColorAt(0, p.accentSoft.lighter(104));
        grad.setColorAt(1, p.accentSoft);
        g.fillRect(0, 0, 8, 30, grad);
        g.fillRect(0, 29, 8, 1, p.line);
    });
    w.Save(505, panel);
    // The channel is drawn one to one, never stretched: as wide as a large screen.
    w.Save(506, SliderChannel(p, 2560, 12, false));
    w.Save(507, SliderChannel(p, 2560, 12, true));
    // The same 9 x 12 thumb that WriteSkin saves as 123.
    w.Save(187, SliderThumb(p, 9, 12));
    struct Button {
        PanelGlyph glyph, checkedGlyph;
        int ids[6];
    };
    const Button buttons[] = {
        {PPlay, PPlay, {150, 152, 151, 0, 0, 0}},          {PPause, PPause, {157, 158, 156, 0, 0, 0}},
        {POpen, POpen, {161, 159, 160, 0, 0, 0}},          {PSpeaker, PMuted, {165, 166, 164, 162, 163, 0}},
        {PFull, PRestore, {181, 183, 182, 184, 186, 185}},
    };
    // ids[i] goes with states[i]: the first three are unchecked normal, pressed and hover with
    // glyph, the last three checked with checkedGlyph, so when checked the full-screen button
    // shows the restore glyph and the speaker the muted one.
    const int states[6] = {0, 1, 2, 4, 5, 6};
    for (const Button& b : buttons)
        for (int i = 0; i < 6; ++i)
            if (b.ids[i] != 0)
                w.Save(b.ids[i], WindowButton(i < 3 ? b.glyph : b.checkedGlyph, states[i], 22, 21));
}

// The media-share panel shares the player's buttons; its own are the quality button
// (normal 176, pressed 178, hover 177) and the position channel 179/180.
void WriteMediaShareImages(SkinWriter& w)
{
    const Palette& p = w.P();
    const int ids[3] = {176, 178, 177};
    for (int state = 0; state < 3; ++state)
        w.Save(ids[state], WindowButton(PQuality, state, 22, 21));
    // The same 2560-wide channels as 506 and 507, saved again under the panel's own ids.
    w.Save(179, SliderChannel(p, 2560, 12, false));
    w.Save(180, SliderChannel(p, 2560, 12, true));
}

// The picture of an empty video cell: a camera on a soft card.
QImage EmptyCell(const Palette& p)
{
    QImage img = NewImage(96, 72);
    Paint(img, [&](QPainter& g) {
        g.setPen(QPen(p.line, 1));
        g.setBrush(p.accentSoft);
        g.drawRoundedRect(QRectF(0.5, 0.5, 95, 71), 8, 8);
        g.setPen(QPen(p.accent, 3));
        g.setBrush(Qt::NoBrush);
        // A camera body outlined 3 px wide with a filled lens triangle to its right.
        g.drawRoundedRect(QRectF(22, 24, 36, 26), 4, 4);
        g.setBrush(p.accent);
        g.drawPolygon(QPolygonF({QPointF(60, 32), QPointF(74, 25), QPointF(74, 49), QPointF(60, 42)}));
    });
    return img;
}

// Member list rows (29 px): the icons of role, presenter, speech and camera, 20 x 24
// each, the same in both looks; the row backgrounds; the panel's top and bottom edges.
enum MemberGlyph {
    MChair,
    MAttendee,
    MOther,
    MPresenterWaiting,
    MPresenter,
    MSpeechWaiting,
    MSpeaking,
    MSpeakingInGroup,
    MCamera,
    MCameraLive,
    MCameras,
    MCamerasLive
};

// A head circle and a rounded shoulder shape inside a 17 x 17 box at (x, y).
void DrawPerson(QPainter& g, const QColor& c, qreal x, qreal y)
{
    g.setPen(Qt::NoPen);
    g.setBrush(c);
    g.drawEllipse(QRectF(x + 5, y + 2, 7, 7));
    QPainterPath body;
    body.moveTo(x + 2, y + 17);
    body.cubicTo(x + 2, y + 10.5, x + 15, y + 10.5, x + 15, y + 17);
    body.closeSubpath();
    g.drawPath(body);
}

// A 10 x 8 rounded body with a triangular lens just to its right, 14 px across in all.
void DrawCamera(QPainter& g, const QColor& c, qreal x, qreal y)
{
    g.setPen(Qt::NoPen);
    g.setBrush(c);
    g.drawRoundedRect(QRectF(x, y, 10, 8), 1.5, 1.5);
    QPainterPath lens;
    lens.moveTo(x + 10.5, y + 4);
    lens.lineTo(x + 14, y + 1.5);
    lens.lineTo(x + 14, y + 6.5);
    lens.closeSubpath();
    g.drawPath(lens);
}

QImage MemberIcon(const Palette& p, MemberGlyph kind)
{
    QImage img = NewImage(20, 24);
    // Live, speaking, group and grey are fixed colours, so those states look the same in every
    // skin; only the accents come from the palette.
    const QColor live(214, 58, 48), talk(40, 150, 72), group(128, 80, 190), grey(150, 158, 170);
    Paint(img, [&](QPainter& g) {
        switch (kind) {
        case MChair:
            DrawPerson(g, p.accentDark, 1, 4);
            g.setBrush(QColor(236, 172, 32));
            g.drawPolygon(
                QPolygonF({QPointF(12, 3), QPointF(14, 6), QPointF(17, 3.5), QPointF(16.5, 8.5), QPointF(12.5, 8.5)}));
            break;
        case MAttendee: DrawPerson(g, p.accent, 1, 4); break;
        case MOther: DrawPerson(g, grey, 1, 4); break;
        case MPresenterWaiting:
        case MPresenter: {
            const QColor c = kind == MPresenter ? p.accentDark : grey;
            QPen pen(c, 1.6);
            pen.setJoinStyle(Qt::RoundJoin);
            g.setPen(pen);
            g.setBrush(kind == MPresenter ? p.accentSoft : QColor(Qt::transparent));
            g.drawRect(QRectF(2.5, 5.5, 15, 10));
            g.drawLine(QPointF(10, 15.5), QPointF(10, 19));
            g.drawLine(QPointF(6.5, 20.5), QPointF(13.5, 20.5));
            if (kind == MPresenter) {
                g.setPen(QPen(c, 1.4));
                g.drawPolyline(QPolygonF({QPointF(5, 13), QPointF(8.5, 9.5), QPointF(11, 11.5), QPointF(15, 8)}));
            }
            break;
        }
        case MSpeechWaiting:
        case MSpeaking:
        case MSpeakingInGroup: {
            const QColor c = kind == MSpeechWaiting ? grey : kind == MSpeaking ? talk : group;
            // MicGlyph is laid out for a 21 x 21 cell; the shift moves it half a pixel left and 2
            // px down in this 20 x 24 cell.
            g.translate(-0.5, 2);
            MicGlyph(g, c);
            if (kind == MSpeechWaiting) {
                g.setPen(Qt::NoPen);
                g.setBrush(c);
                // Three small dots to the right of the mic, only in the waiting state.
                for (int i = 0; i < 3; ++i)
                    g.drawEllipse(QRectF(15.5, 4 + i * 3.5, 2, 2));
            }
            break;
        }
        case MCamera:
        case MCameraLive:
            DrawCamera(g, p.accent, 2, 8);
            if (kind == MCameraLive) {
                g.setBrush(live);
                g.drawEllipse(QRectF(13, 14, 6, 6));
            }
            break;
        case MCameras:
        case MCamerasLive:
            // Two cameras: a lighter one behind, up and to the right, and a full accent one in
            // front, lower and to the left.
            DrawCamera(g, p.accent.lighter(135), 5, 5);
            DrawCamera(g, p.accent, 1, 10);
            if (kind == MCamerasLive) {
                g.setBrush(live);
                g.drawEllipse(QRectF(13, 15, 6, 6));
            }
            break;
        }
    });
    return img;
}

QImage MemberRow(const Palette& p, bool receiving)
{
    QImage img = NewImage(200, 29);
    Paint(img, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing, false);
        // A receiving row takes the soft accent with a 3 px accent stripe at the left; both kinds
        // end in a lighter line row, which separates stacked 29 px rows.
        g.fillRect(0, 0, 200, 29, receiving ? p.accentSoft : p.list);
        if (receiving)
            g.fillRect(0, 0, 3, 29, p.accent);
        g.fillRect(0, 28, 200, 1, p.line.lighter(112));
    });
    return img;
}

QImage PanelEdge(const Palette& p, int h, bool top)
{
    QImage img = NewImage(205, h);
    Paint(img, [&](QPainter& g) {
        g.setRenderHint(QPainter::Antialiasing, false);
        g.fillRect(0, 0, 205, h, p.listBk);
        // top picks whether the line is the first row or the last.
        g.fillRect(0, top ? 0 : h - 1, 205, 1, p.line);
    });
    return img;
}

void WriteMemberListImages(SkinWriter& w)
{
    const Palette& p = w.P();
    struct Icon {
        int id;
        MemberGlyph glyph;
    };
    const Icon icons[] = {
        {317, MAttendee},         {319, MCamera},   {321, MCameraLive},    {323, MCameras},
        {325, MCamerasLive},      {327, MChair},    {329, MOther},         {331, MPresenter},
        {333, MPresenterWaiting}, {335, MSpeaking}, {337, MSpeechWaiting}, {339, MSpeakingInGroup},
    };
    for (const Icon& icon : icons) {
        const QImage img = MemberIcon(p, icon.glyph);
        // The same picture goes under id and id + 1, so normal and receiving rows show identical
        // icons.
        w.Save(icon.id, img);      // normal
        w.Save(icon.id + 1, img);  // receiving
    }
    w.Save(343, MemberRow(p, false));
    w.Save(344, MemberRow(p, true));
    w.Save(341, PanelEdge(p, 8, true));
    w.Save(342, PanelEdge(p, 10, false));
}

// The chat panel's colour button, 22 x 22: a face with four paint dots; face as ButtonFace.
QImage ColourButton(const Palette& p, Face face)
{
    // Four fixed-colour dots of radius 3 at (8, 8), (14, 8), (8, 14) and (14, 14) on top of a 22 x
    // 22 ButtonFace.
    QImage img = ButtonFace(p, 22, 22, face);
    Paint(img, [&](QPainter& g) {
        const QColor dots[4] = {QColor(226, 54, 54), QColor(250, 180, 40), QColor(46, 160, 67), QColor(43, 108, 214)};
        g.setPen(Qt::NoPen);
        for (int i = 0; i < 4; ++i) {
            g.setBrush(dots[i]);
            g.drawEllipse(QPointF(i % 2 == 0 ? 8 : 14, i < 2 ? 8 : 14), 3, 3);
        }
    });
    return img;
}

// The camera pad's 13 x 13 buttons: an arrow, a plus or minus, or a cross; active while
// hovered or pressed.
enum PadGlyph { PadLeft, PadRight, PadUp, PadDown, PadZoomIn, PadZoomOut, PadClose };

QImage PadButton(const Palette& p, PadGlyph glyph, bool active)
{
    QImage img = NewImage(13, 13);
    Paint(img, [&](QPainter& g) {
        g.setPen(QPen(active ? p.accentDark : QColor(170, 178, 190), 1));
        g.setBrush(active ? p.accent : QColor(250, 251, 253));
        g.drawRoundedRect(QRectF(0.5, 0.5, 12, 12), 2.5, 2.5);
        const QColor ink = active ? QColor(255, 255, 255) : QColor(60, 66, 76);
        g.setPen(Qt::NoPen);
        g.setBrush(ink);
        const QPointF c(6.5, 6.5);
        QPolygonF arrow;
        switch (glyph) {
        case PadLeft: arrow << QPointF(3.5, 6.5) << QPointF(8.5, 3) << QPointF(8.5, 10); break;
        case PadRight: arrow << QPointF(9.5, 6.5) << QPointF(4.5, 3) << QPointF(4.5, 10); break;
        case PadUp: arrow << QPointF(6.5, 3.5) << QPointF(3, 8.5) << QPointF(10, 8.5); break;
        case PadDown: arrow << QPointF(6.5, 9.5) << QPointF(3, 4.5) << QPointF(10, 4.5); break;
        default: break;
        }
        // Arrows are filled triangles and return early; other glyphs go on to strokes: the cross
        // for PadClose, otherwise a horizontal bar with a vertical one added only for PadZoomIn,
        // so PadZoomOut is the bar alone.
        if (!arrow.isEmpty()) {
            g.drawPolygon(arrow);
            return;
        }
        QPen pen(ink, 1.6);
        pen.setCapStyle(Qt::RoundCap);
        g.setPen(pen);
        if (glyph == PadClose) {
            g.drawLine(c + QPointF(-3, -3), c + QPointF(3, 3));
            g.drawLine(c + QPointF(3, -3), c + QPointF(-3, 3));
            return;
        }
        g.drawLine(c + QPointF(-3.5, 0), c + QPointF(3.5, 0));
        if (glyph == PadZoomIn)
            g.drawLine(c + QPointF(0, -3.5), c + QPointF(0, 3.5));
    });
    return img;
}

void WriteChatAndPadImages(SkinWriter& w)
{
    const Palette& p = w.P();
    // Chat tab selected 250, normal 251; system tab 252, 253.
    for (int base : {250, 252}) {
        w.Save(base, TabButton(p, 45, 22, true));
        w.Save(base + 1, TabButton(p, 45, 22, false));
    }
    w.Save(254, ColourButton(p, Face::Normal));
    w.Save(255, ColourButton(p, Face::Hover));
    w.Save(256, ColourButton(p, Face::Pressed));
    // Each entry's normal id is followed by its active id, painted with the accent face and white
    // ink.
    const struct {
        int normal;
        PadGlyph glyph;
    } pad[] = {{450, PadClose},   {452, PadDown},  {454, PadZoomIn}, {456, PadLeft},
               {458, PadZoomOut}, {460, PadRight}, {462, PadUp}};
    for (const auto& b : pad) {
        w.Save(b.normal, PadButton(p, b.glyph, false));
        w.Save(b.normal + 1, PadButton(p, b.glyph, true));
    }
}

bool WriteSkin(const QString& root, const Palette& p)
{
    const QString folder = root + QLatin1Char('/') + QLatin1String(p.name);
    // mkpath's result is not checked; if the folder is missing, every Save fails and Ok() reports
    // it.
    QDir().mkpath(folder);
    SkinWriter w(folder, p);
    w.Save(110, TitlePiece(p, 10));
    w.Save(111, TitlePiece(p, 16));
    w.Save(112, TitlePiece(p, 10));
    w.Save(113, BottomPiece(p, 6, 0));
    w.Save(114, BottomPiece(p, 8, -1));
    w.Save(115, BottomPiece(p, 6, 5));
    // Ids 116 to 119 take pressed, disabled, hover and normal in that order, unlike the pop-up
    // buttons 124 to 127.
    const Face order[4] = {Face::Pressed, Face::Disabled, Face::Hover, Face::Normal};
    for (int i = 0; i < 4; ++i)
        w.Save(116 + i, ButtonFace(p, 55, 22, order[i]));
    // Pop-up buttons: normal 124, pressed 126, hover 125, disabled 127.
    w.Save(124, ButtonFace(p, 60, 22, Face::Normal));
    w.Save(125, ButtonFace(p, 60, 22, Face::Hover));
    w.Save(126, ButtonFace(p, 60, 22, Face::Pressed));
    w.Save(127, ButtonFace(p, 60, 22, Face::Disabled));
    w.Save(120, CloseButton(p, Face::Normal));
    w.Save(121, CloseButton(p, Face::Hover));
    w.Save(122, CloseButton(p, Face::Pressed));
    w.Save(123, SliderThumb(p, 9, 12));
    w.Save(128, AppIcon(p, 32));
    w.Save(133, ScrollBarCells(p, 14));
    // Hover tip of a list: left end 134, label 135, right end 136.
    w.Save(134, TipPiece(p, 6, 22, -1));
    w.Save(135, TipPiece(p, 4, 22, 0));
    w.Save(136, TipPiece(p, 6, 22, 1));
    // Audio panel: speaker 300-303, microphone 304-307 (checked, normal, checked hover, hover).
    for (int mic = 0; mic < 2; ++mic) {
        const int base = 300 + mic * 4;
        w.Save(base + 0, AudioButton(p, mic, true, false));
        w.Save(base + 1, AudioButton(p, mic, false, false));
        w.Save(base + 2, AudioButton(p, mic, true, true));
        w.Save(base + 3, AudioButton(p, mic, false, true));
    }
    w.Save(308, MeterBack(p, 73, 9));
    w.Save(309, MeterLit(73));
    w.Save(310, SliderChannel(p, 73, 12, false));
    w.Save(311, SliderChannel(p, 73, 12, true));
    // The main window's side tabs: each picture the size of its tab (members 103 x 31,
    // documents 104 x 31), so that the caption, centred on the tab, lies inside it.
    w.Save(313, TabButton(p, 103, 31, true));
    w.Save(314, TabButton(p, 103, 31, false));
    w.Save(315, TabButton(p, 104, 31, true));
    w.Save(316, TabButton(p, 104, 31, false));
    // Each cursor's hot spot goes into the PNG as HotX and HotY text entries, which Qt's PNG
    // writer stores as text chunks.
    for (int id = 900; id <= 903; ++id) {
        int hx = 0, hy = 0;
        QImage cur = Cursor(id, hx, hy);
        cur.setText(QStringLiteral("HotX"), QString::number(hx));
        cur.setText(QStringLiteral("HotY"), QString::number(hy));
        w.Save(id, cur);
    }
    w.Save(132, PromptBack(p));
    w.Save(222, InfoBand(p));
    // Pin checked 467 and unchecked 468, then close 469, minimise 470 and restore 471.
    w.Save(467, BarButton(p, 0, true));
    w.Save(468, BarButton(p, 0, false));
    w.Save(469, BarButton(p, 3, false));
    w.Save(470, BarButton(p, 1, false));
    w.Save(471, BarButton(p, 2, false));
    // The remaining groups write their own ids through the same writer, so any failure among them
    // also reaches Ok().
    WriteWhiteboardImages(w);
    WriteControlPanelImages(w);
    WriteMemberListImages(w);
    WriteChatAndPadImages(w);
    WritePlayerImages(w);
    WriteMediaShareImages(w);
    return w.Ok();
}

// One INI section named <section>_<index> with R, G and B keys as 0 to 255 integers, such as
// [ListCol_0] with R=255, G=255, B=255 for the first skin's list colour.
void WriteColor(QTextStream& out, const char* section, int index, const QColor& c)
{
    out << "[" << section << "_" << index << "]\n"
        << "R=" << c.red() << "\nG=" << c.green() << "\nB=" << c.blue() << "\n\n";
}

// Truncates and rewrites Skin.ini with one ResDetail name section and six colour sections per
// skin, numbered by kSkins position; success is read from the stream's status.
bool WriteSkinTable(const QString& root)
{
    QFile file(root + QStringLiteral("/Skin.ini"));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
        return false;
    QTextStream out(&file);
    out << "; The skins of the suite: folder name and colours per skin number.\n\n";
    int index = 0;
    for (const Palette& p : kSkins) {
        out << "[ResDetail_" << index << "]\nName=" << p.name << "\n\n";
        WriteColor(out, "ListCol", index, p.list);
        WriteColor(out, "ListBKCol", index, p.listBk);
        WriteColor(out, "AudioCol", index, p.audio);
        WriteColor(out, "BackCol", index, p.back);
        WriteColor(out, "LineCol", index, p.line);
        WriteColor(out, "PlayBackCol", index, p.playBack);
        ++index;
    }
    return out.status() == QTextStream::Ok;
}

}  // namespace

int main(int argc, char** argv)
{
    // Exactly one argument, the Skins folder; anything else exits with 2.
    if (argc != 2) {
        std::fprintf(stderr, "usage: qv_skingen <Skins folder>\n");
        return 2;
    }
    // Set before QGuiApplication is built, since the platform plugin is chosen there; offscreen
    // lets it start with no display, and QPainter needs the application for the logo's text.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const QString root = QString::fromLocal8Bit(argv[1]);
    if (!QDir().mkpath(root)) {
        std::fprintf(stderr, "skingen: cannot create %s\n", argv[1]);
        return 1;
    }
    bool ok = true;
    // ok stays on the right of &&, so every skin is still written after a failure.
    for (const Palette& p : kSkins)
        ok = WriteSkin(root, p) && ok;
    // The shared dialog, logo and empty-cell pictures are painted from the first skin only and go
    // straight into the root folder.
    ok = DialogBackground(kSkins[0], 344, 245, 70, false).save(root + QStringLiteral("/Login.png"), "PNG") && ok;
    ok = DialogBackground(kSkins[0], 450, 200, 120, true).save(root + QStringLiteral("/About.png"), "PNG") && ok;
    ok = Logo(kSkins[0]).save(root + QStringLiteral("/Logo.png"), "PNG") && ok;
    ok = Logo(kSkins[0], QStringLiteral("QPlayer")).save(root + QStringLiteral("/QPlayerLogo.png"), "PNG") && ok;
    ok = EmptyCell(kSkins[0]).save(root + QStringLiteral("/VedioBack.png"), "PNG") && ok;
    ok = WriteSkinTable(root) && ok;
    // Exits 1 if any image or the table failed to write.
    return ok ? 0 : 1;
}
