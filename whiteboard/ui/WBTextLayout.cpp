#include "whiteboard/ui/WBTextLayout.h"

#include <QByteArray>
#include <QGlyphRun>
#include <QHash>
#include <QPainter>
#include <QRawFont>
#include <QTextLayout>
#include <QtMath>
#include <algorithm>

#include "platform/TextCodec.h"
#include "whiteboard/ui/WBQtPainter.h"

CWBTextLayout::CWBTextLayout(const QString& plain, const QFont& font)
{
    QString text = plain;
    text.remove(QLatin1Char('\r'));
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    qreal y = 0, width = 0;
    QRectF ink;
    for (const QString& line : text.split(QLatin1Char('\n'))) {
        auto layout = std::make_unique<QTextLayout>(line, font);
        layout->setTextOption(option);
        layout->setCacheEnabled(true);
        layout->beginLayout();
        QTextLine row = layout->createLine();
        // Stacked as the editor stacks its lines.
        row.setLeadingIncluded(true);
        row.setPosition(QPointF(0, y));
        layout->endLayout();
        width = std::max(width, row.naturalTextWidth());
        // A glyph may reach past its advance or above the line (italics, accents).
        for (const QGlyphRun& run : layout->glyphRuns()) {
            const QRawFont raw = run.rawFont();
            const QList<quint32> glyphs = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype i = 0; i < std::min(glyphs.size(), positions.size()); ++i)
                ink |= raw.boundingRect(glyphs[i]).translated(positions[i]);
        }
        y += row.height();
        m_lines.push_back(std::move(layout));
    }
    m_shift = QPointF(std::max<qreal>(0, -ink.left()), std::max<qreal>(0, -ink.top()));
    m_size = QSize(qCeil(std::max(width, ink.right()) + m_shift.x()), qCeil(std::max(y, ink.bottom()) + m_shift.y()));
}

CWBTextLayout::~CWBTextLayout() = default;

void CWBTextLayout::Draw(QPainter& painter, QPointF origin) const
{
    for (const auto& line : m_lines)
        line->draw(&painter, origin + m_shift);
}

std::shared_ptr<const CWBTextLayout> CWBTextLayout::Of(std::string_view gbk, const LOGFONTA& font)
{
    static QHash<QByteArray, std::shared_ptr<const CWBTextLayout>> cache;
    QByteArray key(reinterpret_cast<const char*>(&font), sizeof font);
    key.append(gbk.data(), static_cast<qsizetype>(gbk.size()));
    if (auto it = cache.constFind(key); it != cache.constEnd())
        return *it;
    if (cache.size() >= 512)
        cache.clear();
    auto layout =
        std::make_shared<const CWBTextLayout>(QString::fromStdString(qv::GbkToUtf8(gbk)), CWBQtPainter::ToQFont(font));
    cache.insert(key, layout);
    return layout;
}
