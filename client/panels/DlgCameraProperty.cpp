/*
 * Lists the source's controls that are sliders or switches as grid rows, each Row keeping the last
 * known CaptureControl beside its widgets. Widget changes write to the device through Set, with
 * slider positions converted by ValueOfScale. Refresh reads the device back and moves the widgets
 * with their signals blocked, so showing a value never writes it again. A refused write closes the
 * page when the source is no longer attached, and the page, set to delete on close, goes with it.
 * Present is the hook the video engine calls; Install and Uninstall hand it over and take it back.
 */
#include "client/panels/DlgCameraProperty.h"

#include <linux/videodev2.h>

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QThread>
#include <QVBoxLayout>
#include <utility>

#include "client/devices/PictureControlScale.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "media/video/QuvelanV.h"

namespace {

QString Lang(const char* key)
{
    return QString::fromStdString(LoadLangString(key));
}

// Language keys of the controls most cameras have; others keep the device's own name.
const char* ControlKey(unsigned id)
{
    switch (id) {
    case V4L2_CID_BRIGHTNESS: return "IDS_VCTRL_BRIGHTNESS";
    case V4L2_CID_CONTRAST: return "IDS_VCTRL_CONTRAST";
    case V4L2_CID_SATURATION: return "IDS_VCTRL_SATURATION";
    case V4L2_CID_HUE: return "IDS_VCTRL_HUE";
    case V4L2_CID_GAMMA: return "IDS_VCTRL_GAMMA";
    case V4L2_CID_SHARPNESS: return "IDS_VCTRL_SHARPNESS";
    case V4L2_CID_GAIN: return "IDS_VCTRL_GAIN";
    case V4L2_CID_WHITE_BALANCE_TEMPERATURE: return "IDS_VCTRL_WHITEBALANCE";
    case V4L2_CID_AUTO_WHITE_BALANCE: return "IDS_VCTRL_AUTOWHITEBALANCE";
    case V4L2_CID_BACKLIGHT_COMPENSATION: return "IDS_VCTRL_BACKLIGHT";
    case V4L2_CID_HFLIP: return "IDS_VCTRL_HFLIP";
    case V4L2_CID_VFLIP: return "IDS_VCTRL_VFLIP";
    default: return nullptr;
    }
}

}  // namespace

CDlgCameraProperty::CDlgCameraProperty(std::shared_ptr<ICapturePropertySource> source, QWidget* parent)
    : QDialog(parent), m_source(std::move(source))
{
    // Closing, by the Close button or by a detached source, also deletes the page.
    setAttribute(Qt::WA_DeleteOnClose);
    setObjectName(QStringLiteral("CDlgCameraProperty"));
    auto* outer = new QVBoxLayout(this);
    m_grid = new QGridLayout;
    m_grid->setColumnMinimumWidth(1, 200);
    outer->addLayout(m_grid);
    m_none = new QLabel(this);
    outer->addWidget(m_none);
    auto* buttons = new QHBoxLayout;
    m_reset = new QPushButton(this);
    m_close = new QPushButton(this);
    buttons->addStretch();
    buttons->addWidget(m_reset);
    buttons->addWidget(m_close);
    outer->addLayout(buttons);
    connect(m_reset, &QPushButton::clicked, this, &CDlgCameraProperty::ResetDefaults);
    connect(m_close, &QPushButton::clicked, this, &QDialog::close);
    // Build must come first: UpdateLanguage names the rows it creates.
    Build();
    UpdateLanguage();
}

void CDlgCameraProperty::Build()
{
    for (const CaptureControl& control : m_source->GetControls()) {
        // Controls of other kinds get no row, and the grid line is the current row count, so
        // skipped controls leave no gaps.
        if (!IsSliderControl(control) && !IsSwitchControl(control))
            continue;
        Row row;
        row.control = control;
        const int line = static_cast<int>(m_rows.size());
        if (IsSwitchControl(control)) {
            row.box = new QCheckBox(this);
            m_grid->addWidget(row.box, line, 0, 1, 3);
            const unsigned id = control.id;
            // The handler captures the control id, not the row, because push_back may move m_rows;
            // it looks the row up again on each toggle. Checked writes 1, unchecked writes 0.
            connect(row.box, &QCheckBox::toggled, this, [this, id](bool on) {
                for (Row& r : m_rows) {
                    if (r.control.id == id)
                        Set(r, on ? 1 : 0);
                }
            });
        } else {
            row.label = new QLabel(this);
            row.slider = new QSlider(Qt::Horizontal, this);
            row.slider->setRange(0, kPictureScaleMax);
            row.position = new QLabel(this);
            // The label is at least as wide as "50" plus 4 pixels, so it holds the scale's
            // two-digit positions.
            row.position->setMinimumWidth(row.position->fontMetrics().horizontalAdvance(QStringLiteral("50")) + 4);
            m_grid->addWidget(row.label, line, 0);
            m_grid->addWidget(row.slider, line, 1);
            m_grid->addWidget(row.position, line, 2);
            const unsigned id = control.id;
            connect(row.slider, &QSlider::valueChanged, this, [this, id](int position) {
                for (Row& r : m_rows) {
                    if (r.control.id == id) {
                        r.position->setNum(position);
                        // The label shows the scale position, while the device gets the value
                        // ValueOfScale maps it to.
                        Set(r, ValueOfScale(r.control, position));
                    }
                }
            });
        }
        m_rows.push_back(row);
    }
    // With no rows only the notice shows, and Reset is disabled.
    m_none->setVisible(m_rows.empty());
    m_reset->setEnabled(!m_rows.empty());
    Refresh();
}

