#pragma once
// The camera property page: the capture device's picture controls, integers as sliders on
// a 0..50 scale and switches as check boxes, a button that puts every control back to its
// default, and Close. Modeless; it belongs to the window that asked for it and deletes
// itself when closed. A slider that moves sets the device at once.
//
// The video engine asks for it through the page presenter that Install() hands it at the
// program's start (QuvelanVSetPropertyPagePresenter); the engine never draws a dialog.
// UI thread only.

#include <QDialog>
#include <memory>
#include <vector>

#include "media/video/ICapturePropertySource.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QPushButton;
class QSlider;

class CDlgCameraProperty : public QDialog {
    Q_OBJECT
public:
    CDlgCameraProperty(std::shared_ptr<ICapturePropertySource> source, QWidget* parent);

    // The video engine's page presenter: a new page owned by the owner widget (any page it
    // showed before is closed); 0 off the UI thread or without a source.
    static int Present(std::shared_ptr<ICapturePropertySource> source, void* owner);
    static void Install();
    static void Uninstall();
    // Closes the pages shown for an owner (its capture is about to stop).
    static void CloseAll(QWidget* owner);

    // Every control back to its default, the page re-read.
    void ResetDefaults();
    void UpdateLanguage();

    // For tests: the widgets of one control (null when the page has none for it).
    QSlider* SliderOf(unsigned id) const;
    QCheckBox* SwitchOf(unsigned id) const;
    QPushButton* ResetButton() const { return m_reset; }
    int RowCount() const { return static_cast<int>(m_rows.size()); }

private:
    struct Row {
        CaptureControl control;
        QLabel* label = nullptr;
        QSlider* slider = nullptr;
        QLabel* position = nullptr;
        QCheckBox* box = nullptr;
    };

    void Build();
    void Refresh();
    void Set(Row& row, int value);
    QString NameOf(const CaptureControl& control) const;

    std::shared_ptr<ICapturePropertySource> m_source;
    std::vector<Row> m_rows;
    QGridLayout* m_grid = nullptr;
    QLabel* m_none = nullptr;
    QPushButton* m_reset = nullptr;
    QPushButton* m_close = nullptr;
};
