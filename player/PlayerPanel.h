#pragma once
// Base of the player's two side panels: the light background with the skin's band
// (bitmap 505) and a centred title in the top 30 pixels; Esc and Enter do nothing.

#include <QImage>
#include <QWidget>
#include <string>

class CPlayerPanel : public QWidget {
    Q_OBJECT
public:
    CPlayerPanel(int dialogId, std::string titleKey, QWidget* parent);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    std::string m_titleKey;
    QImage m_band;
};
