/*
 * Looks up a program path by application id in a key store file and starts that program with an
 * argument vector split from a parameter text. The program can optionally be given input on its
 * standard input. LookUp reads the table at TablePath, which is the path set by SetTablePath or
 * else Programs.reg in the directory of the module holding QVRun. Start checks the path and the
 * command-line length, splits param with SplitCommandLine and spawns the program. QVRun and
 * QVRunWithInput wrap Start and reap the child on a detached thread, while other callers of Start
 * wait for the pid themselves.
 */
#include "launcher/QVLoad.h"

#include <thread>

#include "platform/Paths.h"
#include "platform/Process.h"
#include "platform/RegistryStore.h"

namespace qvload {

namespace {

std::string g_tablePath;

}  // namespace

std::string TablePath()
{
    // A path set by SetTablePath takes precedence; setting it to empty returns to the module
    // directory.
    if (!g_tablePath.empty())
        return g_tablePath;
    // The address of QVRun locates the directory of the loaded module that holds it.
    return qv::GetModuleDir(reinterpret_cast<const void*>(&QVRun)) + "Programs.reg";
}

void SetTablePath(const std::string& path)
{
    g_tablePath = path;
}

std::string LookUp(const std::string& appId)
{
    const std::string table = TablePath();
    // An empty id or a missing table file gives an empty path without opening the store.
    if (appId.empty() || !qv::FileExists(table))
        return {};
    qv::RegistryStore store(table);
    const std::optional<std::string> path = store.GetString(kTableKey, appId);
    // A path cut to the buffer would name another program.
    if (!path || path->empty() || path->size() > kMaxPath || (*path)[0] != '/')
        return {};
    return *path;
}

std::vector<std::string> SplitCommandLine(const std::string& text)
{
    std::vector<std::string> words;
    std::string word;
    bool inWord = false, quoted = false;
    // i is advanced inside each branch, since a run of backslashes or a doubled quote consumes
    // several characters at once.
    for (std::size_t i = 0; i < text.size();) {
        const char c = text[i];
        if (!quoted && (c == ' ' || c == '\t')) {
            if (inWord)
                words.push_back(word);
            word.clear();
            inWord = false;
            ++i;
            continue;
        }
        // This is set before quotes are handled, so a lone "" still yields an empty word. That
        // keeps ClientParam at four words when the user name is empty.
        inWord = true;
        if (c == '\\') {
            std::size_t n = 0;
            while (i < text.size() && text[i] == '\\') {
                ++n;
                ++i;
            }
            // Example: three backslashes then a quote give one backslash and a literal quote. Two
            // backslashes then a quote give one backslash, and the quote toggles quoting.
            if (i < text.size() && text[i] == '"') {
                word.append(n / 2, '\\');
                if (n % 2 == 1) {
                    word.push_back('"');
                    ++i;
                }
            } else {
                // Backslashes not followed by a quote are kept as they are, so a\\b stays a\\b.
                word.append(n, '\\');
            }
            continue;
        }
        if (c == '"') {
            // "" inside quotes is one literal quote.
            if (quoted && i + 1 < text.size() && text[i + 1] == '"') {
                word.push_back('"');
                i += 2;
                continue;
            }
            quoted = !quoted;
            ++i;
            continue;
        }
        word.push_back(c);
        ++i;
    }
    if (inWord)
        words.push_back(word);
    return words;
}

int Start(const std::string& appId, const std::string& param, const char* input)
{
    const std::string path = LookUp(appId);
    // The +1 counts the space between the path and the parameter; a total over 2047 is refused
    // before anything is spawned.
    if (path.empty() || path.size() + 1 + param.size() > kMaxCommandLine)
        return -1;
    qv::SpawnOptions options;
    if (input)
        options.stdinData = std::string(input);
    const int pid = qv::SpawnProcess(path, SplitCommandLine(param), options);
    // The copy of the input held in the options is overwritten once the spawn has returned.
    if (options.stdinData)
        std::fill(options.stdinData->begin(), options.stdinData->end(), '\0');
    // Any failed spawn result becomes -1, as the header promises.
    return pid > 0 ? pid : -1;
}

}  // namespace qvload

namespace {

int Run(const char* szAppID, const char* szParam, const char* input)
{
    // Null pointers become empty strings; an empty id then fails in LookUp and gives 1.
    const int pid = qvload::Start(szAppID ? szAppID : "", szParam ? szParam : "", input);
    if (pid <= 0)
        return 1;
    // Reaped in the background; the program's own life is not ours to wait for.
    std::thread([pid] { qv::WaitProcess(pid, 0xFFFFFFFFu); }).detach();
    return 0;
}

}  // namespace

extern "C" int QVRun(const char* szAppID, const char* szParam)
{
    // With no input, stdinData stays unset and nothing is written to the program's standard input.
    return Run(szAppID, szParam, nullptr);
}

extern "C" int QVRunWithInput(const char* szAppID, const char* szParam, const char* input)
{
    return Run(szAppID, szParam, input);
}
