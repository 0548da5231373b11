/*
 * Provides the audio/video device settings panel, either for the local machine or for another
 * conference user. The controls are created from the kFields table and placed from the kSlots
 * table, using one column set per language. Edits go into m_capture's edit copy through
 * ExchangeConfig and UpdateDataVideoParam, and Apply either commits that copy locally or sends it
 * to the remote user as TD_SET_PARAM. For a remote user, ShowDeviceParam sends TD_GET_PARAM and
 * OnHandleRespParam fills the controls from the answer. m_filling is held true during every
 * programmatic fill, so OnCameraSelected ignores the resulting index changes. Video size changes
 * are queued and run later from a single-shot timer.
 */
#include "client/panels/DlgDevice.h"

#include <QCheckBox>
#include <QGuiApplication>
#include <QHideEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QRegion>
#include <QScreen>
#include <QSpinBox>
#include <algorithm>
#include <cstring>

#include "client/devices/DeviceParamAnswer.h"
#include "client/devices/EngineDeviceMedia.h"
#include "client/panels/ClientSettings.h"
#include "client/room/IConfCommand.h"
#include "client/panels/DlgCameraProperty.h"
#include "client/panels/IDeviceDialogHost.h"
#include "client/room/RoomRules.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinComboBox.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/TransparentStatic.h"
#include "platform/Clock.h"
#include "platform/IniFile.h"

namespace {

enum class Kind { List, Check, Number };

// Every edited control with its default text (the label beside a list or a number, a
// check box's own text).
struct Field {
    // The control id; a label, if any, gets this id plus kLabelIdBase.
    int id;
    Kind kind;
    const char* text;
};

// The order of this table sets the order of m_lists and m_boxes. Check entries get no label. List
// and Number entries get a label, and the one Number entry becomes m_frameRate.
constexpr Field kFields[] = {
    {CDlgDevice::IDC_AUDIO_CAPTURE, Kind::List, "音频采集设备"},
    {CDlgDevice::IDC_AUDIO_FORMAT, Kind::List, "音频采集格式"},
    {CDlgDevice::IDC_AUDIO_PLAYER, Kind::List, "音频播放设备"},
    {CDlgDevice::IDC_VAD, Kind::Check, "静音检测"},
    {CDlgDevice::IDC_AUTO_VOLUME, Kind::Check, "音量自动调节"},
    {CDlgDevice::IDC_HIGH_LOST, Kind::Check, "抗更高丢包率(会增加延时)"},
    {CDlgDevice::IDC_AEC, Kind::Check, "回音消除"},
    {CDlgDevice::IDC_ANS, Kind::Check, "音频降噪"},
    {CDlgDevice::IDC_AGC, Kind::Check, "自动增益"},
    {CDlgDevice::IDC_LOCAL_PLAY, Kind::Check, "本地回放"},
    {CDlgDevice::IDC_USE_TCP, Kind::Check, "使用TCP连接"},
    {CDlgDevice::IDC_VIDEO_DEVICE, Kind::List, "采集设备"},
    {CDlgDevice::IDC_VIDEO_INPUT, Kind::List, "视频输入"},
    {CDlgDevice::IDC_ENCODER, Kind::List, "编 码 器"},
    {CDlgDevice::IDC_VIDEO_SIZE, Kind::List, "图象大小"},
    {CDlgDevice::IDC_LEVEL, Kind::List, "平均码流"},
    {CDlgDevice::IDC_MAX_LEVEL, Kind::List, "最大码流"},
    {CDlgDevice::IDC_FRAME_RATE, Kind::Number, "图像帧率"},
    {CDlgDevice::IDC_NET_STATUS, Kind::List, "网络状况"},
    {CDlgDevice::IDC_PTZ_PORT, Kind::List, "云台端口"},
    {CDlgDevice::IDC_PTZ_TYPE, Kind::List, "云台类型"},
};

constexpr const char* kDefaultTitle = "音视频设置";

// Where a control sits: in a full row (label column and field column), in the left or the
// right half of a row, or as a check box in a column.
enum class Place { Row, Left, Right, CheckLeft, CheckRight, CheckWide };

struct Slot {
    int id;
    Place place;
    int y;
};

// The y values are pixel tops of each row. A Left/Right pair shares a row, and so does a
// CheckLeft/CheckRight pair.
constexpr Slot kSlots[] = {
    {CDlgDevice::IDC_AUDIO_CAPTURE, Place::Row, 40},       {CDlgDevice::IDC_AUDIO_FORMAT, Place::Row, 66},
    {CDlgDevice::IDC_AUDIO_PLAYER, Place::Row, 92},        {CDlgDevice::IDC_VAD, Place::CheckLeft, 118},
    {CDlgDevice::IDC_AUTO_VOLUME, Place::CheckRight, 118}, {CDlgDevice::IDC_HIGH_LOST, Place::CheckWide, 142},
    {CDlgDevice::IDC_AEC, Place::CheckLeft, 166},          {CDlgDevice::IDC_ANS, Place::CheckRight, 166},
    {CDlgDevice::IDC_AGC, Place::CheckLeft, 190},          {CDlgDevice::IDC_LOCAL_PLAY, Place::CheckRight, 190},
    {CDlgDevice::IDC_USE_TCP, Place::CheckLeft, 214},      {CDlgDevice::IDC_VIDEO_DEVICE, Place::Row, 250},
    {CDlgDevice::IDC_VIDEO_INPUT, Place::Row, 275},        {CDlgDevice::IDC_ENCODER, Place::Row, 300},
    {CDlgDevice::IDC_VIDEO_SIZE, Place::Row, 325},         {CDlgDevice::IDC_LEVEL, Place::Left, 350},
    {CDlgDevice::IDC_MAX_LEVEL, Place::Right, 350},        {CDlgDevice::IDC_FRAME_RATE, Place::Left, 375},
    {CDlgDevice::IDC_NET_STATUS, Place::Right, 375},       {CDlgDevice::IDC_PTZ_PORT, Place::Left, 400},
    {CDlgDevice::IDC_PTZ_TYPE, Place::Right, 400},
};

// The columns of one language's layout.
struct Columns {
    // In a Row, the label starts at `label` and the field runs from `field` to kRight. For
    // example, the Chinese field is 402 - 106 = 296 pixels wide.
    int label, labelWidth, field;  // full rows; fields end at kRight
    int leftLabelWidth, leftField, leftFieldWidth;
    int rightLabel, rightLabelWidth, rightField;
    int propertyWidth;
    int defaultsWidth;
};

constexpr int kRight = 402;
constexpr int kRowHeight = 22;
// The separator line between the audio rows (the last check row ends at 214 + 24 = 238) and the
// video rows starting at 250.
constexpr int kAudioLine = 243;
constexpr int kButtonLine = 432;
constexpr Columns kChineseColumns{20, 82, 106, 62, 84, 112, 214, 62, 278, 96, 110};
constexpr Columns kEnglishColumns{16, 140, 160, 104, 122, 84, 212, 104, 318, 118, 124};

QString Lang(const char* key, const QString& fallback = {})
{
    const std::string text = LoadLangString(key);
    // LoadLangString reports a missing key as the text "Not found", which is swapped for the
    // caller's fallback.
    return text == "Not found" ? fallback : QString::fromStdString(text);
}

bool IsEnglish()
{
    // The language file is read on every call, so a layout pass after a language switch picks the
    // new column set.
    return qv::IniFile::GetString("Language", "Language", "", g_strLangFile) == "English";
}

// Keeps a valid index and turns anything else into -1, meaning no selection. For example,
// IndexOrNone(5, 3) gives -1.
int IndexOrNone(int index, int count)
{
    return index >= 0 && index < count ? index : -1;
}

// An index beyond the list selects the first entry, or nothing in an empty list.
int IndexOrFirst(int index, int count)
{
    // For example, IndexOrFirst(7, 3) gives 0 and IndexOrFirst(0, 0) gives -1.
    if (count == 0)
        return -1;
    return index >= 0 && index < count ? index : 0;
}

void FillNames(CSkinComboBox* list, const std::vector<std::string>& names)
{
    list->clear();
    for (const std::string& name : names)
        list->addItem(QString::fromStdString(name));
}

}  // namespace

