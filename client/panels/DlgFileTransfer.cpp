#include "client/panels/DlgFileTransfer.h"

#include <QListWidget>

#include "platform/Paths.h"
#include "platform/TextCodec.h"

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

void CDlgFileTransfer::OnFileOffer(const FileOffer& offer)
{
    Add("offer " + qv::SafeBaseName(qv::GbkToUtf8(offer.name)), offer.sender, qv::GbkToUtf8(offer.transferId));
}

void CDlgFileTransfer::OnOfferCancelled(const FileOffer& offer)
{
    Add("cancelled", offer.sender, qv::GbkToUtf8(offer.transferId));
}

void CDlgFileTransfer::OnStartReceive(const FileOffer& offer)
{
    Add("start", offer.sender, qv::GbkToUtf8(offer.transferId));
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
