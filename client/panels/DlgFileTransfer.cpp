#include "client/panels/DlgFileTransfer.h"

#include <QListWidget>
#include <cstring>

#include "platform/Paths.h"
#include "platform/TextCodec.h"

namespace {
// The transfer id field: char[37] after the form byte.
std::string TransferId(const BYTE* body)
{
    return qv::ReadGbkField(reinterpret_cast<const char*>(body + 1), 37);
}
}  // namespace

CDlgFileTransfer::CDlgFileTransfer(QWidget* parent) : CPanelWindow(kDialogId, parent)
{
    m_list = new QListWidget(this);
    resize(420, 260);
}

void CDlgFileTransfer::resizeEvent(QResizeEvent*)
{
    m_list->setGeometry(4, 4, width() - 8, height() - 8);
}

void CDlgFileTransfer::Add(const std::string& what, WORD user, const std::string& transferId)
{
    m_entries.push_back({what, user, transferId});
    m_list->addItem(QString::fromStdString(what + " " + std::to_string(user) + " " + transferId));
}

void CDlgFileTransfer::OnFileOffer(const BYTE* body, WORD sender)
{
    // Offer: byte 0, char[37] id, u32 size, byte n, n name bytes, byte 0.
    const BYTE n = body[42];
    const std::string name = qv::GbkToUtf8(std::string(reinterpret_cast<const char*>(body + 43), n));
    Add("offer " + qv::SafeBaseName(name), sender, TransferId(body));
}

void CDlgFileTransfer::OnOfferCancelled(const BYTE* body, WORD sender)
{
    Add("cancelled", sender, TransferId(body));
}

void CDlgFileTransfer::OnStartReceive(const BYTE* body, WORD sender)
{
    Add("start", sender, TransferId(body));
}

void CDlgFileTransfer::OnFileRefused(const char* transferId, WORD sender)
{
    Add("refused", sender, transferId);
}

void CDlgFileTransfer::OnFileAccepted(const char* transferId, WORD sender)
{
    Add("accepted", sender, transferId);
}

void CDlgFileTransfer::OnFileStopped(const char* transferId, WORD sender)
{
    Add("stopped", sender, transferId);
}

void CDlgFileTransfer::OnUserLeave(WORD userId)
{
    Add("left", userId, std::string());
}