// When no media is passed in, the dialog owns a CEngineDeviceMedia and m_media binds to it. For
// that, m_engine must be constructed before m_media, which the member declaration order decides.
// The controls must exist before the lists are filled. LoadConfig runs after UpdateLanguage, so
// FillLevelLists creates the unlimited entry with the current language.
CDlgDevice::CDlgDevice(QWidget* parent, IDeviceMedia* media, qv::IClock* clock)
    : CPanelWindow(kDialogId, parent),
      m_engine(media ? nullptr : std::make_unique<CEngineDeviceMedia>()),
      m_media(media ? *media : static_cast<IDeviceMedia&>(*m_engine)),
      m_ini(g_strProgramIni),
      m_capture(m_media, *this, m_ini, g_clientSettings.useTcp),
      m_sizeChanges(clock ? *clock : qv::DefaultClock())
{
    m_capture.SetPTZFactory(SystemPTZFactory());
    resize(422, 473);
    BuildControls();
    m_sizeTimer.setSingleShot(true);
    m_sizeTimer.setObjectName(QString::number(kSizeChangeTimer));
    connect(&m_sizeTimer, &QTimer::timeout, this, &CDlgDevice::OnSizeTimer);
    FillFixedLists();
    UpdateLanguage();
    LoadConfig();
    UpdateSkin();
}

CDlgDevice::~CDlgDevice() = default;

