// A text box is drawn at the height, and with the pixels, that a fit measuring every height
// it tries with a fresh layout gives (the largest that fits), laying out with their glyphs
// few of the heights it tries: at its first paint and at every repaint, at 100 % and
// zoomed, after the zoom changes back and forth. A layout draws its glyphs as the text's
// lines lay them out. And the layouts a page draws stay kept
// between repaints however many different texts it holds, while those no longer drawn go.

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "platform/TextCodec.h"
#include "whiteboard/TextObj.h"
#include "whiteboard/ui/WBQtPainter.h"
#include "whiteboard/ui/WBTextLayout.h"
#include "whiteboard/ui/tests/WBTestApp.h"

namespace {

// A canvas painter that notes the height of every text it draws; `fresh` measures each
// height a fit tries with a layout of its own, as nothing were kept.
class NotingPainter : public CWBQtPainter {
public:
    NotingPainter(QPainter& painter, bool fresh) : CWBQtPainter(painter, {0, 0}), m_fresh(fresh) {}
    void Text(WBPoint at, const WBRect& clip, std::string_view gbk, const LOGFONTA& font, COLORREF color) override
    {
        heights.push_back(font.lfHeight);
        CWBQtPainter::Text(at, clip, gbk, font, color);
    }
    WBSize TextExtent(std::string_view gbk, const LOGFONTA& font) override
    {
        ++whole;
        if (!m_fresh)
            return CWBQtPainter::TextExtent(gbk, font);
        const QSize size = CWBTextLayout(QString::fromStdString(qv::GbkToUtf8(gbk)), ToQFont(font)).Size();
        return {size.width(), size.height()};
    }
    std::vector<LONG> heights;
    int whole = 0;  // texts measured with their glyphs' ink

private:
    bool m_fresh;
};

struct FitCase {
    const char* name;
    const char* text;
    WBRect box;
    LONG fontHeight;
    bool boldItalic;
};

const FitCase kFitCases[] = {
    {"fits", "白板 text", {10, 10, 130, 40}, -15, false},
    {"too_narrow", "今天讨论白板与文件共享的问题", {10, 10, 90, 32}, -15, false},
    {"too_low_three_lines", "第一行\r\nline two\r\n第3项 file", {0, 0, 200, 30}, -15, false},
    {"bold_italic_too_narrow", "Meeting notes: whiteboard", {5, 5, 80, 30}, -20, true},
    {"no_font_height_two_lines", "白板\r\ncd", {0, 0, 100, 50}, 0, false},
    {"large_font", "字 Ag", {0, 0, 500, 300}, -200, false},
    {"nothing_fits", "白板 text", {0, 0, 5, 5}, -15, false},
};

// Zoom numerators over 100, drawn in this order: each is a first paint, a repaint or a
// return to a zoom drawn before.
const int kZooms[] = {100, 50, 100, 150, 73, 150, 250, 100};

std::unique_ptr<CTextObj> MakeText(const FitCase& c)
{
    auto text = std::make_unique<CTextObj>(1);
    text->SetBox(c.box);
    LOGFONTA font{};
    font.lfHeight = c.fontHeight;
    font.lfWeight = c.boldItalic ? 700 : 400;
    font.lfItalic = c.boldItalic ? 1 : 0;
    text->SetFont(&font);
    text->SetText(c.text);
    const COLORREF blue = 0xFF0000;
    text->SetColor(&blue);
    return text;
}

QImage Drawn(const CTextObj& text, int zoom, std::vector<LONG>& heights, bool fresh, int* whole = nullptr)
{
    QImage image(800, 700, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter qp(&image);
    NotingPainter painter(qp, fresh);
    if (zoom == 100)
        text.Draw(painter);
    else
        text.DrawScaled(painter, zoom, 100);
    heights.insert(heights.end(), painter.heights.begin(), painter.heights.end());
    if (whole)
        *whole = painter.whole;
    return image;
}

class WBTextFit : public ::testing::TestWithParam<FitCase> {
protected:
    static void SetUpTestSuite() { WBTestApp(); }
};

TEST_P(WBTextFit, HeightAndPixelsAsAFitThatMeasuresEveryTry)
{
    const FitCase& c = GetParam();
    const auto text = MakeText(c);
    for (const int zoom : kZooms) {
        std::vector<LONG> drawn, reference;
        int whole = 0;
        const QImage image = Drawn(*text, zoom, drawn, false, &whole);
        // Heights the lines alone rule out are not laid out with their glyphs: the one drawn
        // and, now and then, one beside it are; zoomed, the text at its page height too.
        EXPECT_LE(whole, zoom == 100 ? 2 : 3) << "zoom " << zoom;
        // Measured afresh at every try, by a box that never drew before.
        const QImage expected = Drawn(*MakeText(c), zoom, reference, true);
        ASSERT_EQ(drawn.size(), 1u);
        ASSERT_EQ(reference.size(), 1u);
        EXPECT_EQ(drawn[0], reference[0]) << "zoom " << zoom;
        EXPECT_TRUE(image == expected) << "zoom " << zoom;
        if (c.box.right - c.box.left > 20) {
            QImage blank(expected.size(), expected.format());
            blank.fill(Qt::white);
            EXPECT_FALSE(expected == blank) << "zoom " << zoom << ": the text is drawn";
        }
    }
    // At 100 % the height is the largest one at which the text fits, measuring every height
    // up to the font's: whatever search a member's client runs finds it.
    if (c.fontHeight != 0) {
        const WBSize room = CTextObj::TextRoom({c.box.right - c.box.left, c.box.bottom - c.box.top});
        LOGFONTA font{};
        text->GetFont(&font);
        const QString plain = QString::fromUtf8(c.text);
        LONG largest = 1;
        for (LONG h = 1; h <= std::min<LONG>(std::abs(c.fontHeight), CTextObj::kMaxTextHeight); ++h) {
            font.lfHeight = -h;
            const QSize size = CWBTextLayout(plain, CWBQtPainter::ToQFont(font)).Size();
            if (size.width() <= room.cx && size.height() <= room.cy)
                largest = h;
        }
        std::vector<LONG> drawn;
        Drawn(*text, 100, drawn, false);
        ASSERT_EQ(drawn.size(), 1u);
        EXPECT_EQ(drawn[0], -largest);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, WBTextFit, ::testing::ValuesIn(kFitCases),
                         [](const ::testing::TestParamInfo<FitCase>& info) { return info.param.name; });

// A layout keeps only its glyphs and draws them as the text's lines lay them out.
struct GlyphCase {
    const char* name;
    const char* text;  // lines split at LF
    int pixels;
    bool bold, italic, underline, strikeOut;
};

const GlyphCase kGlyphCases[] = {
    {"latin_and_chinese", "白板 text 第3项", 15, false, false, false, false},
    {"three_lines_one_empty", "今天讨论\n\nMeeting notes: whiteboard", 18, false, false, false, false},
    {"bold_italic", "Affine jig 白板", 24, true, true, false, false},
    {"underlined_struck_out", "under 线 and  spaces ", 16, false, false, true, true},
    {"small", "ab\ncd", 3, false, false, false, false},
};

class WBTextGlyphs : public ::testing::TestWithParam<GlyphCase> {
protected:
    static void SetUpTestSuite() { WBTestApp(); }
};

TEST_P(WBTextGlyphs, DrawnAsTheLinesLayThemOut)
{
    const GlyphCase& c = GetParam();
    QFont font(QString::fromLatin1(CWBQtPainter::kTextFamily));
    font.setPixelSize(c.pixels);
    font.setBold(c.bold);
    font.setItalic(c.italic);
    font.setUnderline(c.underline);
    font.setStrikeOut(c.strikeOut);
    const QString text = QString::fromUtf8(c.text);
    const CWBTextLayout layout(text, font);
    const QPointF origin(7, 5);
    const auto canvas = [] {
        QImage image(400, 200, QImage::Format_RGB32);
        image.fill(Qt::white);
        return image;
    };
    QImage drawn = canvas(), expected = canvas();
    {
        QPainter painter(&drawn);
        painter.setPen(QColor(0, 0, 255));
        layout.Draw(painter, origin);
    }
    {
        QPainter painter(&expected);
        painter.setPen(QColor(0, 0, 255));
        QTextOption option;
        option.setWrapMode(QTextOption::NoWrap);
        qreal y = 0;
        for (const QString& line : text.split(QLatin1Char('\n'))) {
            QTextLayout lines(line, font);
            lines.setTextOption(option);
            lines.beginLayout();
            QTextLine row = lines.createLine();
            row.setLeadingIncluded(true);
            row.setPosition(QPointF(0, y));
            lines.endLayout();
            lines.draw(&painter, origin + layout.Shift());
            y += row.height();
        }
    }
    EXPECT_TRUE(drawn == expected);
    EXPECT_FALSE(drawn == canvas()) << "the text is drawn";
}

INSTANTIATE_TEST_SUITE_P(Cases, WBTextGlyphs, ::testing::ValuesIn(kGlyphCases),
                         [](const ::testing::TestParamInfo<GlyphCase>& info) { return info.param.name; });

TEST(WBTextLayoutCache, KeepsWhatWasAskedForLastAndNoMore)
{
    WBTestApp();
    LOGFONTA font{};
    font.lfHeight = -15;
    constexpr int kTexts = 1000;
    const auto gbk = [](const char* page, int i) { return std::string(page) + " " + std::to_string(i); };
    std::vector<std::weak_ptr<const CWBTextLayout>> first;
    for (int i = 0; i < kTexts; ++i)
        first.push_back(CWBTextLayout::Of(gbk("page one", i), font));
    for (int repaint = 0; repaint < 3; ++repaint) {
        for (int i = 0; i < kTexts; ++i)
            ASSERT_EQ(CWBTextLayout::Of(gbk("page one", i), font), first[i].lock())
                << "repaint " << repaint << ": " << i;
    }
    // Texts never asked for again, as a long meeting's: as many as the cache keeps, and more.
    std::vector<std::weak_ptr<const CWBTextLayout>> others;
    for (int i = 0; i < 2 * CWBTextLayout::kKept; ++i)
        others.push_back(CWBTextLayout::Of(gbk("meeting", i), font));
    const auto kept = [](const std::vector<std::weak_ptr<const CWBTextLayout>>& layouts) {
        int n = 0;
        for (const auto& layout : layouts)
            n += layout.expired() ? 0 : 1;
        return n;
    };
    EXPECT_EQ(kept(first), 0);
    EXPECT_EQ(kept(others), CWBTextLayout::kKept);
    EXPECT_FALSE(others.back().expired());
}

}  // namespace
