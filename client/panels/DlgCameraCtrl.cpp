#include "client/panels/DlgCameraCtrl.h"

#include <QHBoxLayout>
#include <QMetaObject>
#include <QToolButton>

#include "client/panels/Qdlgbase.h"

CDlgCameraCtrl::CDlgCameraCtrl(Qdlgbase* parent) : QWidget(parent), m_window(parent)
{
    setProperty("qvDialogId", kDialogId);
    setAutoFillBackground(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->setSpacing(2);
    struct Button {
        const char* text;
        BYTE command;
    };
    const Button buttons[] = {{"▲", kUp}, {"▼", kDown}, {"◀", kLeft}, {"▶", kRight}, {"+", kZoomIn}, {"-", kZoomOut}};
    for (const Button& b : buttons) {
        auto* button = new QToolButton(this);
        button->setText(QString::fromUtf8(b.text));
        button->setAutoRaise(true);
        button->setFixedHeight(kHeight - 2);
        const BYTE command = b.command;
        connect(button, &QToolButton::clicked, this, [this, command] {
            if (m_window)
                m_window->OnPadCommand(command);
        });
        row->addWidget(button);
    }
    row->addStretch(1);
    auto* close = new QToolButton(this);
    close->setText(QStringLiteral("×"));
    close->setAutoRaise(true);
    close->setFixedHeight(kHeight - 2);
    // Queued: the window deletes this pad, which must not happen inside its own click.
    connect(close, &QToolButton::clicked, this, [this] {
        if (m_window)
            QMetaObject::invokeMethod(m_window, &Qdlgbase::CloseCameraPad, Qt::QueuedConnection);
    });
    row->addWidget(close);
}

void CDlgCameraCtrl::SetMediaID(WORD mediaId, Qdlgbase* window)
{
    m_mediaId = mediaId;
    m_window = window;
}