void CDlgDevice::BuildControls()
{
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, IDC_TITLE);
    m_title->SetLeftAlign();
    m_title->SetTextColor(RGB(255, 255, 255));
    m_title->SetBoldFont();
    for (const Field& field : kFields) {
        QWidget* control = nullptr;
        // Check boxes carry their text themselves and get no separate label.
        if (field.kind == Kind::Check) {
            auto* box = new QCheckBox(this);
            m_boxes.push_back(box);
            control = box;
        } else {
            auto* label = new CTransparentStatic(this);
            label->SetLeftAlign();
            SetCtrlId(label, field.id + kLabelIdBase);
            m_labels.push_back(label);
            if (field.kind == Kind::List) {
                auto* list = new CSkinComboBox(this, false);
                m_lists.push_back(list);
                control = list;
            } else {
                m_frameRate = new QSpinBox(this);
                // The same range 1 to 50 is enforced when a stored frame rate is loaded;
                // out-of-range values become 15.
                m_frameRate->setRange(1, 50);
                control = m_frameRate;
            }
        }
        SetCtrlId(control, field.id);
    }
    // Hidden, disabled: the encode mode, the key-frame interval and the first selection.
    auto* encodeMode = new CSkinComboBox(this, false);
    SetCtrlId(encodeMode, IDC_ENCODE_MODE);
    m_lists.push_back(encodeMode);
    auto* firstSel = new CSkinComboBox(this, false);
    SetCtrlId(firstSel, IDC_FIRST_SEL);
    m_lists.push_back(firstSel);
    m_keyInterval = new QSpinBox(this);
    m_keyInterval->setRange(1, 255);
    SetCtrlId(m_keyInterval, IDC_KEY_INTERVAL);
    for (QWidget* hidden :
         {static_cast<QWidget*>(encodeMode), static_cast<QWidget*>(firstSel), static_cast<QWidget*>(m_keyInterval)}) {
        hidden->setEnabled(false);
        hidden->hide();
    }

    // autoDefault is turned off so that Enter does not trigger one of these buttons by default.
    auto button = [this](int id, void (CDlgDevice::*slot)()) {
        auto* b = new QPushButton(this);
        SetCtrlId(b, id);
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, slot);
        return b;
    };
    m_property = button(IDC_VIDEO_PROPERTY, &CDlgDevice::ShowVideoProperty);
    m_defaults = button(IDC_DEFAULTS, &CDlgDevice::RestoreDefaults);
    m_apply = button(IDC_APPLY, &CDlgDevice::Apply);
    m_cancel = button(IDC_CANCEL, &CDlgDevice::Cancel);
    // Connected once; the handler itself filters out changes made while m_filling is set.
    connect(List(IDC_VIDEO_DEVICE), &QComboBox::currentIndexChanged, this, &CDlgDevice::OnCameraSelected);
}

// A linear search by control id. It returns null for an id that is not a list, and callers pass
// only list ids created in BuildControls.
CSkinComboBox* CDlgDevice::List(int id) const
{
    for (CSkinComboBox* list : m_lists) {
        if (GetCtrlId(list) == id)
            return list;
    }
    return nullptr;
}

QCheckBox* CDlgDevice::Box(int id) const
{
    for (QCheckBox* box : m_boxes) {
        if (GetCtrlId(box) == id)
            return box;
    }
    return nullptr;
}

void CDlgDevice::PlaceControls()
{
    const Columns& c = IsEnglish() ? kEnglishColumns : kChineseColumns;
    m_title->setGeometry(12, 8, 330, 20);
    for (const Slot& slot : kSlots) {
        // For check slots the label lookup is not used, since check boxes were given no label id.
        QWidget* control = GetDlgItem(this, slot.id);
        QWidget* label = GetDlgItem(this, slot.id + kLabelIdBase);
        switch (slot.place) {
        case Place::Row:
            label->setGeometry(c.label, slot.y + 2, c.labelWidth, 18);
            control->setGeometry(c.field, slot.y, kRight - c.field, kRowHeight);
            break;
        case Place::Left:
            label->setGeometry(c.label, slot.y + 2, c.leftLabelWidth, 18);
            control->setGeometry(c.leftField, slot.y, c.leftFieldWidth, kRowHeight);
            break;
        case Place::Right:
            label->setGeometry(c.rightLabel, slot.y + 2, c.rightLabelWidth, 18);
            control->setGeometry(c.rightField, slot.y, kRight - c.rightField, kRowHeight);
            break;
        case Place::CheckLeft: control->setGeometry(c.label, slot.y, 190, 24); break;
        case Place::CheckRight: control->setGeometry(214, slot.y, kRight - 214, 24); break;
        case Place::CheckWide: control->setGeometry(c.label, slot.y, kRight - c.label, 24); break;
        }
    }
    // The input list shares its row with the video-properties button.
    QWidget* input = GetDlgItem(this, IDC_VIDEO_INPUT);
    // With the Chinese columns the input list is 402 - 106 - 96 - 6 = 194 pixels wide, and the
    // button starts at 306, leaving a 6-pixel gap.
    input->setGeometry(c.field, input->y(), kRight - c.field - c.propertyWidth - 6, kRowHeight);
    m_property->setGeometry(kRight - c.propertyWidth, input->y(), c.propertyWidth, kRowHeight + 2);
    m_defaults->setGeometry(c.label, kButtonLine + 8, c.defaultsWidth, 26);
    m_apply->setGeometry(kRight - 172, kButtonLine + 8, 82, 26);
    m_cancel->setGeometry(kRight - 82, kButtonLine + 8, 82, 26);
}

void CDlgDevice::SetDefaultTexts()
{
    m_title->setText(Lang("IDD151_Title", QString::fromUtf8(kDefaultTitle)));
    // Sets the built-in texts. UpdateLanguage calls LocalizeDialog after this, so whatever that
    // sets for the same controls takes their place.
    for (const Field& field : kFields) {
        const QString text = QString::fromUtf8(field.text);
        if (field.kind == Kind::Check)
            Box(field.id)->setText(text);
        else
            static_cast<CTransparentStatic*>(GetDlgItem(this, field.id + kLabelIdBase))->setText(text);
    }
}

