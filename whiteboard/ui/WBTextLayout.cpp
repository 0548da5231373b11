/*
 * Lays text out line by line with QTextLayout and keeps only the shaped glyph runs, a size and a
 * shift. LayOut is the shared walk: it drops CRs, splits at LF, and stacks one unwrapped line per
 * part, passing each layout to a callback. The constructor uses that callback to gather glyph ink,
 * while LeastSize skips it. Of keeps finished layouts in one static cache with a
 * least-recently-used order, keyed by the font's raw bytes followed by the GBK text.
 */
#include "whiteboard/ui/WBTextLayout.h"

#include <QByteArray>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>
#include <list>

#include "platform/TextCodec.h"
#include "whiteboard/ui/WBQtPainter.h"

QSizeF CWBTextLayout::LayOut(const QString& plain, const QFont& font,
                             const std::function<void(const QTextLayout&)>& each)
{
    QString text = plain;
    // With CRs gone, a CR LF pair leaves one LF to split at, and a lone CR vanishes.
    text.remove(QLatin1Char('\r'));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    qreal y = 0, width = 0;
    // Empty parts stay, so "a\n" gives two lines and a trailing break adds a line's height.
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.setCacheEnabled(true);
        layout.beginLayout();
        // With NoWrap, this single line takes the whole text.
        QTextLine row = layout.createLine();
        // Stacked as the editor stacks its lines.
        row.setLeadingIncluded(true);
        row.setPosition(QPointF(0, y));
        layout.endLayout();
        width = std::max(width, row.naturalTextWidth());
        if (each)
            each(layout);
        y += row.height();
    }
    return {width, y};
}

CWBTextLayout::CWBTextLayout(const QString& plain, const QFont& font)
{
    QRectF ink;
    const QSizeF lines = LayOut(plain, font, [&](const QTextLayout& layout) {
        // A glyph may reach past its advance or above the line (italics, accents).
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < std::min(glyphs.size(), positions.size()); ++i)
                ink |= raw.boundingRect(glyphs[i]).translated(positions[i]);
            m_runs.push_back(run);
        }
    });
    // Only ink reaching out is moved. For example, ink.left of -2.5 gives a shift of 2.5, and a
    // positive left gives 0.
    m_shift = QPointF(std::max<qreal>(0, -ink.left()), std::max<qreal>(0, -ink.top()));
    m_size = QSize(qCeil(std::max(lines.width(), ink.right()) + m_shift.x()),
                   qCeil(std::max(lines.height(), ink.bottom()) + m_shift.y()));
}

QSize CWBTextLayout::LeastSize(const QString& plain, const QFont& font)
{
    const QSizeF lines = LayOut(plain, font, nullptr);
    return {qCeil(lines.width()), qCeil(lines.height())};
}

CWBTextLayout::~CWBTextLayout() = default;

void CWBTextLayout::Draw(QPainter& painter, QPointF origin) const
{
    for (const QGlyphRun& run : m_runs)
        painter.drawGlyphRun(origin + m_shift, run);
}

namespace {

// Layouts by font and GBK text, the least recently asked for dropped first once more than
// CWBTextLayout::kKept are kept.
class LayoutCache {
public:
    std::shared_ptr<const CWBTextLayout> Find(const QByteArray& key)
    {
        const auto it = m_index.constFind(key);
        if (it == m_index.constEnd())
            return nullptr;
        // splice moves the entry to the front without invalidating the iterator the hash holds.
        m_order.splice(m_order.begin(), m_order, *it);
        return (*it)->layout;
    }

    void Insert(const QByteArray& key, std::shared_ptr<const CWBTextLayout> layout)
    {
        // Of calls this only after Find missed, so the key is new.
        m_order.push_front(Entry{key, std::move(layout)});
        m_index.insert(key, m_order.begin());
        while (m_index.size() > CWBTextLayout::kKept) {
            m_index.remove(m_order.back().key);
            m_order.pop_back();
        }
    }

private:
    struct Entry {
        QByteArray key;
        std::shared_ptr<const CWBTextLayout> layout;
    };

    std::list<Entry> m_order;  // most recently asked for first
    QHash<QByteArray, std::list<Entry>::iterator> m_index;
};

}  // namespace

std::shared_ptr<const CWBTextLayout> CWBTextLayout::Of(std::string_view gbk, const LOGFONTA& font)
{
    static LayoutCache cache;
    // Two fonts share an entry only when every byte of the structure matches.
    QByteArray key(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(gbk.data(), static_cast<qsizetype>(gbk.size()));
    if (auto layout = cache.Find(key))
        return layout;
    auto layout =
        std::make_shared<const CWBTextLayout>(QString::fromStdString(qv::GbkToUtf8(gbk)), CWBQtPainter::ToQFont(font));
    cache.Insert(key, layout);
    return layout;
}
