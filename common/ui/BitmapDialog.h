#pragma once
// Base of the dialogs whose background and shape come from a picture file (login, room
// list, about box): the window takes the picture's size, and a 32-bit picture cuts away
// every pixel whose alpha is 0.

#include <QDialog>
#include <QImage>
#include <string>

#include "common/ui/DialogPlace.h"

class CBitmapDialog : public QDialog {
    Q_OBJECT
public:
    CBitmapDialog(int dialogId, QWidget* parent);

    int DialogId() const { return m_dialogId; }
    // path is relative to the program folder; a second call keeps the first picture.
    void LoadBackground(const std::string& path);
    bool HasBackground() const { return !m_background.isNull(); }
    const QImage& Background() const { return m_background; }

    virtual void SetupRegion();
    // Tiles the picture from the client origin; false when there is none.
    virtual bool DrawBackground(QPainter& painter);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    // Centred on the first show; shown again (after a failed login, say), where it was.
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    int m_dialogId;
    QImage m_background;
    bool m_settingUp = false;
    CDialogPlace m_place;
};