void CDlgDevice::FillFixedLists()
{
    CSkinComboBox* protocols = List(IDC_PTZ_TYPE);
    // Index 0 of both PTZ lists is the none entry, so a stored bCameraType or bCommPort of 0 means
    // none and protocol i sits at index i + 1.
    protocols->addItem(Lang("IDS_NONE", QStringLiteral("-")));
    for (int i = 0; i < kPTZProtocolCount; ++i) {
        char name[64] = {};
        GetPTZProtocolName(i, name, sizeof(name));
        protocols->addItem(QString::fromLocal8Bit(name));
    }
    CSkinComboBox* ports = List(IDC_PTZ_PORT);
    ports->addItem(Lang("IDS_NONE", QStringLiteral("-")));
    for (const char* port : {"COM1", "COM2", "COM3", "COM4"})
        ports->addItem(QString::fromLatin1(port));
    CSkinComboBox* modes = List(IDC_ENCODE_MODE);
    modes->addItem(QStringLiteral("MPEG4"));
    modes->addItem(QStringLiteral("H264"));
    // This list is never cleared by ClearControls or FillDeviceLists, so its two fixed items
    // survive every refill.
    modes->setCurrentIndex(0);
}

void CDlgDevice::FillNetworkList()
{
    CSkinComboBox* network = List(IDC_NET_STATUS);
    // The selection is kept across the refill. An index of -1 reselects nothing.
    const int selected = network->currentIndex();
    network->clear();
    for (const char* key : {"IDS_NO", "IDS_LIT", "IDS_SOM", "IDS_MAY"})
        network->addItem(Lang(key, QString::fromLatin1(key)));
    network->setCurrentIndex(selected);
}

void CDlgDevice::FillLevelLists()
{
    CSkinComboBox* levels = List(IDC_LEVEL);
    CSkinComboBox* most = List(IDC_MAX_LEVEL);
    const int level = levels->currentIndex();
    const int maxLevel = most->currentIndex();
    levels->clear();
    most->clear();
    // The max list has the unlimited entry first, so its indexes run one ahead of the level list.
    // The two restored indexes are clamped separately for that reason.
    most->addItem(Lang("IDS_INFINITE", QStringLiteral("-")));
    for (const std::string& name : m_ini.LevelNames()) {
        levels->addItem(QString::fromStdString(name));
        most->addItem(QString::fromStdString(name));
    }
    levels->setCurrentIndex(IndexOrNone(level, levels->count()));
    most->setCurrentIndex(IndexOrNone(maxLevel, most->count()));
}

void CDlgDevice::LoadConfig()
{
    m_capture.LoadConfig();
    FillLevelLists();
}

void CDlgDevice::UpdateLanguage()
{
    SetDefaultTexts();
    FillNetworkList();
    {
        // The unlimited entry is the only text of its list that is ours.
        CSkinComboBox* most = List(IDC_MAX_LEVEL);
        if (most->count() > 0)
            most->setItemText(0, Lang("IDS_INFINITE", QStringLiteral("-")));
    }
    LocalizeDialog(this, kDialogId);
    // These texts are set after LocalizeDialog, so the language keys here take precedence for the
    // four buttons.
    m_apply->setText(Lang("IDS_APPLY", QString::fromUtf8("应 用")));
    m_cancel->setText(Lang("IDS_POPCANCEL", QString::fromUtf8("取 消")));
    m_defaults->setText(Lang("IDS_DS", QString::fromUtf8("恢复默认设置")));
    m_property->setText(Lang("IDS_VA", QString::fromUtf8("视频属性")));
    // Layout runs last because the column set depends on the language in effect now.
    PlaceControls();
    // Open camera property pages that are direct children follow the language switch too.
    for (CDlgCameraProperty* page : findChildren<CDlgCameraProperty*>(Qt::FindDirectChildrenOnly))
        page->UpdateLanguage();
    update();
}

void CDlgDevice::UpdateSkin()
{
    // A zero crLine counts as unset and falls back to the built-in colour.
    const COLORREF line = g_SkinInfo.crLine ? g_SkinInfo.crLine : RGB(150, 170, 200);
    for (CSkinComboBox* list : m_lists)
        list->SetBorderColor(line);
    update();
}

void CDlgDevice::paintEvent(QPaintEvent* event)
{
    CPanelWindow::paintEvent(event);
    QPainter painter(this);
    const COLORREF line = g_SkinInfo.crLine ? g_SkinInfo.crLine : RGB(150, 170, 200);
    // The band falls back to a different colour than the lines when the skin leaves crLine at
    // zero.
    const COLORREF band = g_SkinInfo.crLine ? g_SkinInfo.crLine : RGB(58, 110, 165);
    // The title band behind the white title.
    painter.fillRect(QRect(1, 1, width() - 2, 32), QColor(GetRValue(band), GetGValue(band), GetBValue(band)));
    painter.setPen(QColor(GetRValue(line), GetGValue(line), GetBValue(line)));
    for (int y : {kAudioLine, kButtonLine})
        painter.drawLine(12, y, width() - 13, y);
}

void CDlgDevice::resizeEvent(QResizeEvent* event)
{
    CPanelWindow::resizeEvent(event);
    // The rounded mask is applied only when the panel is a top-level window, not when it is
    // embedded in another widget.
    if (isWindow()) {
        QPainterPath path;
        path.addRoundedRect(QRectF(rect()), 7, 7);
        setMask(QRegion(path.toFillPolygon().toPolygon()));
    }
}

