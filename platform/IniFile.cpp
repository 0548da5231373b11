#include "platform/IniFile.h"

#include "platform/DataDir.h"
#include "platform/FileLock.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <strings.h>

namespace qv {

namespace {

// One ini file as lines of UTF-8 text, with what is needed to write it back the way it came.
struct IniDoc {
    std::vector<std::string> lines;
    std::string eol = "\n";
    bool gbk = false;
    bool bom = false;
    bool finalEol = true;
};

struct CacheEntry {
    struct timespec mtime {};
    off_t size = 0;
    ino_t ino = 0;
    IniDoc doc;
};

std::mutex g_mutex;
std::map<std::string, CacheEntry> g_cache;

bool IsBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\r';
}

std::string_view Trim(std::string_view s)
{
    while (!s.empty() && IsBlank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsBlank(s.back()))
        s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b)
{
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// "[name]" -> name; false for any other line.
bool ParseSection(std::string_view line, std::string_view& name)
{
    line = Trim(line);
    if (line.empty() || line.front() != '[')
        return false;
    line.remove_prefix(1);
    std::size_t close = line.find(']');
    name = Trim(close == std::string_view::npos ? line : line.substr(0, close));
    return true;
}

// "key = value" -> key and the value trimmed of blanks and one pair of enclosing quotes.
bool ParseKey(std::string_view line, std::string_view& key, std::string_view& value)
{
    std::string_view t = Trim(line);
    if (t.empty() || t.front() == ';')
        return false;
    std::size_t eq = t.find('=');
    if (eq == std::string_view::npos)
        return false;
    key = Trim(t.substr(0, eq));
    value = Trim(t.substr(eq + 1));
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front())
        value = value.substr(1, value.size() - 2);
    return !key.empty();
}

IniDoc ParseDoc(std::string data)
{
    IniDoc doc;
    if (data.size() >= 3 && std::memcmp(data.data(), "\xEF\xBB\xBF", 3) == 0) {
        doc.bom = true;
        data.erase(0, 3);
    }
    if (!IsValidUtf8(data)) {
        doc.gbk = true;
        data = GbkToUtf8(data);
    }
    doc.finalEol = data.empty() || data.back() == '\n';
    std::size_t pos = 0;
    bool first = true;
    while (pos < data.size()) {
        std::size_t nl = data.find('\n', pos);
        std::size_t end = nl == std::string::npos ? data.size() : nl;
        std::string line = data.substr(pos, end - pos);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
            if (first)
                doc.eol = "\r\n";
        }
        first = false;
        doc.lines.push_back(std::move(line));
        if (nl == std::string::npos)
            break;
        pos = nl + 1;
    }
    return doc;
}

// Where an ini file is. In the checked data folder its folder is opened through the
// checked descriptor and no link is followed; elsewhere the path is walked as it always was.
struct Place {
    explicit Place(const std::string& path) : dir(OpenFolderOf(path, name)), noFollow(dir >= 0) {}
    ~Place()
    {
        if (dir >= 0)
            close(dir);
    }
    Place(const Place&) = delete;
    Place& operator=(const Place&) = delete;
    bool Stat(const std::string& at, struct stat& st) const
    {
        return dir != -1 && fstatat(dir, at.c_str(), &st, noFollow ? AT_SYMLINK_NOFOLLOW : 0) == 0;
    }
    bool Stat(struct stat& st) const { return Stat(name, st); }

    std::string name;
    int dir;
    bool noFollow;
};

// The parsed file from the cache, re-read when it changed on disk; null when it cannot be
// read. Caller holds g_mutex.
const IniDoc* LoadLocked(const std::string& path)
{
    const Place place(path);
    struct stat st {};
    if (!place.Stat(st) || !S_ISREG(st.st_mode)) {
        g_cache.erase(path);
        return nullptr;
    }
    auto it = g_cache.find(path);
    if (it != g_cache.end() && it->second.size == st.st_size && it->second.ino == st.st_ino &&
        it->second.mtime.tv_sec == st.st_mtim.tv_sec && it->second.mtime.tv_nsec == st.st_mtim.tv_nsec)
        return &it->second.doc;
    std::string data;
    if (!ReadFileBytesAt(place.dir, place.name, data, place.noFollow ? O_NOFOLLOW : 0))
        return nullptr;
    CacheEntry& entry = g_cache[path];
    entry.mtime = st.st_mtim;
    entry.size = st.st_size;
    entry.ino = st.st_ino;
    entry.doc = ParseDoc(std::move(data));
    return &entry.doc;
}

// Outside the data folder a linked file is written where the link leads.
std::string Target(const Place& place)
{
    char resolved[PATH_MAX];
    if (!place.noFollow && realpath(place.name.c_str(), resolved))
        return resolved;
    return place.name;
}

