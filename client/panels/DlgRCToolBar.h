#pragma once
// The remote-assistance toolbar (dialog 366): a 500 x 20 strip at the top of the
// maximised viewing window with dock, colour, minimise, restore and close buttons.

#include <QWidget>

#include "platform/WinTypes.h"

class QToolButton;

class CDlgRCToolBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 366;
    enum { kDockId = 1109, kColourId = 1110, kMinimiseId = 1108 };
    // dialog: the remote-assistance window the buttons act on.
    explicit CDlgRCToolBar(QWidget* dialog);

    BOOL IsDocked() const { return m_docked; }
    BOOL ColourFlag() const { return m_colour; }
    void SetColourFlag(BOOL colour);
    void UpdateLanguage();
    QToolButton* Button(int id) const;

signals:
    void ColourChanged(int colour);
    void MinimiseAsked();
    void RestoreAsked();
    void CloseAsked();

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    QToolButton* AddButton(int id, int x, const char* text);

    BOOL m_docked = 1;
    BOOL m_colour = 1;
};
