#pragma once
// The player's caption bar (dialog 202): the skin's band with the logo, and the
// minimise, maximise and close buttons at the right end. Dragging it moves the window.

#include <QImage>
#include <QWidget>

class CSkinButton;

class CPlayerCaptionBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 202;
    explicit CPlayerCaptionBar(QWidget* parent);
    CSkinButton* MaximiseButton() const { return m_maximise; }

signals:
    void MinimiseClicked();
    void MaximiseClicked();
    void CloseClicked();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    CSkinButton* m_minimise;
    CSkinButton* m_maximise;
    CSkinButton* m_close;
    QImage m_band, m_logo, m_right;
    QPoint m_anchor;
};
