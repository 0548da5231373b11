/*
 * Builds a hover tip from three parentless top-level pieces, each loaded from a skin picture and
 * sized to it, and lines them up left to right on the screen. Create must run before ShowAt, which
 * does nothing until the pieces exist. ShowAt stretches the middle piece to the text's width, and
 * Hide clears the text and tag. The pieces have no Qt parent, so the destructor deletes them.
 */
#include "common/ui/PopupComposite.h"

#include <QFontMetrics>
#include <QPainter>

#include "common/ui/SkinInfo.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"

namespace {

// One piece of the tip: a frameless top-most window that paints its picture (tiled)
// and, for the label, the text over it.
class TipPiece : public QWidget {
public:
    explicit TipPiece(const QImage& picture)
        : QWidget(nullptr, Qt::ToolTip | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_picture(picture)
    {
        // Showing the tip does not take the focus from the window under the mouse.
        setAttribute(Qt::WA_ShowWithoutActivating);
        setFont(g_fontUI);
    }
    const QImage& Picture() const { return m_picture; }
    void SetText(const QString& text)
    {
        m_text = text;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter g(this);
        FillPattern(g, rect(), m_picture);
        if (m_text.isEmpty())
            return;
        g.setFont(font());
        g.setPen(Qt::black);
        DrawTextRef(g, rect(), m_text, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
    }

private:
    QImage m_picture;
    QString m_text;
};

TipPiece* MakePiece(int id, bool shaped)
{
    auto* piece = new TipPiece(LoadSkinBitmap(id));
    const QImage& pic = piece->Picture();
    piece->resize(pic.size());  // a missing picture leaves an empty piece
    if (shaped && !pic.isNull())
        piece->setMask(RegionFromAlpha(pic));
    return piece;
}

}  // namespace

CPopupComposite::CPopupComposite() = default;

CPopupComposite::~CPopupComposite()
{
    delete m_left;
    delete m_label;
    delete m_right;
}

bool CPopupComposite::Create(int leftId, int labelId, int rightId)
{
    // A second call keeps the pieces already made and ignores the new ids.
    if (m_left)
        return true;
    m_left = MakePiece(leftId, true);
    m_label = MakePiece(labelId, false);
    m_right = MakePiece(rightId, true);
    return true;
}

void CPopupComposite::ShowAt(int x, int y, const QString& text, int tag)
{
    if (text.isEmpty() || !m_left)
        return;
    const bool wasVisible = IsVisible();
    m_text = text;
    m_tag = tag;
    m_left->move(x, y);
    const int labelX = x + m_left->width();
    // Example: a left piece 10 wide at x 100 and a text 60 pixels wide put the label, as tall as
    // the left piece, at 110 to 169, and the right piece at 170.
    const int labelW = QFontMetrics(m_label->font()).horizontalAdvance(text);
    m_label->setGeometry(labelX, y, labelW, m_left->height());
    static_cast<TipPiece*>(m_label)->SetText(text);
    m_right->move(labelX + labelW, y);
    for (QWidget* w : {m_left, m_label, m_right}) {
        w->show();
        // show() on a widget that is already shown does not repaint it, so a tip moved or retitled
        // in place is redrawn explicitly.
        if (wasVisible)
            w->update();
    }
}

void CPopupComposite::Hide()
{
    for (QWidget* w : {m_left, m_label, m_right}) {
        if (w)
            w->hide();
    }
    m_text.clear();
    m_tag = 0;
    if (m_label)
        static_cast<TipPiece*>(m_label)->SetText(QString());
}

bool CPopupComposite::IsVisible() const
{
    return m_left && m_left->isVisible();
}