bool SaveLocked(const std::string& path, const IniDoc& doc)
{
    std::string text;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        text += doc.lines[i];
        if (i + 1 < doc.lines.size() || doc.finalEol)
            text += doc.eol;
    }
    if (doc.gbk)
        text = Utf8ToGbk(text);
    if (doc.bom)
        text.insert(0, "\xEF\xBB\xBF");

    // Write beside the file and rename over it, so a crash never leaves half a file.
    const Place place(path);
    const std::string target = Target(place);
    unsigned mode = 0644;
    struct stat st {};
    if (place.Stat(target, st) && S_ISREG(st.st_mode))
        mode = st.st_mode & 07777;
    if (place.dir == -1 || !WriteFileAtomicAt(place.dir, target, text, mode)) {
        g_cache.erase(path);
        return false;
    }
    CacheEntry& entry = g_cache[path];
    entry.doc = doc;
    if (place.Stat(st)) {
        entry.mtime = st.st_mtim;
        entry.size = st.st_size;
        entry.ino = st.st_ino;
    }
    return true;
}

// Line range [begin, end) of the body of the first section named section; begin is the
// header line. False when there is none.
bool FindSection(const IniDoc& doc, std::string_view section, std::size_t& header, std::size_t& end)
{
    std::string_view name;
    for (std::size_t i = 0; i < doc.lines.size(); ++i) {
        if (!ParseSection(doc.lines[i], name) || !SameName(name, section))
            continue;
        header = i;
        end = i + 1;
        while (end < doc.lines.size() && !ParseSection(doc.lines[end], name))
            ++end;
        return true;
    }
    return false;
}

// Index of the key's line in the section, or npos.
std::size_t FindKey(const IniDoc& doc, std::size_t header, std::size_t end, std::string_view key)
{
    std::string_view k, v;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (ParseKey(doc.lines[i], k, v) && SameName(k, key))
            return i;
    }
    return std::string::npos;
}

// Copies text into out[size], never cutting a UTF-8 sequence; returns the bytes copied.
std::uint32_t CopyOut(std::string_view text, char* out, std::uint32_t size)
{
    std::size_t n = std::min<std::size_t>(text.size(), size - 1);
    if (n < text.size()) {
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80)
            --n;
    }
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
    return static_cast<std::uint32_t>(n);
}

// A NUL-separated list ending in a second NUL, cut like GetPrivateProfileString cuts it.
std::uint32_t CopyList(const std::vector<std::string>& names, char* out, std::uint32_t size)
{
    std::string list;
    for (const std::string& n : names) {
        list += n;
        list.push_back('\0');
    }
    if (list.size() + 1 <= size) {
        std::memcpy(out, list.data(), list.size());
        out[list.size()] = '\0';
        if (list.empty() && size >= 2)
            out[1] = '\0';
        return static_cast<std::uint32_t>(list.size());
    }
    if (size < 2) {
        out[0] = '\0';
        return 0;
    }
    std::memcpy(out, list.data(), size - 2);
    out[size - 2] = '\0';
    out[size - 1] = '\0';
    return size - 2;
}

std::vector<std::string> KeyNamesLocked(const IniDoc* doc, std::string_view section)
{
    std::vector<std::string> names;
    std::size_t header, end;
    if (!doc || !FindSection(*doc, section, header, end))
        return names;
    std::string_view k, v;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (ParseKey(doc->lines[i], k, v))
            names.emplace_back(k);
    }
    return names;
}

std::vector<std::string> SectionNamesLocked(const IniDoc* doc)
{
    std::vector<std::string> names;
    if (!doc)
        return names;
    std::string_view name;
    for (const std::string& line : doc->lines) {
        if (ParseSection(line, name))
            names.emplace_back(name);
    }
    return names;
}

// The value of section/key; false when the file, section or key is missing.
bool LookupLocked(const IniDoc* doc, std::string_view section, std::string_view key, std::string& value)
{
    std::size_t header, end;
    if (!doc || !FindSection(*doc, section, header, end))
        return false;
    std::size_t line = FindKey(*doc, header, end, key);
    if (line == std::string::npos)
        return false;
    std::string_view k, v;
    ParseKey(doc->lines[line], k, v);
    value.assign(v);
    return true;
}

// Writers of the ini files of one folder take this lock: other processes, and other
// modules of this one (each has its own copy of this code and of g_mutex), change a file
// only while they hold it.
FileLock FolderWriteLock(const std::string& path)
{
    const Place place(path);
    if (place.noFollow)
        return FileLock(place.dir, ".", O_RDONLY | O_DIRECTORY, true);
    const std::string target = Target(place);
    std::size_t slash = target.rfind('/');
    std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : target.substr(0, slash);
    return FileLock(folder, O_RDONLY | O_DIRECTORY, true);
}

// Values are one line: a line break in a value would start new keys in the file.
std::string OneLine(const char* value)
{
    std::string v(value);
    std::replace(v.begin(), v.end(), '\n', ' ');
    std::replace(v.begin(), v.end(), '\r', ' ');
    return v;
}

}  // namespace

