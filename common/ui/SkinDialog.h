#pragma once
// Base of the suite's skinned dialogs: a frameless window painted with the skin's title
// band (32 px) and bottom edge around a body in the skin's background colour, dragged
// by any point of its own surface.

#include <QDialog>
#include <QImage>
#include <QPoint>

#include "common/ui/DialogPlace.h"

class CSkinDialog : public QDialog {
    Q_OBJECT
public:
    CSkinDialog(int dialogId, QWidget* parent);
    ~CSkinDialog() override;

    int DialogId() const { return m_dialogId; }
    bool IsSkinLoaded() const { return m_skinLoaded; }

    // Runs once, before the first show (or from Create/DoModal); derived dialogs call
    // the base first.
    virtual bool OnInitDialog();
    // Initialises the window without showing it (modeless use).
    bool Create();
    // Runs the dialog modally; IDOK or IDCANCEL.
    int DoModal();

    virtual void OnOK();
    virtual void OnCancel();
    // The close buttons of derived dialogs end them as Cancel does.
    void OnCloseCommand() { OnCancel(); }

    bool LoadFrameBitmaps();
    void ReloadSkin();
    // A region with 8 x 8 rounded corners over (0, 0, cx, cy).
    void OnSizeRoundRect(int cx, int cy);

    // Paints the frame and body over (0, 0, cx, cy); false while the skin is not loaded.
    bool PaintFrame(QPainter& painter, int cx, int cy) const;

    void accept() override { OnOK(); }
    void reject() override { OnCancel(); }

protected:
    void EnsureInit();
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

    bool m_skinLoaded = false;
    QImage m_frame[6];  // 110..115

private:
    int m_dialogId;
    bool m_initDone = false;
    bool m_dragging = false;
    QPoint m_dragOffset;
    CDialogPlace m_place;
};
