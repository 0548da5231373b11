#include "common/ui/DialogPlace.h"

#include <QWidget>

#include "common/ui/WindowPlace.h"

void CDialogPlace::OnShow(QWidget* dialog)
{
    // A place its owner gave it before the first show stands.
    if (!m_placed && !dialog->testAttribute(Qt::WA_Moved))
        CentreOnParent(dialog);
    else if (m_placed)
        dialog->move(m_lastPos);
    m_placed = true;
}

void CDialogPlace::OnHide(const QWidget* dialog)
{
    m_lastPos = dialog->pos();
}
