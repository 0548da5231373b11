#include "whiteboard/FileTrsMgr.h"

#include "common/TraceLog.h"

int CFileTrsMgr::SetDocListSink(IFileTrsNotify* sink)
{
    std::lock_guard<std::mutex> lock(m_sinkLock);
    m_sink = sink;
    return 1;
}

IFileTrsNotify* CFileTrsMgr::Sink()
{
    std::lock_guard<std::mutex> lock(m_sinkLock);
    return m_sink;
}

int CFileTrsMgr::RenameDoc(const BYTE* key, const char* name)
{
    if (m_cmd) m_cmd->DocRename(key, name);
    return 0;
}

int CFileTrsMgr::DeleteDoc(const BYTE* key)
{
    if (m_cmd) m_cmd->DocDelete(key);
    return 0;
}

int CFileTrsMgr::MoveDoc(const BYTE* key, const BYTE* key2, const BYTE* targetKey)
{
    if (m_cmd) m_cmd->DocMove(key, key2, targetKey);
    return 0;
}

int CFileTrsMgr::NewFolder(const BYTE* parentKey, const char* name)
{
    if (m_cmd) m_cmd->DocNewFolder(parentKey, name);
    return 0;
}

int CFileTrsMgr::RefreshDocList() { return m_cmd ? m_cmd->DocRefreshList() : 0; }

void CFileTrsMgr::OnSendFileRefused(WORD uploadNumber)
{
    g_TraceLog.Write("CFileTrsMgr: upload %u refused\n", uploadNumber);
}

void CFileTrsMgr::OnSendFileAccepted(WORD uploadNumber, const BYTE*, const char*, DWORD)
{
    g_TraceLog.Write("CFileTrsMgr: upload %u accepted, no page transfer wired\n", uploadNumber);
}

void CFileTrsMgr::OnRenameItem(const BYTE* key, const char* gbkName)
{
    if (IFileTrsNotify* sink = Sink()) sink->OnRenameItem(key, gbkName);
}

void CFileTrsMgr::OnDeleteItem(const BYTE* key)
{
    if (IFileTrsNotify* sink = Sink()) sink->OnDeleteItem(key);
}

void CFileTrsMgr::OnMoveItem(const BYTE* key1, const BYTE* key2, const BYTE* key3)
{
    if (IFileTrsNotify* sink = Sink()) sink->OnMoveItem(key1, key2, key3);
}

void CFileTrsMgr::OnAddItem(const BYTE* key, const BYTE* parentKey, const char* gbkName)
{
    if (IFileTrsNotify* sink = Sink()) sink->OnAddItem(key, 0, 1, parentKey, 0, 0, 0, 0, gbkName, nullptr);
}

void CFileTrsMgr::OnListItems(const BYTE* data, std::size_t length)
{
    if (IFileTrsNotify* sink = Sink()) sink->OnListItems(data, static_cast<int>(length));
}
