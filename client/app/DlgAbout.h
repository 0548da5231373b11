#pragma once
// The about box (100): program name and version over the about picture; a click
// anywhere, its OK button or Esc hides it.

#include "common/ui/BitmapDialog.h"

class CTransparentStatic;
class QPushButton;

class CDlgAbout : public CBitmapDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 100;
    enum : int { IDOK = 1, IDC_NAME = 1067, IDC_VERSION = 1068, IDC_VERSION_LABEL = 1095 };

    explicit CDlgAbout(QWidget* parent = nullptr);

    QString ProgramName() const { return m_strName; }
    QString Version() const { return m_strVersion; }
    QPushButton* OkButton() const { return m_ok; }
    // The texts of the current interface language, the program's name included.
    void UpdateLanguage();

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QString m_strName;
    QString m_strVersion;
    CTransparentStatic* m_label;
    CTransparentStatic* m_version;
    QPushButton* m_ok;
};