void CDlgCameraProperty::Refresh()
{
    // The list is read once and rows are matched by id; a row whose id is no longer listed keeps
    // its old control and widget values.
    const std::vector<CaptureControl> controls = m_source->GetControls();
    for (Row& row : m_rows) {
        for (const CaptureControl& control : controls) {
            if (control.id != row.control.id)
                continue;
            row.control = control;
            if (row.slider) {
                // The blocker stops valueChanged, so moving the slider to the device's value does
                // not call Set.
                const QSignalBlocker block(row.slider);
                row.slider->setValue(ScaleOfValue(control, control.value));
                row.position->setNum(row.slider->value());
            } else {
                const QSignalBlocker block(row.box);
                row.box->setChecked(control.value != 0);
            }
        }
    }
}

void CDlgCameraProperty::Set(Row& row, int value)
{
    // On success only the cached value changes; the widget already shows it.
    if (m_source->SetControl(row.control.id, value)) {
        row.control.value = value;
        return;
    }
    WriteTrace("CDlgCameraProperty::Set control 0x%x value %d refused\n", row.control.id, value);
    // The capture went away under the page: nothing here can reach it any more.
    if (!m_source->IsAttached())
        close();
}

void CDlgCameraProperty::ResetDefaults()
{
    for (Row& row : m_rows) {
        // Each default is written on its own and a refusal is only traced, so one refused control
        // does not stop the rest; Refresh then shows what the device actually holds.
        if (!m_source->SetControl(row.control.id, row.control.defaultValue))
            WriteTrace("CDlgCameraProperty::ResetDefaults control 0x%x refused\n", row.control.id);
    }
    if (!m_source->IsAttached()) {
        close();
        return;
    }
    Refresh();
}

QString CDlgCameraProperty::NameOf(const CaptureControl& control) const
{
    if (const char* key = ControlKey(control.id)) {
        const std::string text = LoadLangString(key);
        // The language table's text for a missing key is compared literally, and on a match the
        // device's own name is used.
        if (text != "Not found")
            return QString::fromStdString(text);
    }
    return QString::fromStdString(control.name);
}

void CDlgCameraProperty::UpdateLanguage()
{
    setWindowTitle(Lang("IDS_VA"));
    m_none->setText(Lang("IDS_CAMPROP_NONE"));
    // Buttons get room for their text with the skin's margins, in every language.
    for (auto [button, key] : {std::pair{m_reset, "IDS_DS"}, std::pair{m_close, "IDS_CAMPROP_CLOSE"}}) {
        button->setText(Lang(key));
        // Text 60 pixels wide gives a button at least 88 pixels wide.
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(button->text()) + 28);
    }
    for (Row& row : m_rows) {
        if (row.label)
            row.label->setText(NameOf(row.control));
        else
            row.box->setText(NameOf(row.control));
    }
    // The layout is recomputed before adjustSize, so the dialog fits the new texts at once.
    layout()->activate();
    adjustSize();
}

QSlider* CDlgCameraProperty::SliderOf(unsigned id) const
{
    for (const Row& row : m_rows) {
        if (row.control.id == id)
            return row.slider;
    }
    return nullptr;
}

QCheckBox* CDlgCameraProperty::SwitchOf(unsigned id) const
{
    for (const Row& row : m_rows) {
        if (row.control.id == id)
            return row.box;
    }
    return nullptr;
}

int CDlgCameraProperty::Present(std::shared_ptr<ICapturePropertySource> source, void* owner)
{
    // Gives 0 without a source, without an application object, or when called off the
    // application's thread.
    if (!source || QApplication::instance() == nullptr ||
        QThread::currentThread() != QApplication::instance()->thread())
        return 0;
    // owner is taken to be a QWidget; a null owner gives a page with no parent, and CloseAll then
    // does nothing.
    auto* parent = static_cast<QWidget*>(owner);
    CloseAll(parent);
    auto* page = new CDlgCameraProperty(std::move(source), parent);
    // The dialog flag makes the child page its own window instead of a widget drawn inside the
    // owner.
    page->setWindowFlag(Qt::Dialog);
    page->show();
    page->raise();
    return 1;
}

void CDlgCameraProperty::Install()
{
    QuvelanVSetPropertyPagePresenter(&CDlgCameraProperty::Present);
}

void CDlgCameraProperty::Uninstall()
{
    // An empty presenter takes the hook back from the engine.
    QuvelanVSetPropertyPagePresenter({});
}

void CDlgCameraProperty::CloseAll(QWidget* owner)
{
    if (owner == nullptr)
        return;
    // Only direct children are closed: the pages Present created with this owner as parent.
    for (CDlgCameraProperty* page : owner->findChildren<CDlgCameraProperty*>(Qt::FindDirectChildrenOnly))
        page->close();
}
