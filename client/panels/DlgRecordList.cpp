/*
 * Lists the recording files of one folder in a sorted, skinned list and starts an external player
 * for the chosen one. FindRecordings scans the folder for regular files whose names end in the
 * recording extension in any letter case. FillList turns each name into a row whose text is for
 * display and whose user data keeps the raw bytes for opening. OnOK rebuilds the path from the
 * folder and those bytes, starts the player, and closes the dialog only if the player started. The
 * list's resize events are filtered so rows are refitted to the viewport width.
 */
#include "client/panels/DlgRecordList.h"

#include <QEvent>
#include <QListWidget>
#include <cctype>
#include <filesystem>
#include <thread>

#include "client/panels/ClientMessage.h"
#include "client/panels/SmallDialogLook.h"
#include "common/LangText.h"
#include "common/TraceLog.h"
#include "common/ui/LocalizeDialog.h"
#include "common/ui/SkinButton.h"
#include "common/ui/SkinInfo.h"
#include "common/ui/SkinScrollFrame.h"
#include "common/ui/TransparentStatic.h"
#include "common/ui/UiDraw.h"
#include "common/ui/UiFont.h"
#include "common/ui/WindowMessageEvent.h"
#include "platform/Process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kScrollBitmap = 133;
constexpr const char* kExtension = ".qrf";

// File names are bytes: shown as UTF-8 (broken sequences replaced) with control
// characters made visible, kept as they are for opening.
QString DisplayName(const std::string& name)
{
    QString shown = QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size()));
    // Each control character in the decoded text, such as a tab or a newline, becomes U+FFFD, so
    // one name stays on one row.
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = QChar(0xFFFD);
    return shown;
}

bool HasRecordingExtension(const std::string& name)
{
    // Compares the last n bytes, lowercased, against the lowercase extension, so "a.QRF" matches,
    // while a name shorter than the four extension bytes is rejected before any comparison.
    const std::size_t n = std::char_traits<char>::length(kExtension);
    if (name.size() < n)
        return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(name[name.size() - n + i])) != kExtension[i])
            return false;
    return true;
}

}  // namespace

CDlgRecordList::CDlgRecordList(std::string folder, QWidget* parent)
    : CSkinDialog(kDialogId, parent), m_folder(std::move(folder))
{
    m_list = new QListWidget(this);
    SetCtrlId(m_list, kListId);
    m_ok = new CSkinButton(false, this);
    SetCtrlId(m_ok, IDOK);
    m_cancel = new CSkinButton(false, this);
    SetCtrlId(m_cancel, IDCANCEL);
    m_title = new CTransparentStatic(this);
    SetCtrlId(m_title, kTitleId);
    m_close = new CSkinButton(false, this);
    SetCtrlId(m_close, kCloseId);
    m_list->setSortingEnabled(true);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_list->setTextElideMode(Qt::ElideMiddle);
    // The skinned scroll bars resize the list as they come and go.
    m_list->installEventFilter(this);
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { OnOK(); });
    connect(m_ok, &QAbstractButton::clicked, this, [this] { OnOK(); });
    connect(m_cancel, &QAbstractButton::clicked, this, [this] { OnCancel(); });
    connect(m_close, &QAbstractButton::clicked, this, [this] { OnCloseCommand(); });
}

CDlgRecordList::~CDlgRecordList() = default;

bool CDlgRecordList::OnInitDialog()
{
    CSkinDialog::OnInitDialog();
    LocalizeDialog(this, kDialogId);
    FillList();
    // No prompt here: the title stands in for it (both are read from the left).
    ApplySmallDialogLook(m_title, m_title, m_close, {{m_ok, "IDD1017_1"}, {m_cancel, "IDD1017_2"}});
    m_list->setFont(g_fontUI);

    setFixedSize(kWidth, kHeight);
    setMask(RoundRectRegion(kWidth, kHeight, 7, 7));
    m_title->setGeometry(6, 8, 260, 21);
    m_close->setGeometry(270, 4, 22, 20);
    m_list->setGeometry(14, 33, 273, 273);
    m_ok->setGeometry(149, 312, 55, 22);
    m_cancel->setGeometry(225, 312, 55, 22);
    m_scrollBitmap = LoadSkinBitmap(kScrollBitmap);
    AttachSkinScrollBars(m_list, m_scrollBitmap);
    m_list->setFocus();
    return true;
}

