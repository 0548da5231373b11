#pragma once
// The recordings panel (dialog 201): the recordings (.qrf) and WMV files of the
// recordings folder; a double click opens a recording through the control bar.

#include <functional>
#include <string>

#include "player/PlayerPanel.h"

class CHoverTipListBox;

class CRecordListPanel : public CPlayerPanel {
    Q_OBJECT
public:
    static constexpr int kDialogId = 201;
    explicit CRecordListPanel(QWidget* parent);

    void SetFolder(const std::string& folder) { m_folder = folder; }
    const std::string& Folder() const { return m_folder; }
    // Where the folder comes from with fromControlBar, and where a chosen path goes.
    void SetSources(std::function<std::string()> recordPath, std::function<void(const std::string&)> open);
    void Refresh(bool fromControlBar);
    // The item's double click.
    void OpenItem(const QString& name);
    CHoverTipListBox* List() const { return m_list; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    CHoverTipListBox* m_list;
    std::string m_folder;
    std::function<std::string()> m_recordPath;
    std::function<void(const std::string&)> m_open;
};
