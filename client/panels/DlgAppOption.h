#pragma once
// The program options dialog (272): the recording and receive folders, the sound played
// on a member's arrival, the video rotation interval and the two arrival switches. The
// boxes show the client's current settings; OK writes what changed to section "appinfo"
// of the program's ini and makes it current, Cancel and the close button change nothing.
// Modal, UI thread only.

#include <QString>
#include <functional>
#include <string>

#include "common/ui/SkinDialog.h"
#include "platform/WinTypes.h"

struct CClientSettings;
class CSkinButton;
class CSkinEdit;
class CTransparentStatic;
class QCheckBox;

class CDlgAppOption : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 272;
    static constexpr int kRecordPathId = 1059, kReceivePathId = 1158, kSoundFileId = 1178, kIntervalId = 1160;
    static constexpr int kSoundCheckId = 1107, kPopupCheckId = 1176;
    static constexpr int kBrowseRecordId = 1108, kBrowseReceiveId = 1110, kBrowseSoundId = 1179;
    static constexpr int kTitleId = 1117, kCloseId = 1118;
    // The row labels, left of the boxes.
    static constexpr int kRecordLabelId = 1111, kReceiveLabelId = 1112, kSoundLabelId = 1113, kIntervalLabelId = 1114;
    static constexpr int kWidth = 344, kHeight = 209;
    static constexpr int kMinInterval = 5, kMaxInterval = 500;

    // Asks the user for a folder (browse id 1108 or 1110) or the sound file (1179),
    // starting at current; an empty result leaves the box as it is. Tests put their own
    // in place of the system choosers; an empty chooser restores them.
    using Chooser = std::function<QString(QWidget* parent, int browseId, const QString& current)>;
    static void SetChooser(Chooser chooser);

    // settings: the client's current values, updated on OK; iniPath: the program's ini;
    // setCycleInterval: takes the new rotation interval in milliseconds.
    CDlgAppOption(CClientSettings& settings, std::string iniPath, std::function<void(DWORD)> setCycleInterval,
                  QWidget* parent = nullptr);
    ~CDlgAppOption() override;

    bool OnInitDialog() override;
    void OnOK() override;
    void OnBrowse(int browseId);

    CSkinEdit* Box(int id) const;
    QCheckBox* SoundCheck() const { return m_soundCheck; }
    QCheckBox* PopupCheck() const { return m_popupCheck; }
    CSkinButton* Button(int id) const;

private:
    // Makes sure folder exists, writes it under key and makes it current; false (after
    // telling the user) when the folder cannot be made.
    bool SaveFolder(const std::string& folder, const char* key, std::string& current);
    void Write(const char* key, const std::string& value);

    CClientSettings& m_settings;
    std::string m_iniPath;
    std::function<void(DWORD)> m_setCycleInterval;
    CSkinEdit* m_record;
    CSkinEdit* m_receive;
    CSkinEdit* m_sound;
    CSkinEdit* m_interval;
    CSkinButton* m_browseRecord;
    CSkinButton* m_browseReceive;
    CSkinButton* m_browseSound;
    QCheckBox* m_soundCheck;
    QCheckBox* m_popupCheck;
    CSkinButton* m_ok;
    CSkinButton* m_cancel;
    CSkinButton* m_close;
    CTransparentStatic* m_title;
    CTransparentStatic* m_labels[4];
};
