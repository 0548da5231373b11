#pragma once
// The slider's thumb: a child window showing frame 0 (normal), 1 (hover) or 2 (pressed)
// of a skin image strip; it can hand its mouse input on to the slider.

#include <QCursor>
#include <QWidget>
#include <memory>

class CSkinImageStrip;

class CSkinSliderThumb : public QWidget {
    Q_OBJECT
public:
    explicit CSkinSliderThumb(QWidget* parent);
    ~CSkinSliderThumb() override;

    void SetImage(int skinBitmapId, int frameWidth, int frameHeight);
    const CSkinImageStrip* Strip() const { return m_strip.get(); }
    int CurrentFrame() const { return m_frame; }
    void SetForwardToParent(bool on) { m_forward = on; }
    void SetToggleMode(bool on) { m_toggleMode = on; }
    void SetCommandOnPress(bool on) { m_commandOnPress = on; }
    void SetThumbCursor(const QCursor& cursor);

signals:
    // WM_COMMAND to the parent: on release, or on press with command-on-press.
    void command();

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    int Frames() const;
    void Forward(QMouseEvent* event);

    int m_frame = 0;
    std::unique_ptr<CSkinImageStrip> m_strip;
    bool m_toggled = false;
    bool m_toggleMode = false;
    bool m_forward = false;
    bool m_commandOnPress = false;
};
