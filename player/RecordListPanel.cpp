/*
 * Lists the recording (.qrf) and WMV files of one folder and turns a double-clicked name into a
 * full path. Refresh takes a new folder from the recordPath source only when called from the
 * control bar; otherwise it lists the folder last set. OpenItem joins the folder and the name,
 * stops at WMV files with a modal message, and passes any other path to the open callback set by
 * SetSources. Either callback may be empty, and then its step is skipped.
 */
#include "player/RecordListPanel.h"

#include <QDir>

#include "common/LangText.h"
#include "player/HoverTipListBox.h"
#include "player/PlayerMessageBox.h"

CRecordListPanel::CRecordListPanel(QWidget* parent)
    : CPlayerPanel(kDialogId, "IDS_PLAYER_RECORD_TITLE", parent), m_list(new CHoverTipListBox(this))
{
    m_list->setProperty("controlId", 1037);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* item) { OpenItem(item->text()); });
}

void CRecordListPanel::SetSources(std::function<std::string()> recordPath, std::function<void(const std::string&)> open)
{
    m_recordPath = std::move(recordPath);
    m_open = std::move(open);
}

void CRecordListPanel::Refresh(bool fromControlBar)
{
    // When there is no source, or the call is not from the control bar, the folder from SetFolder
    // or from the last refresh is kept.
    if (fromControlBar && m_recordPath)
        m_folder = m_recordPath();
    m_list->clear();
    const QDir dir(QString::fromStdString(m_folder));
    // Case as written: a ".QRF" is not listed, as the search pattern would not list it.
    for (const char* pattern : {"*.qrf", "*.wmv"}) {
        // pattern + 1 drops the '*', so the suffix tested is ".qrf" or ".wmv". Hidden files are
        // listed too, and every .qrf name comes before every .wmv name.
        for (const QString& name : dir.entryList({QString::fromLatin1(pattern)}, QDir::Files | QDir::Hidden))
            if (name.endsWith(QString::fromLatin1(pattern + 1), Qt::CaseSensitive))
                m_list->addItem(name);
    }
}

void CRecordListPanel::OpenItem(const QString& name)
{
    // An empty folder gives the bare name. A '/' is added only when one is missing, e.g. "rec" and
    // "a.qrf" give "rec/a.qrf".
    std::string path = m_folder;
    if (!path.empty() && path.back() != '/')
        path += '/';
    path += name.toStdString();
    // Only a lowercase ".wmv" ending is caught. The box is modal, and no path reaches the open
    // callback.
    if (path.size() >= 4 && path.compare(path.size() - 4, 4, ".wmv") == 0) {
        CPlayerMessageBox box(QString::fromStdString(LoadLangString("IDS_QUVELAN")),
                              QString::fromStdString(LoadLangString("IDS_MES83")), 0, 0, nullptr);
        box.DoModal();
        return;
    }
    if (m_open)
        m_open(path);
}

void CRecordListPanel::resizeEvent(QResizeEvent*)
{
    // Leaves a 5-pixel margin at the sides and bottom and 31 pixels at the top: a 200x100 panel
    // puts the list at (5,31) with size 190x64.
    m_list->setGeometry(5, 31, width() - 10, height() - 36);
}
