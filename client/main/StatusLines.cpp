/*
 * Sends status lines both to the chat history and to the trace, prompts through the given sink,
 * and message boxes with the main window as parent. Member names are looked up in the room's
 * member table through one buffer that is reused, and the retried-status helper keeps its failure
 * count in a counter owned by the caller.
 */
#include "client/main/StatusLines.h"

#include "client/main/ChatController.h"
#include "client/main/MainFrameShared.h"
#include "client/panels/ClientMessage.h"
#include "client/room/RoomMembers.h"
#include "common/TraceLog.h"

using namespace mainframe;

CStatusLines::CStatusLines(CChatController& chat, const CRoomMembers& members, QWidget& window, PromptSink prompt)
    : m_chat(chat), m_members(members), m_window(window), m_prompt(std::move(prompt))
{}

void CStatusLines::ShowStatusText(const std::string& text)
{
    m_chat.AddSystemMessage(text);
    WriteTrace("%s\n", text.c_str());
}

void CStatusLines::ShowStatusAndPrompt(const std::string& text)
{
    ShowStatusText(text);
    ShowPrompt(text);
}

std::string CStatusLines::UserName(WORD userId)
{
    IConfUserManager* table = m_members.Table();
    // Without a member table, every name is empty.
    if (table == nullptr)
        return std::string();
    const int length = table->GetUserName(userId, m_szUserName, sizeof(m_szUserName));
    return length > 0 ? std::string(m_szUserName) : std::string();
}

void CStatusLines::ShowUserStatusText(const std::string& format, WORD mediaId)
{
    // The media id is first mapped to its member; when no name is found, no line is shown.
    const std::string name = UserName(MemberOfMedia(mediaId));
    if (name.empty())
        return;
    ShowStatusText(FormatLang(format, {name, std::to_string(mediaId)}));
}

std::string CStatusLines::UserFormat(const char* keyA, const char* keyB, const char* keyC)
{
    // Only the language texts are escaped; the " %s(%d) " between them stays as the placeholder
    // pair for the name and the id.
    std::string format = EscapePercent(Lang(keyA)) + " %s(%d) " + EscapePercent(Lang(keyB));
    if (keyC)
        format.append(":").append(EscapePercent(Lang(keyC)));
    return format;
}

int CStatusLines::ShowMessageBox(const std::string& titleKey, const std::string& textKey, int seconds)
{
    return ShowClientMessage(Lang(titleKey.c_str()), Lang(textKey.c_str()), seconds, &m_window);
}

void CStatusLines::ShowRetriedStatus(bool ok, const char* okKey, const char* failKey, int& failures)
{
    // The engine retries on its own every few seconds; a line per attempt would bury the chat.
    if (ok) {
        // Trace: a first failure shows "keep retrying" and sets failures to 1; a second only
        // writes "(2)" to the trace; a success then shows the recovered text and resets the count
        // to 0.
        ShowStatusText(failures > 0 ? FormatLang(Lang("IDS_RECOVERED"), {Lang(okKey)}) : Lang(okKey));
        failures = 0;
    } else if (failures++ == 0) {
        ShowStatusText(FormatLang(Lang("IDS_KEEPRETRYING"), {Lang(failKey)}));
    } else {
        WriteTrace("%s (%d)\n", Lang(failKey).c_str(), failures);
    }
}
