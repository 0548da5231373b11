/*
 * Builds the options dialog's controls with their template ids. OnInitDialog then localizes and
 * styles them, fills them from the settings and places them at fixed positions. Browse buttons go
 * through OnBrowse to a test-installed chooser or to the Qt file dialogs. OnOK checks the interval
 * first, then saves the two folders, the sound file and the two switches, writing each to the ini
 * only when it changed. The interval is always written, and setCycleInterval then receives it in
 * milliseconds. The dialog closes only after all of this succeeds.
 */
#include "client/panels/DlgAppOption.h"

#include <QCheckBox>
#include <QFileDialog>

#include "client/panels/ClientMessage.h"
#include "client/panels/ClientSettings.h"
#include "client/panels/SmallDialogLook.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinEdit.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/IniFile.h"

namespace {

constexpr const char* kSection = "appinfo";

QString SystemChooser(QWidget* parent, int browseId, const QString& current)
{
    // Only the sound browse id picks a file; any other id picks a folder.
    if (browseId == CDlgAppOption::kBrowseSoundId)
        return QFileDialog::getOpenFileName(parent, QStringLiteral("Open File..."), current,
                                            QStringLiteral("音频文件(*.wav);;所有文件(*.*)"));
    return QFileDialog::getExistingDirectory(parent, QStringLiteral("Select a directory"), current,
                                             QFileDialog::ShowDirsOnly);
}

CDlgAppOption::Chooser& CurrentChooser()
{
    // One chooser is shared by every dialog. It starts empty, so SystemChooser is used until one
    // is set.
    static CDlgAppOption::Chooser chooser;
    return chooser;
}

// An empty folder stands for the data folder, where the client runs.
QString ShownFolder(const std::string& folder)
{
    // SaveFolder compares against this same text, so an empty stored folder and the shown data
    // folder count as unchanged.
    return QString::fromStdString(folder.empty() ? g_strDataDir : folder);
}

}  // namespace

void CDlgAppOption::SetChooser(Chooser chooser)
{
    CurrentChooser() = std::move(chooser);
}

CDlgAppOption::CDlgAppOption(CClientSettings& settings, std::string iniPath,
                             std::function<void(DWORD)> setCycleInterval, QWidget* parent)
    : CSkinDialog(kDialogId, parent),
      m_settings(settings),
      m_iniPath(std::move(iniPath)),
      m_setCycleInterval(std::move(setCycleInterval))
{
    // Each control gets its template id so that Box and Button can find it again through
    // GetDlgItem.
    auto makeEdit = [this](int id) {
        auto* edit = new CSkinEdit(this);
        SetCtrlId(edit, id);
        return edit;
    };
    auto makeButton = [this](int id) {
        auto* button = new CSkinButton(false, this);
        SetCtrlId(button, id);
        return button;
    };
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    const int labelIds[4] = {kRecordLabelId, kReceiveLabelId, kSoundLabelId, kIntervalLabelId};
    for (int i = 0; i < 4; ++i) {
        m_labels[i] = new CTransparentStatic(this);
        SetCtrlId(m_labels[i], labelIds[i]);
    }
    m_record = makeEdit(kRecordPathId);
    m_browseRecord = makeButton(kBrowseRecordId);
    m_receive = makeEdit(kReceivePathId);
    m_browseReceive = makeButton(kBrowseReceiveId);
    m_sound = makeEdit(kSoundFileId);
    m_browseSound = makeButton(kBrowseSoundId);
    m_interval = makeEdit(kIntervalId);
    m_soundCheck = new QCheckBox(this);
    SetCtrlId(m_soundCheck, kSoundCheckId);
    m_popupCheck = new QCheckBox(this);
    SetCtrlId(m_popupCheck, kPopupCheckId);
    m_ok = makeButton(IDOK);
    m_cancel = makeButton(IDCANCEL);
    m_close = makeButton(kCloseId);

    // The paths change only through their browse buttons.
    for (CSkinEdit* edit : {m_record, m_receive, m_sound})
        edit->setReadOnly(true);
    // The text is trimmed and range-checked in OnOK; the length cap only bounds what can be typed.
    m_interval->setMaxLength(10);
    for (CSkinButton* button : {m_browseRecord, m_browseReceive, m_browseSound}) {
        const int id = GetCtrlId(button);
        // The id is read from the button once and captured by value, so each lambda knows which
        // box to fill.
        connect(button, &QAbstractButton::clicked, this, [this, id] { OnBrowse(id); });
    }
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { OnCloseCommand(); });
}

CDlgAppOption::~CDlgAppOption() = default;

