/*
 * Turns a refused login or room entry's result code into a language text, and shows it in the
 * client's message box. ShowLoginError waits for the box to close, while OpenLoginError returns at
 * once and runs done when the box closes. Both go through LoginErrorText and trace the code with
 * its text.
 */
#include "client/app/LoginError.h"

#include "client/panels/ClientMessage.h"
#include "common/LangText.h"
#include "common/TraceLog.h"

namespace {
struct CodeKey {
    int code;
    const char* key;
};
// Searched front to back by LoginErrorKey; any code not listed here, 0 included, gets IDS_MES41.
constexpr CodeKey kLoginErrors[] = {
    {-1, "IDS_MES44"},    {-2, "IDS_MES45"},    {4096, "IDS_MES22"},  {4098, "IDS_MES23"},  {4100, "IDS_MES24"},
    {4102, "IDS_MES25"},  {4104, "IDS_MES26"},  {4114, "IDS_MES27"},  {4116, "IDS_MES28"},  {4118, "IDS_MES29"},
    {4120, "IDS_MES30"},  {32769, "IDS_MES31"}, {32770, "IDS_MES32"}, {32771, "IDS_MES33"}, {32773, "IDS_MES34"},
    {32775, "IDS_MES35"}, {32777, "IDS_MES36"}, {32779, "IDS_MES37"}, {32781, "IDS_MES38"}, {32783, "IDS_MES39"},
    {32785, "IDS_MES40"},
};
constexpr int kKicked = 4096;
}  // namespace

const char* LoginErrorKey(int code)
{
    for (const CodeKey& entry : kLoginErrors) {
        if (entry.code == code)
            return entry.key;
    }
    return "IDS_MES41";
}

std::string LoginErrorText(int code, WORD leftTime)
{
    const std::string text = LoadLangString(LoginErrorKey(code));
    // Only this code takes values: leftTime is split into minutes and seconds, so 125 gives 2 and
    // 5.
    if (code == kKicked)
        return FormatLangInts(text, {leftTime / 60, leftTime % 60});
    return text;
}

void ShowLoginError(int code, WORD leftTime, QWidget* parent)
{
    const std::string text = LoginErrorText(code, leftTime);
    WriteTrace("ShowLoginError %d: %s\n", code, text.c_str());
    ShowClientMessage(LoadLangString("IDS_QUVELAN"), text, 0, parent);
}

void OpenLoginError(int code, WORD leftTime, QWidget* parent, std::function<void()> done)
{
    const std::string text = LoginErrorText(code, leftTime);
    WriteTrace("ShowLoginError %d: %s\n", code, text.c_str());
    OpenClientMessage(LoadLangString("IDS_QUVELAN"), text, parent, std::move(done));
}