std::uint32_t IniFile::GetString(const char* section, const char* key, const char* def, char* out, std::uint32_t size,
                                 const std::string& path)
{
    if (!out || size == 0)
        return 0;
    std::lock_guard<std::mutex> lock(g_mutex);
    const IniDoc* doc = LoadLocked(path);
    if (!section)
        return CopyList(SectionNamesLocked(doc), out, size);
    if (!key)
        return CopyList(KeyNamesLocked(doc, section), out, size);
    std::string value;
    if (LookupLocked(doc, section, key, value))
        return CopyOut(value, out, size);
    std::string_view d = def ? std::string_view(def) : std::string_view();
    while (!d.empty() && IsBlank(d.back()))
        d.remove_suffix(1);
    return CopyOut(d, out, size);
}

std::string IniFile::GetString(const std::string& section, const std::string& key, const std::string& def,
                               const std::string& path, std::size_t maxChars)
{
    std::string value;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!LookupLocked(LoadLocked(path), section, key, value))
            value = def;
    }
    // Cut after maxChars characters (not bytes).
    std::size_t chars = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if ((static_cast<unsigned char>(value[i]) & 0xC0) == 0x80)
            continue;
        if (chars == maxChars) {
            value.resize(i);
            break;
        }
        ++chars;
    }
    return value;
}

int IniFile::GetInt(const std::string& section, const std::string& key, int def, const std::string& path)
{
    std::string value;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        if (!LookupLocked(LoadLocked(path), section, key, value))
            return def;
    }
    if (value.empty())
        return def;
    const char* p = value.c_str();
    while (*p == ' ' || *p == '\t')
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-')
        negative = *p++ == '-';
    std::uint32_t n = 0;
    while (*p >= '0' && *p <= '9')
        n = n * 10u + static_cast<std::uint32_t>(*p++ - '0');
    if (negative)
        n = 0u - n;
    return static_cast<int>(n);
}

bool IniFile::WriteString(const char* section, const char* key, const char* value, const std::string& path)
{
    if (!section || !*section || std::strchr(section, ']') || std::strpbrk(section, "\r\n"))
        return false;
    if (key && (!*key || std::strpbrk(key, "=\r\n") || Trim(key).empty()))
        return false;
    std::lock_guard<std::mutex> lock(g_mutex);
    FileLock folderLock = FolderWriteLock(path);
    // Read afresh under the lock: a change another writer made within the file system's
    // time resolution may look like the cached file.
    g_cache.erase(path);
    const IniDoc* current = LoadLocked(path);
    IniDoc doc;
    if (current) {
        doc = *current;
    } else {
        struct stat st {};
        if (Place(path).Stat(st))
            return false;  // exists but cannot be read
    }
    std::size_t header, end;
    bool haveSection = FindSection(doc, section, header, end);
    if (!key) {
        if (!haveSection)
            return true;
        doc.lines.erase(doc.lines.begin() + static_cast<long>(header), doc.lines.begin() + static_cast<long>(end));
        return SaveLocked(path, doc);
    }
    std::size_t line = haveSection ? FindKey(doc, header, end, key) : std::string::npos;
    if (!value) {
        if (line == std::string::npos)
            return true;
        doc.lines.erase(doc.lines.begin() + static_cast<long>(line));
        return SaveLocked(path, doc);
    }
    std::string_view keyName = Trim(key);
    if (line != std::string::npos) {
        std::string_view k, v;
        ParseKey(doc.lines[line], k, v);
        std::string newLine = std::string(k) + "=" + OneLine(value);
        if (newLine == doc.lines[line])
            return true;
        doc.lines[line] = std::move(newLine);
    } else if (haveSection) {
        // After the section's last non-blank line, so blank separators stay where they are.
        std::size_t at = end;
        while (at > header + 1 && Trim(doc.lines[at - 1]).empty())
            --at;
        doc.lines.insert(doc.lines.begin() + static_cast<long>(at), std::string(keyName) + "=" + OneLine(value));
    } else {
        if (!doc.lines.empty() && !Trim(doc.lines.back()).empty())
            doc.lines.emplace_back();
        doc.lines.push_back("[" + std::string(Trim(section)) + "]");
        doc.lines.push_back(std::string(keyName) + "=" + OneLine(value));
        doc.finalEol = true;
    }
    return SaveLocked(path, doc);
}

bool IniFile::WriteInt(const std::string& section, const std::string& key, int value, const std::string& path)
{
    return WriteString(section.c_str(), key.c_str(), std::to_string(value).c_str(), path);
}

std::vector<std::string> IniFile::SectionNames(const std::string& path)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return SectionNamesLocked(LoadLocked(path));
}

std::vector<std::pair<std::string, std::string>> IniFile::Section(const std::string& section, const std::string& path)
{
    std::vector<std::pair<std::string, std::string>> pairs;
    std::lock_guard<std::mutex> lock(g_mutex);
    const IniDoc* doc = LoadLocked(path);
    std::size_t header, end;
    if (!doc || !FindSection(*doc, section, header, end))
        return pairs;
    std::string_view k, v;
    for (std::size_t i = header + 1; i < end; ++i) {
        if (ParseKey(doc->lines[i], k, v))
            pairs.emplace_back(std::string(k), std::string(v));
    }
    return pairs;
}

}  // namespace qv
