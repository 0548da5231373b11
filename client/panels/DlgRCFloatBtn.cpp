/*
 * A small top-most frameless window holding one button. Clicking the button or closing the window
 * only emits EndAsked, so the owner decides when the window goes away.
 */
#include "client/panels/DlgRCFloatBtn.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QToolButton>

#include "common/LangText.h"

CDlgRCFloatBtn::CDlgRCFloatBtn(QWidget* dialog)
    : QWidget(dialog, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint), m_button(new QToolButton(this))
{
    setObjectName("CDlgRCFloatBtn");
    resize(30, 30);
    m_button->setGeometry(4, 4, 24, 24);
    m_button->setText(QString::fromUtf8("\u25C9"));
    connect(m_button, &QToolButton::clicked, this, &CDlgRCFloatBtn::EndAsked);
    UpdateLanguage();
}

void CDlgRCFloatBtn::UpdateLanguage()
{
    m_button->setToolTip(QString::fromStdString(LoadLangString("IDS_SHARINGSCREEN")));
}

void CDlgRCFloatBtn::closeEvent(QCloseEvent* event)
{
    // Ignoring the close keeps the window alive until its owner handles EndAsked.
    event->ignore();
    emit EndAsked();
}

void CDlgRCFloatBtn::keyPressEvent(QKeyEvent* event)
{
    // Enter and Escape do not close it.
    event->accept();
}
