// Every control of the kit together in one skinned dialog, in both skins and with the
// Chinese texts; with QUVELAN_SHOT_DIR set the pictures show how the client looks.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QLineEdit>
#include <QListWidget>

#include "common/LangText.h"
#include "common/ui/ColorButton.h"
#include "common/ui/LevelMeter.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/SkinDialog.h"
#include "common/ui/SkinEdit.h"
#include "common/ui/SkinGroupBox.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinScrollFrame.h"
#include "common/ui/SkinSlider.h"
#include "common/ui/SkinSpinButton.h"
#include "common/ui/TabButton.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/tests/UiTestEnv.h"

namespace {

// Each instance builds a program folder with the skin chosen by the parameter, 0 or 1.
class Gallery : public ::testing::TestWithParam<int> {
protected:
    uitest::ProgramDir m_dir{GetParam()};
};

TEST_P(Gallery, AllControlsInOneDialog)
{
    CSkinDialog dlg(900, nullptr);
    dlg.resize(420, 330);
    dlg.Create();

    auto* title = new CTransparentStatic(&dlg);
    title->setGeometry(10, 6, 300, 21);
    title->SetBoldFont();
    title->SetLeftAlign();
    title->SetTextColor(0xFFFFFF);
    title->setText(QStringLiteral("音视频设备设置"));
    auto* close = new CSkinButton(false, &dlg);
    close->SetBitmaps(120, 122, 121, 0);
    close->move(390, 6);

    auto* group = new CSkinGroupBox(&dlg);
    group->setGeometry(12, 40, 396, 70);
    group->setText(QStringLiteral("音频"));
    // The two audio panels start at x 24 and x 210. Each holds a mute button, a slider at +24, a
    // meter at +23 and a label at +104.
    const int panelX[2] = {24, 210};
    for (int i = 0; i < 2; ++i) {
        auto* mute = new CSkinButton(false, &dlg);
        // The first panel's mute button uses bitmaps 304..307 and starts checked; the second uses
        // 300..303 and starts unchecked.
        const int base = i == 0 ? 304 : 300;
        mute->SetBitmaps(base + 1, 0, base + 3, 0, base, 0, base + 2);
        mute->SetCheck(i == 0);
        mute->move(panelX[i], 66);
        auto* slider = new CSkinSlider(&dlg);
        slider->SetThumbBitmap(123, 9, 12);
        slider->SetChannelBitmaps(310, 311);
        slider->ShowPercentTip(true);
        slider->move(panelX[i] + 24, 65);
        slider->setValue(i == 0 ? 70 : 45);
        auto* meter = new CLevelMeter(&dlg);
        meter->setGeometry(panelX[i] + 23, 85, 73, 9);
        meter->SetRange(0, 100);
        // The meters show 62 and 88 on a 0..100 range, and the sliders 70 and 45.
        meter->SetPos(i == 0 ? 62 : 88);
        auto* label = new CTransparentStatic(&dlg);
        label->setGeometry(panelX[i] + 104, 64, 70, 16);
        label->SetLeftAlign();
        label->setText(i == 0 ? QStringLiteral("麦克风") : QStringLiteral("扬声器"));
    }

    auto* camLabel = new CTransparentStatic(&dlg);
    camLabel->setGeometry(12, 124, 70, 22);
    camLabel->setText(QStringLiteral("摄像头："));
    auto* combo = new CSkinComboBox(&dlg, true);
    combo->addItems({QStringLiteral("USB 高清摄像头"), QStringLiteral("测试图像")});
    combo->SetBorderColor(g_SkinInfo.crLine);
    combo->setGeometry(86, 124, 180, 22);
    auto* rateLabel = new CTransparentStatic(&dlg);
    rateLabel->setGeometry(12, 154, 70, 22);
    rateLabel->setText(QStringLiteral("帧率："));
    auto* rate = new CSkinEdit(&dlg);
    rate->SetBorderColor(g_SkinInfo.crLine);
    rate->setGeometry(86, 154, 60, 20);
    rate->setText(QStringLiteral("15"));
    // The spin control runs from 1 to 30 with the rate edit as its buddy; its position of 15
    // matches the edit's text.
    auto* spin = new CSkinSpinButton(&dlg);
    spin->SetRange32(1, 30);
    spin->SetBuddy(rate);
    spin->SetPos(15);
    auto* colour = new CColorButton(&dlg);
    colour->setGeometry(290, 124, 40, 22);
    colour->SetColor(RGB(255, 128, 0));

    auto* users = new CTabButton(&dlg);
    users->setGeometry(12, 188, 90, 24);
    users->SetBitmaps(313, 314);
    users->setText(QStringLiteral("成员列表"));
    // Only the members tab is selected, so the two tabs show different states.
    users->Select();
    auto* files = new CTabButton(&dlg);
    files->setGeometry(102, 188, 90, 24);
    files->SetBitmaps(315, 316);
    files->setText(QStringLiteral("文档列表"));
    auto* list = new QListWidget(&dlg);
    list->setGeometry(12, 212, 180, 96);
    list->setFrameShape(QFrame::NoFrame);
    // Thirty rows cannot fit in the list's 96 pixels, so the skinned scroll bars have something to
    // scroll.
    for (int i = 0; i < 30; ++i)
        list->addItem(QStringLiteral("参会成员 %1").arg(i + 1));
    AttachSkinScrollBars(list, LoadSkinBitmap(133));

    auto* ok = new CSkinButton(false, &dlg);
    ok->SetBitmaps(119, 116, 118, 117);
    ok->SetDrawCaption(true);
    // The OK and Cancel captions come from the language strings; the disabled third button uses a
    // fixed text.
    ok->setText(QString::fromStdString(LoadLangString("IDS_POPOK")));
    ok->move(270, 288);
    auto* cancel = new CSkinButton(false, &dlg);
    cancel->SetBitmaps(119, 116, 118, 117);
    cancel->SetDrawCaption(true);
    cancel->setText(QString::fromStdString(LoadLangString("IDS_POPCANCEL")));
    cancel->move(340, 288);
    auto* disabled = new CSkinButton(false, &dlg);
    disabled->SetBitmaps(119, 116, 118, 117);
    disabled->SetDrawCaption(true);
    disabled->setText(QStringLiteral("应用"));
    disabled->setEnabled(false);
    disabled->move(270, 258);

    // The rounded shape is applied for the dialog's own size, 420 x 330, before it is shown.
    dlg.OnSizeRoundRect(420, 330);
    dlg.show();
    // Pending events are processed so that layout and painting are done before the grab.
    QCoreApplication::processEvents();
    const QImage img = uitest::Grab(&dlg);
    // Point (200,250) lies between the list, which ends at x 192, and the buttons, which start at
    // x 270, so only the skin's background colour should be there.
    EXPECT_EQ(img.pixelColor(200, 250), ToQColor(g_SkinInfo.crBack));
    uitest::SaveShot(img, QStringLiteral("gallery_%1").arg(uitest::SkinName(GetParam())));
    dlg.hide();
}

INSTANTIATE_TEST_SUITE_P(BothSkins, Gallery, ::testing::Values(0, 1));

}  // namespace
