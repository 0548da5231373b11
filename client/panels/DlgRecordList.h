#pragma once
// The recording list (336): the conference recordings (*.qrf files) of the recording
// folder, sorted by name; Play (or a double click) starts the recording player with the
// chosen file and closes the list. A name wider than the list is shown shortened in its
// middle (the room and the time stay readable), whole in its tip. Modal, UI thread only.

#include <QImage>
#include <string>
#include <vector>

#include "common/ui/SkinDialog.h"

class CSkinButton;
class CTransparentStatic;
class QListWidget;

class CDlgRecordList : public CSkinDialog {
    Q_OBJECT
public:
    static constexpr int kDialogId = 336;
    static constexpr int kListId = 1116, kCloseId = 1118, kTitleId = 1120;
    static constexpr int kWidth = 302, kHeight = 343;

    // folder: the recording folder.
    explicit CDlgRecordList(std::string folder, QWidget* parent = nullptr);
    ~CDlgRecordList() override;

    bool OnInitDialog() override;
    // Play: starts the player with the selected recording; nothing without a selection.
    void OnOK() override;

    // The file names (as stored on disk) of the recordings in folder, unsorted.
    static std::vector<std::string> FindRecordings(const std::string& folder);
    // The player beside the program, else the one on the search path.
    static std::string PlayerProgram();
    // Starts the player for recording (one argument, never through a shell); its process
    // id, or -1 when it could not be started.
    static int StartPlayer(const std::string& recording);

    QListWidget* List() const { return m_list; }
    CSkinButton* PlayButton() const { return m_ok; }
    CSkinButton* CancelButton() const { return m_cancel; }
    CSkinButton* CloseButton() const { return m_close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FillList();
    // Every row as wide as the list shows it, so the view shortens the longer names.
    void FitRowsToList();

    std::string m_folder;
    QImage m_scrollBitmap;
    QListWidget* m_list;
    CSkinButton* m_ok;
    CSkinButton* m_cancel;
    CSkinButton* m_close;
    CTransparentStatic* m_title;
};