void CDlgDevice::keyPressEvent(QKeyEvent* event)
{
    // Escape goes through Cancel, so the changed flag is cleared just as with the cancel button.
    if (event->key() == Qt::Key_Escape) {
        Cancel();
        event->accept();
        return;
    }
    CPanelWindow::keyPressEvent(event);
}

void CDlgDevice::mousePressEvent(QMouseEvent* event)
{
    // The press records the cursor's offset from the window corner, and the move handler keeps
    // that offset while the left button is held.
    m_dragOffset = event->globalPosition().toPoint() - window()->pos();
    event->accept();
}

void CDlgDevice::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() & Qt::LeftButton)
        window()->move(event->globalPosition().toPoint() - m_dragOffset);
    event->accept();
}

void CDlgDevice::SetMediaControls(IConfMediaControl** controls)
{
    // An injected IDeviceMedia gets no media controls; only an owned engine does.
    if (m_engine)
        m_engine->SetMediaControls(controls);
}

void CDlgDevice::StartAVCapture(BYTE* audio, BYTE* videoMask)
{
    // The own user id is passed on before the capture starts.
    m_capture.SetOwnUserId(static_cast<WORD>(m_dwUserID));
    m_capture.StartAVCapture(audio, videoMask);
}

void CDlgDevice::StopAVCapture()
{
    // Property pages are closed before the capture they belong to stops.
    CDlgCameraProperty::CloseAll(this);
    m_capture.StopAVCapture();
}

void CDlgDevice::ClearControls()
{
    // Every selection change below happens with m_filling set, so OnCameraSelected ignores it.
    m_filling = true;
    for (CSkinComboBox* list : m_lists) {
        if (GetCtrlId(list) != IDC_ENCODE_MODE)
            list->setCurrentIndex(-1);
    }
    // These lists are refilled from device names, while the level, network and PTZ lists keep
    // their items and only lose their selection.
    for (int id : {IDC_AUDIO_CAPTURE, IDC_AUDIO_FORMAT, IDC_AUDIO_PLAYER, IDC_VIDEO_DEVICE, IDC_FIRST_SEL,
                   IDC_VIDEO_INPUT, IDC_VIDEO_SIZE, IDC_ENCODER})
        List(id)->clear();
    for (QCheckBox* box : m_boxes)
        box->setChecked(false);
    m_frameRate->setValue(m_frameRate->minimum());
    m_keyInterval->setValue(m_keyInterval->minimum());
    for (auto& inputs : m_remoteInputs)
        inputs.clear();
    for (auto& sizes : m_remoteSizes)
        sizes.clear();
    // With no shown camera, the next camera switch does not store the cleared controls into any
    // camera's block.
    m_shownCamera = -1;
    m_filling = false;
}

void CDlgDevice::FillDeviceLists(const ST_DEVICE_NAMES& names)
{
    m_filling = true;
    FillNames(List(IDC_AUDIO_CAPTURE), names.audioCapture);
    CSkinComboBox* formats = List(IDC_AUDIO_FORMAT);
    formats->clear();
    for (const auto& [id, name] : names.audioFormats)
        formats->addItem(QString::fromStdString(name), static_cast<int>(id));
    FillNames(List(IDC_AUDIO_PLAYER), names.audioPlay);
    FillNames(List(IDC_VIDEO_DEVICE), names.videoDevices);
    // The hidden first-selection list mirrors the camera list.
    FillNames(List(IDC_FIRST_SEL), names.videoDevices);
    FillNames(List(IDC_ENCODER), names.encoders);
    m_filling = false;
}

void CDlgDevice::FillCameraLists(int camera)
{
    const bool inRange = camera >= 0 && camera < kMaxCameras;
    // `at` is clamped to 0 only to keep the array access valid, and the result is unused when
    // `camera` is out of range.
    const std::size_t at = static_cast<std::size_t>(inRange ? camera : 0);
    static const std::vector<std::string> kNone;
    // A remote dialog uses the lists cached from the last answer, and the local one asks the
    // capture object.
    const auto& inputs = !inRange ? kNone : m_remote ? m_remoteInputs[at] : m_capture.Inputs(camera);
    const auto& sizes = !inRange ? kNone : m_remote ? m_remoteSizes[at] : m_capture.Sizes(camera);
    m_filling = true;
    FillNames(List(IDC_VIDEO_INPUT), inputs);
    FillNames(List(IDC_VIDEO_SIZE), sizes);
    // An empty list is disabled so it cannot be opened with nothing in it.
    List(IDC_VIDEO_INPUT)->setEnabled(!inputs.empty());
    List(IDC_VIDEO_SIZE)->setEnabled(!sizes.empty());
    m_filling = false;
}

