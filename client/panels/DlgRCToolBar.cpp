/*
 * A frameless top-most strip of five buttons whose clicks become signals for the window it belongs
 * to. Each button is found again by its id, which is stored as its object name, so Button and
 * UpdateLanguage need no member per button. The dock and colour buttons flip flags kept here and
 * refresh the tooltips to match. A double click on the strip itself asks for a restore, just like
 * the restore button.
 */
#include "client/panels/DlgRCToolBar.h"

#include <QToolButton>

#include "common/LangText.h"
#include "common/ui/WindowMessageEvent.h"

CDlgRCToolBar::CDlgRCToolBar(QWidget* dialog)
    : QWidget(dialog, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName("CDlgRCToolBar");
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0xFF, 0xFB, 0xF0));  // cream, 0xF0FBFF
    setPalette(palette);
    setGeometry(250, 0, 500, 20);
    AddButton(kDockId, 30, "\u25A3");
    AddButton(kColourId, 398, "\u25D1");
    AddButton(kMinimiseId, 416, "\u2012");
    AddButton(IDOK, 434, "\u2750");
    AddButton(IDCANCEL, 452, "\u2715");
    // Only the flag and its tooltip change here; IsDocked reports the flag to callers.
    connect(Button(kDockId), &QToolButton::clicked, this, [this] {
        m_docked = !m_docked;
        UpdateLanguage();
    });
    connect(Button(kColourId), &QToolButton::clicked, this, [this] {
        // SetColourFlag turns any nonzero value into 1, so the signal carries 0 or 1.
        SetColourFlag(!m_colour);
        emit ColourChanged(m_colour);
    });
    connect(Button(kMinimiseId), &QToolButton::clicked, this, &CDlgRCToolBar::MinimiseAsked);
    connect(Button(IDOK), &QToolButton::clicked, this, &CDlgRCToolBar::RestoreAsked);
    connect(Button(IDCANCEL), &QToolButton::clicked, this, &CDlgRCToolBar::CloseAsked);
    UpdateLanguage();
}

QToolButton* CDlgRCToolBar::AddButton(int id, int x, const char* text)
{
    auto* button = new QToolButton(this);
    button->setObjectName(QString::number(id));
    button->setText(QString::fromUtf8(text));
    button->setAutoRaise(true);
    button->setGeometry(x, 1, 18, 18);
    return button;
}

QToolButton* CDlgRCToolBar::Button(int id) const
{
    // Returns null for an id never passed to AddButton; UpdateLanguage looks up all five ids the
    // constructor added.
    return findChild<QToolButton*>(QString::number(id));
}

void CDlgRCToolBar::SetColourFlag(BOOL colour)
{
    m_colour = colour ? 1 : 0;
    UpdateLanguage();
}

void CDlgRCToolBar::UpdateLanguage()
{
    auto tip = [](const char* key) { return QString::fromStdString(LoadLangString(key)); };
    Button(kDockId)->setToolTip(tip(m_docked ? "IDS_DOCKING" : "IDS_UNDOCKING"));
    Button(kColourId)->setToolTip(tip(m_colour ? "IDS_TRUECOLOR" : "IDS_256COLOR"));
    Button(kMinimiseId)->setToolTip(tip("IDS_MIN"));
    Button(IDOK)->setToolTip(tip("IDS_RESTORE"));
    Button(IDCANCEL)->setToolTip(tip("IDS_CLOSING"));
}

void CDlgRCToolBar::mouseDoubleClickEvent(QMouseEvent*)
{
    emit RestoreAsked();
}