std::vector<std::string> CDlgRecordList::FindRecordings(const std::string& folder)
{
    std::vector<std::string> names;
    std::error_code ec;
    // Iteration stops at the first error and keeps the names found so far; a missing folder gives
    // an empty list and a trace line.
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code typeError;
        // Files only (a link to one counts); a folder named like a recording is no recording.
        if (!it->is_regular_file(typeError))
            continue;
        // Only the file name is kept; OnOK joins it with the folder again.
        std::string name = it->path().filename().string();
        if (HasRecordingExtension(name))
            names.push_back(std::move(name));
    }
    if (ec)
        WriteTrace("CDlgRecordList: %s not listed: %s\n", folder.c_str(), ec.message().c_str());
    return names;
}

void CDlgRecordList::FillList()
{
    m_list->clear();
    for (const std::string& name : FindRecordings(m_folder)) {
        auto* item = new QListWidgetItem(DisplayName(name));
        // The raw bytes are kept apart from the displayed text, which may have lost bytes to
        // replacement, so opening uses the name exactly as stored.
        item->setData(Qt::UserRole, QByteArray(name.data(), static_cast<qsizetype>(name.size())));
        item->setToolTip(item->text());
        m_list->addItem(item);
    }
    FitRowsToList();
}

void CDlgRecordList::FitRowsToList()
{
    const int width = m_list->viewport()->width();
    for (int row = 0; row < m_list->count(); ++row) {
        QListWidgetItem* item = m_list->item(row);
        // Clearing the hint first makes sizeHintForRow measure the row's natural height rather
        // than the hint set on the last pass.
        item->setSizeHint(QSize());  // the row's own height first
        item->setSizeHint(QSize(width, m_list->sizeHintForRow(row)));
    }
}

bool CDlgRecordList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list && event->type() == QEvent::Resize)
        FitRowsToList();
    return CSkinDialog::eventFilter(watched, event);
}

std::string CDlgRecordList::PlayerProgram()
{
    // The program folder: the run folder, or <prefix>/lib/quvelan/ once installed.
    const std::string beside = g_strAppDir + "QPlayer";
    std::error_code ec;
    // The check is skipped when g_strAppDir is empty, and an error from is_regular_file counts as
    // not found; both fall back to the bare name.
    if (!g_strAppDir.empty() && fs::is_regular_file(beside, ec))
        return beside;
    return "QPlayer";
}

int CDlgRecordList::StartPlayer(const std::string& recording)
{
    // The player takes the recording as its only argument; a relative path must not look
    // like an option.
    const std::string argument = recording.empty() || recording[0] == '/' ? recording : "./" + recording;
    const std::string program = PlayerProgram();
    const int pid = qv::SpawnProcess(program, {argument});
    WriteTrace("CDlgRecordList::StartPlayer %s -> %d\n", program.c_str(), pid);
    // Only a positive id is waited for; the wait thread captures only the id, so it may outlive
    // the dialog.
    if (pid > 0) {
        // Nobody waits for the player otherwise; it must not linger as a zombie.
        std::thread([pid] { qv::WaitProcess(pid, 0xFFFFFFFF); }).detach();
    }
    return pid;
}

void CDlgRecordList::OnOK()
{
    QListWidgetItem* item = m_list->currentItem();
    // The current item may exist without being selected; in that case Play does nothing.
    if (item == nullptr || !item->isSelected())
        return;
    const QByteArray name = item->data(Qt::UserRole).toByteArray();
    std::string path = m_folder;
    // Adds a separator only when one is missing, so "/rec" and "/rec/" both give "/rec/a.qrf".
    if (path.empty() || path.back() != '/')
        path += '/';
    path.append(name.constData(), static_cast<std::size_t>(name.size()));
    // On failure the dialog stays open after the message, so another file can be chosen or the
    // dialog cancelled.
    if (StartPlayer(path) < 0) {
        ShowClientMessage(LoadLangString("IDS_QUVELAN"), LoadLangString("IDS_NOPLAYER"), 0, this);
        return;
    }
    CSkinDialog::OnOK();
}