void CDlgDevice::ExchangeConfig(ST_DEVICE_CONFIG& config, bool store)
{
    struct Pick {
        int id;
        BYTE* byte;
    };
    const Pick picks[] = {{IDC_AUDIO_CAPTURE, &config.bAudioCapture},
                          {IDC_AUDIO_PLAYER, &config.bAudioPlayer},
                          {IDC_AUDIO_FORMAT, &config.bAudioFormat}};
    const Pick boxes[] = {{IDC_VAD, &config.bVAD},
                          {IDC_AUTO_VOLUME, &config.bAutoVolume},
                          {IDC_HIGH_LOST, &config.bHighLost},
                          {IDC_AEC, &config.bAEC},
                          {IDC_ANS, &config.bANS},
                          {IDC_AGC, &config.bAGC},
                          {IDC_LOCAL_PLAY, &config.bLocalPlay},
                          {IDC_USE_TCP, &config.bUseTCP}};
    CSkinComboBox* cameras = List(IDC_VIDEO_DEVICE);
    m_filling = true;
    // The store direction copies controls into the config, and the load direction sets controls
    // from it.
    if (store) {
        // An empty list keeps the value it was given.
        for (const Pick& pick : picks) {
            const int index = List(pick.id)->currentIndex();
            if (index >= 0)
                *pick.byte = static_cast<BYTE>(index);
        }
        CSkinComboBox* formats = List(IDC_AUDIO_FORMAT);
        if (formats->currentIndex() >= 0)
            config.bAudioFormatID = static_cast<BYTE>(formats->currentData().toInt());
        for (const Pick& box : boxes)
            *box.byte = Box(box.id)->isChecked() ? 1 : 0;
        // bFirstSel is stored as 0, whatever the hidden list shows.
        config.bFirstSel = 0;
        // A disabled camera list shows no camera's values: the block keeps its own.
        if (cameras->isEnabled()) {
            const int camera = cameras->currentIndex();
            // A camera list with no selection stores kNoCamera.
            config.bCapture = camera >= 0 ? static_cast<BYTE>(camera) : kNoCamera;
            if (camera >= 0)
                UpdateDataVideoParam(camera, config, true);
        }
    } else {
        for (const Pick& pick : picks) {
            CSkinComboBox* list = List(pick.id);
            list->setCurrentIndex(IndexOrNone(*pick.byte, list->count()));
        }
        for (const Pick& box : boxes)
            Box(box.id)->setChecked(*box.byte != 0);
        List(IDC_FIRST_SEL)->setCurrentIndex(IndexOrNone(config.bFirstSel, List(IDC_FIRST_SEL)->count()));
        // A bCapture beyond the listed cameras disables the camera list. It shows nothing for
        // kNoCamera or an empty list, otherwise it shows the first camera. For example, bCapture 2
        // with two cameras listed shows camera 0 disabled, and no camera block is loaded.
        if (config.bCapture >= cameras->count()) {
            cameras->setEnabled(false);
            cameras->setCurrentIndex(config.bCapture == kNoCamera || cameras->count() == 0 ? -1 : 0);
            m_shownCamera = -1;
        } else {
            cameras->setEnabled(true);
            cameras->setCurrentIndex(config.bCapture);
            m_shownCamera = config.bCapture;
            UpdateDataVideoParam(config.bCapture, config, false);
        }
    }
    m_filling = false;
}

void CDlgDevice::UpdateDataVideoParam(int camera, ST_DEVICE_CONFIG& config, bool store)
{
    // The index bounds the camera array of the config and is logged and ignored when invalid.
    if (camera < 0 || camera >= kMaxCameras) {
        WriteTrace("CDlgDevice::UpdateDataVideoParam() Failed VideoIndex=%d Update=%d\n", camera, store ? 1 : 0);
        return;
    }
    ST_CAMERA_CONFIG& c = config.camera[camera];
    struct Pick {
        int id;
        BYTE* byte;
    };
    const Pick picks[] = {{IDC_VIDEO_SIZE, &c.bSize},        {IDC_ENCODER, &c.bCodec},
                          {IDC_ENCODE_MODE, &c.bEncodeMode}, {IDC_PTZ_PORT, &c.bCommPort},
                          {IDC_PTZ_TYPE, &c.bCameraType},    {IDC_NET_STATUS, &c.bNetStatus}};
    CSkinComboBox* input = List(IDC_VIDEO_INPUT);
    CSkinComboBox* level = List(IDC_LEVEL);
    CSkinComboBox* most = List(IDC_MAX_LEVEL);
    if (store) {
        for (const Pick& pick : picks) {
            const int index = List(pick.id)->currentIndex();
            if (index >= 0)
                *pick.byte = static_cast<BYTE>(index);
        }
        // An input list with no selection stores kNoInput rather than keeping the old value.
        c.bInput = input->currentIndex() >= 0 ? static_cast<BYTE>(input->currentIndex()) : kNoInput;
        c.bFrameRate = static_cast<BYTE>(m_frameRate->value());
        c.bKeyInterval = static_cast<BYTE>(m_keyInterval->value());
        if (level->currentIndex() >= 0)
            c.bLevelSelect = static_cast<BYTE>(level->currentIndex() + 1);
        if (most->currentIndex() >= 0)
            c.wMaxBitrate = static_cast<WORD>(most->currentIndex());
        return;
    }
    for (const Pick& pick : picks) {
        CSkinComboBox* list = List(pick.id);
        // Unlike the top-level fields, video values outside the list fall back to the first entry.
        // This assumes the caller has set m_filling.
        list->setCurrentIndex(IndexOrFirst(*pick.byte, list->count()));
    }
    input->setCurrentIndex(IndexOrFirst(c.bInput, input->count()));
    m_frameRate->setValue(c.bFrameRate >= 1 && c.bFrameRate <= 50 ? c.bFrameRate : 15);
    m_keyInterval->setValue(c.bKeyInterval >= 1 ? c.bKeyInterval : 15);
    // A bLevelSelect of 0 gives -1 here, which selects the first level.
    level->setCurrentIndex(IndexOrFirst(c.bLevelSelect - 1, level->count()));
    most->setCurrentIndex(IndexOrFirst(c.wMaxBitrate, most->count()));
}

