#pragma once
// The sharer's sign that remote assistance is running (dialog 362): a 30 x 30 top-most
// window with one button; clicking it or closing it ends the assistance.

#include <QWidget>

class QToolButton;

class CDlgRCFloatBtn : public QWidget {
    Q_OBJECT
public:
    static constexpr int kDialogId = 362;
    explicit CDlgRCFloatBtn(QWidget* dialog);
    QToolButton* Button() const { return m_button; }
    void UpdateLanguage();

signals:
    void EndAsked();

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QToolButton* m_button;
};
