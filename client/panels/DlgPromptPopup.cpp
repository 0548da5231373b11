#include "client/panels/DlgPromptPopup.h"

#include <QLabel>
#include <QTimer>

CDlgPromptPopup::CDlgPromptPopup(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    m_label = new QLabel(this);
    m_label->setWordWrap(true);
    m_hide = new QTimer(this);
    m_hide->setSingleShot(true);
    connect(m_hide, &QTimer::timeout, this, &QWidget::hide);
    hide();
}

void CDlgPromptPopup::resizeEvent(QResizeEvent*)
{
    m_label->setGeometry(8, 4, width() - 16, height() - 8);
}

void CDlgPromptPopup::ShowText(const std::string& text)
{
    m_text = text;
    m_label->setText(QString::fromStdString(text));
    if (parentWidget())
        setGeometry(4, parentWidget()->height() - 140, 180, 90);
    show();
    raise();
    m_hide->start(3000);
}