void CDlgDevice::OnCameraSelected(int index)
{
    // Changes made by the code itself, and indexes beyond the camera array, are ignored.
    if (m_filling || index < 0 || index >= kMaxCameras)
        return;
    ST_DEVICE_CONFIG& edit = m_capture.EditCopy();
    // The camera shown so far keeps what was edited for it.
    if (m_shownCamera >= 0)
        UpdateDataVideoParam(m_shownCamera, edit, true);
    // The new camera's input and size lists must be filled before its values are loaded, since
    // loading selects by list count.
    FillCameraLists(index);
    edit.bCapture = static_cast<BYTE>(index);
    m_shownCamera = index;
    m_filling = true;
    UpdateDataVideoParam(index, edit, false);
    m_filling = false;
}

void CDlgDevice::ShowDeviceParam(WORD mediaId)
{
    WriteTrace("CDlgDevice::ShowDeviceParam %d\n", mediaId);
    // The low two bits select the camera and the rest is the user id. For example, 0x0106 gives
    // camera 2 and user 0x0104.
    const int camera = mediaId & 3;
    const WORD user = static_cast<WORD>(mediaId - camera);
    m_targetUser = user;
    m_targetCamera = camera;
    m_remote = user != static_cast<WORD>(m_dwUserID);
    if (m_pHost)
        m_pHost->HideLayoutPopup();
    if (isWindow()) {
        if (QScreen* screen = QGuiApplication::primaryScreen())
            move(screen->availableGeometry().center() - rect().center());
    }
    // For another user the controls are cleared, and Apply and the property button stay disabled
    // until OnHandleRespParam fills them from the answer.
    if (m_remote) {
        ClearControls();
        m_apply->setEnabled(false);
        m_property->setEnabled(false);
        m_awaitingAnswer = true;
        show();
        raise();
        if (m_pCommand)
            m_pCommand->SendUserData(user, TD_GET_PARAM, nullptr, 0);
        return;
    }
    m_awaitingAnswer = false;
    const ST_DEVICE_CONFIG& config = m_capture.Config();
    // A requested camera beyond the configured video count falls back to camera 0.
    m_capture.SelectCamera(static_cast<BYTE>(camera < config.bVideoCount ? camera : 0));
    ST_DEVICE_CONFIG& edit = m_capture.EditCopy();
    // Any earlier unapplied edits are discarded by restarting the edit copy from the committed
    // config.
    edit = m_capture.Config();
    FillDeviceLists(m_media.DeviceNames());
    FillCameraLists(edit.bCapture);
    // The lists are filled before the config is loaded, because loading picks indexes by list
    // count.
    ExchangeConfig(edit, false);
    m_apply->setEnabled(true);
    m_property->setEnabled(edit.bVideoCount > 0);
    show();
    raise();
}

void CDlgDevice::ShowVideoProperty()
{
    // Property pages belong to local cameras only; with no camera selected, camera 0 is used.
    if (m_remote)
        return;
    const int selected = List(IDC_VIDEO_DEVICE)->currentIndex();
    if (ICaptureCamera* camera = m_media.Camera(selected >= 0 ? selected : 0))
        camera->ShowPropertyPage(static_cast<QWidget*>(this));
}

void CDlgDevice::RestoreDefaults()
{
    ST_DEVICE_CONFIG& edit = m_capture.EditCopy();
    // The defaults go into the edit copy and the controls only, and nothing is committed until
    // Apply.
    RestoreDefaultConfig(edit);
    ExchangeConfig(edit, false);
}

void CDlgDevice::Apply()
{
    // The dialog hides first, which also ends any pending wait for an answer.
    hide();
    // A remote dialog without its answer has nothing to send.
    if (m_remote && !m_apply->isEnabled())
        return;
    ST_DEVICE_CONFIG& edit = m_capture.EditCopy();
    ExchangeConfig(edit, true);
    if (m_remote) {
        if (m_pCommand)
            m_pCommand->SendUserData(m_targetUser, TD_SET_PARAM, reinterpret_cast<const BYTE*>(&edit),
                                     static_cast<WORD>(sizeof(edit)));
        return;
    }
    m_capture.ApplyConfig();
    // The configuration is saved only when applying changed something.
    if (m_capture.Changed()) {
        m_capture.SaveConfig();
        m_capture.ClearChanged();
    }
}

void CDlgDevice::Cancel()
{
    hide();
    // The edit copy is left as it is, and the next ShowDeviceParam overwrites it from the
    // committed config.
    m_capture.ClearChanged();
}

void CDlgDevice::hideEvent(QHideEvent* event)
{
    // A late answer no longer fills a closed dialog.
    m_awaitingAnswer = false;
    CPanelWindow::hideEvent(event);
}