bool CDlgAppOption::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    LocalizeDialog(this, kDialogId);
    ApplySmallDialogLook(m_title, m_labels[0], m_close,
                         {{m_ok, "IDD1017_1"},
                          {m_cancel, "IDD1017_2"},
                          {m_browseRecord, "IDS_DOC_BROWSE"},
                          {m_browseReceive, "IDS_DOC_BROWSE"},
                          {m_browseSound, "IDS_DOC_BROWSE"}});
    for (CTransparentStatic* label : m_labels)
        label->SetLeftAlign();
    for (CSkinEdit* edit : {m_record, m_receive, m_sound, m_interval})
        edit->setFont(g_fontUI);
    for (QCheckBox* check : {m_soundCheck, m_popupCheck}) {
        check->setFont(g_fontUI);
        check->setAutoFillBackground(false);
        check->setAttribute(Qt::WA_NoSystemBackground);
    }

    m_record->setText(ShownFolder(m_settings.recordPath));
    m_receive->setText(ShownFolder(m_settings.receivePath));
    m_sound->setText(QString::fromStdString(m_settings.soundFile));
    m_interval->setText(QString::number(m_settings.cycleInterval));
    m_soundCheck->setChecked(m_settings.showSound != 0);
    m_popupCheck->setChecked(m_settings.showPopDlg != 0);

    setFixedSize(kWidth, kHeight);
    setMask(RoundRectRegion(kWidth, kHeight, 7, 7));
    m_title->setGeometry(6, 8, 300, 21);
    m_close->setGeometry(312, 4, 22, 20);
    CSkinEdit* boxes[4] = {m_record, m_receive, m_sound, m_interval};
    CSkinButton* browse[3] = {m_browseRecord, m_browseReceive, m_browseSound};
    // Rows a little higher than the template's, so that the two check boxes get the
    // height their indicator and text need here, left of OK.
    for (int row = 0; row < 4; ++row) {
        // Rows sit 22 pixels apart: row 0 at 44, row 3 at 110.
        const int y = 44 + row * 22;
        m_labels[row]->setGeometry(15, y + 2, 100, 18);
        // The interval box is 60 wide and has no browse button.
        boxes[row]->setGeometry(116, y, row < 3 ? 158 : 60, 21);
        if (row < 3)
            browse[row]->setGeometry(278, y, 58, 22);
    }
    // The check boxes start at 132, just below the interval box, which ends at 131.
    m_soundCheck->setGeometry(20, 132, 188, 24);
    m_popupCheck->setGeometry(20, 156, 188, 24);
    m_ok->setGeometry(210, 180, 55, 22);
    m_cancel->setGeometry(278, 180, 55, 22);
    m_interval->setFocus();
    return true;
}

CSkinEdit* CDlgAppOption::Box(int id) const
{
    // GetDlgItem takes a non-const dialog. qobject_cast yields null when the id names no control
    // of that type.
    return qobject_cast<CSkinEdit*>(GetDlgItem(const_cast<CDlgAppOption*>(this), id));
}

CSkinButton* CDlgAppOption::Button(int id) const
{
    return qobject_cast<CSkinButton*>(GetDlgItem(const_cast<CDlgAppOption*>(this), id));
}

void CDlgAppOption::OnBrowse(int browseId)
{
    // Any id other than the two folder ids selects the sound box.
    CSkinEdit* box = browseId == kBrowseRecordId ? m_record : browseId == kBrowseReceiveId ? m_receive : m_sound;
    const Chooser& chooser = CurrentChooser();
    const QString chosen = chooser ? chooser(this, browseId, box->text()) : SystemChooser(this, browseId, box->text());
    // A cancelled chooser returns an empty string, which keeps the old text.
    if (!chosen.isEmpty())
        box->setText(chosen);
}

void CDlgAppOption::Write(const char* key, const std::string& value)
{
    // A failed write is only traced; the caller still updates the in-memory setting.
    if (!qv::IniFile::WriteString(kSection, key, value.c_str(), m_iniPath))
        WriteTrace("CDlgAppOption: %s not written to %s\n", key, m_iniPath.c_str());
}

bool CDlgAppOption::SaveFolder(const std::string& folder, const char* key, std::string& current)
{
    // If recordPath is empty and the box still shows g_strDataDir, the two match: nothing is
    // created or written.
    if (folder == ShownFolder(current).toStdString())
        return true;
    // CreateFolder returns 0 on failure. The user is told, and the dialog stays open.
    if (!CreateFolder(folder)) {
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_MES46"), 0, this);
        return false;
    }
    Write(key, folder);
    current = folder;
    return true;
}

void CDlgAppOption::OnOK()
{
    bool isNumber = false;
    // "  30 " gives 30. "3x" sets isNumber to false. 4 and 501 are outside 5..500 and are refused.
    const int interval = m_interval->text().trimmed().toInt(&isNumber);
    if (!isNumber || interval < kMinInterval || interval > kMaxInterval) {
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_CYCLE_RANGE"), 0, this);
        m_interval->setFocus();
        m_interval->selectAll();
        return;
    }
    // Each folder that cannot be made stops here; what was saved before it stays saved.
    if (!SaveFolder(m_record->text().toStdString(), "recordpath", m_settings.recordPath))
        return;
    if (!SaveFolder(m_receive->text().toStdString(), "rfilepath", m_settings.receivePath))
        return;
    const std::string sound = m_sound->text().toStdString();
    if (sound != m_settings.soundFile) {
        Write("soundfilepath", sound);
        m_settings.soundFile = sound;
    }
    const BYTE showSound = m_soundCheck->isChecked() ? 1 : 0;
    if (showSound != m_settings.showSound) {
        Write("showsound", std::to_string(showSound));
        m_settings.showSound = showSound;
    }
    const BYTE showPopup = m_popupCheck->isChecked() ? 1 : 0;
    if (showPopup != m_settings.showPopDlg) {
        Write("showpopdlg", std::to_string(showPopup));
        m_settings.showPopDlg = showPopup;
    }
    // Unlike the others, the interval is written on every OK, even when unchanged.
    Write("cycleinterval", std::to_string(interval));
    m_settings.cycleInterval = interval;
    if (m_setCycleInterval)
        m_setCycleInterval(static_cast<DWORD>(interval) * 1000);
    CSkinDialog::OnOK();
}