void CDlgDevice::OnHandleGetParam(WORD sender)
{
    if (m_pCommand == nullptr) {
        WriteTrace("CDlgDevice::OnHandleGetParam() ConfManager is Null \n");
        return;
    }
    const ST_DEVICE_CONFIG& config = m_capture.Config();
    ST_DEVICE_NAMES names = m_media.DeviceNames();
    // Inputs and sizes are sent only for cameras that are both configured and inside the camera
    // array.
    const int cameras = std::min<int>(config.bVideoCount, kMaxCameras);
    for (int i = 0; i < cameras; ++i) {
        names.inputs[static_cast<std::size_t>(i)] = m_capture.Inputs(i);
        names.sizes[static_cast<std::size_t>(i)] = m_capture.Sizes(i);
    }
    const std::vector<BYTE> answer = BuildDeviceParamAnswer(config, names, cameras);
    m_pCommand->SendUserData(sender, TD_RESP_PARAM, answer.data(), static_cast<WORD>(answer.size()));
    // m_paramAnswers, m_respParams, m_setParams and m_cameraCommands count handled requests and
    // are incremented here and in the handlers below.
    ++m_paramAnswers;
}

void CDlgDevice::OnHandleRespParam(WORD sender, const BYTE* data, int length)
{
    ST_DEVICE_PARAM_ANSWER answer;
    // The payload is parsed before the sender is checked, so a malformed answer is logged with its
    // size even when it was not asked for.
    if (!ParseDeviceParamAnswer(data, length, &answer)) {
        WriteTrace("CDlgDevice::OnHandleRespParam receive datasize=%d, needsize=%d\n", length, kRespDeviceParamSize);
        return;
    }
    // An answer counts only while a remote dialog is open, is waiting, and the sender is the user
    // it asked.
    if (!m_remote || !m_awaitingAnswer || sender != m_targetUser) {
        WriteTrace("CDlgDevice::OnHandleRespParam from %d not asked for\n", sender);
        return;
    }
    m_awaitingAnswer = false;
    ++m_respParams;
    ST_DEVICE_CONFIG& edit = m_capture.EditCopy();
    edit = answer.config;
    FillDeviceLists(answer.names);
    // The remote per-camera lists are cached before FillCameraLists, which reads them while
    // m_remote is set.
    m_remoteInputs = answer.names.inputs;
    m_remoteSizes = answer.names.sizes;
    const int cameras = List(IDC_VIDEO_DEVICE)->count();
    // A target camera beyond the listed cameras falls back to camera 0.
    edit.bCapture = static_cast<BYTE>(m_targetCamera < cameras ? m_targetCamera : 0);
    FillCameraLists(edit.bCapture);
    m_apply->setEnabled(true);
    ExchangeConfig(edit, false);
}

void CDlgDevice::OnHandleSetParam(WORD sender, const BYTE* data, int length)
{
    if (data == nullptr || length != static_cast<int>(sizeof(ST_DEVICE_CONFIG))) {
        WriteTrace("CDlgDevice::OnHandleSetParam receive size=%d and sizeof=%d\n", length,
                   static_cast<int>(sizeof(ST_DEVICE_CONFIG)));
        return;
    }
    WriteTrace("CDlgDevice::OnHandleSetParam from %d\n", sender);
    ++m_setParams;
    ST_DEVICE_CONFIG config;
    std::memcpy(&config, data, sizeof(config));
    // The own user id is set before a received config is applied.
    m_capture.SetOwnUserId(static_cast<WORD>(m_dwUserID));
    m_capture.ApplyReceived(config);
}

void CDlgDevice::ControlCamera(int camera, BYTE command)
{
    ++m_cameraCommands;
    m_capture.ControlCamera(camera, command);
}

void CDlgDevice::DelayChangeVideoSize(WORD mediaId, int sizeType)
{
    m_sizeChanges.Push(mediaId, sizeType);
    // Arming is posted through the event loop to the dialog's thread instead of running inside the
    // caller.
    QMetaObject::invokeMethod(this, &CDlgDevice::ArmSizeTimer, Qt::QueuedConnection);
}

void CDlgDevice::ArmSizeTimer()
{
    // A negative value means nothing is pending. A change due now starts the timer at 1 ms. A
    // running timer is left alone, and OnSizeTimer re-arms it.
    const int due = m_sizeChanges.NextDueIn();
    if (due >= 0 && !m_sizeTimer.isActive())
        m_sizeTimer.start(std::max(due, 1));
}

void CDlgDevice::OnSizeTimer()
{
    // Every change that has come due is applied in this pass, and the timer is then re-armed for
    // the next one still pending.
    for (const CVideoSizeChanges::Change& change : m_sizeChanges.TakeDue())
        m_capture.ChangeVideoSize(change.mediaId, change.sizeType);
    ArmSizeTimer();
}

void CDlgDevice::SetLocalDevices(BYTE videoMask, BYTE audio, BYTE videoCount, BYTE videoIndex, BYTE audioCount,
                                 BYTE audioIndex)
{
    // Without a host these device reports are dropped.
    if (m_pHost)
        m_pHost->SetLocalDevices(videoMask, audio, videoCount, videoIndex, audioCount, audioIndex);
}

void CDlgDevice::ReportVideoFailure(WORD mediaId)
{
    if (m_pHost)
        m_pHost->ReportVideoFailure(mediaId);
}

void CDlgDevice::ShowNoCameraLeft()
{
    // After the apply has finished: the box runs its own loop.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (m_pHost)
                m_pHost->ShowNoCameraLeft();
        },
        Qt::QueuedConnection);
}
