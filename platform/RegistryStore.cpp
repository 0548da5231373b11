/*
 * Keeps the registry as a text file that each call reads whole and, for a change, writes whole.
 * Every public method takes the object's mutex against threads of this process and a lock file
 * against other processes, shared for reads and exclusive for changes. It then loads the file into
 * a Store with Parse, finds entries case-blind with FindKey and FindValue, and for a change writes
 * Format's output with WriteFileAtomic at mode 0600. Escape and Unescape are a pair that keep
 * names and texts from being read as structure.
 */
#include "platform/RegistryStore.h"

#include "platform/FileLock.h"
#include "platform/Paths.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <strings.h>

// The file: one "[key\path]" line per key, then "name=sz:text" or "name=dword:0000002a"
// lines; backslash escapes keep line breaks, '=' and '[' out of the structure.

namespace qv {

namespace {

// One named value; isDword decides whether text or number is in use, and SetValue clears the
// other.
struct Value {
    std::string name;
    bool isDword = false;
    std::string text;
    std::uint32_t number = 0;
};

struct Key {
    std::string path;
    std::vector<Value> values;
};

using Store = std::vector<Key>;

// The length check comes first, so strcasecmp, which compares ASCII letters case-blind, only
// decides between strings of equal size.
bool SameName(const std::string& a, const std::string& b)
{
    return a.size() == b.size() && strcasecmp(a.c_str(), b.c_str()) == 0;
}

bool StartsWithKey(const std::string& path, const std::string& parent)
{
    // True when path lies below parent: for parent "A\\B", "a\\b\\C" matches, while "A\\BC" and
    // "A\\B" itself do not.
    return path.size() > parent.size() + 1 && path[parent.size()] == '\\' &&
           strncasecmp(path.c_str(), parent.c_str(), parent.size()) == 0;
}

// "\\a\\b\\" -> "a\\b"; empty when the key cannot be stored.
std::string NormalKey(const std::string& key)
{
    std::string k;
    for (char c : key) {
        // The path is written raw between '[' and ']' on one line, so line breaks and ']' cannot
        // be stored in it.
        if (c == '\n' || c == '\r' || c == ']')
            return {};
        // A separator at the start or after another is skipped; an input of only backslashes gives
        // an empty key.
        if (c == '\\' && (k.empty() || k.back() == '\\'))
            continue;
        k.push_back(c);
    }
    while (!k.empty() && k.back() == '\\')
        k.pop_back();
    return k;
}

std::string Escape(const std::string& s, bool isName)
{
    std::string out;
    for (char c : s) {
        // Backslash and line breaks are escaped in names and texts alike; '=', '[' and ';' only in
        // names, since Parse splits a line at its first unescaped '=' and reads a line starting
        // with '[' as a key and one starting with ';' as a comment, while a text runs to the end
        // of its line.
        switch (c) {
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '=': out += isName ? "\\=" : "="; break;
        case '[': out += isName ? "\\[" : "["; break;
        case ';': out += isName ? "\\;" : ";"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

// Reads an escaped text from line[pos] up to an unescaped stop character (or the end).
std::string Unescape(const std::string& line, std::size_t& pos, char stop)
{
    std::string out;
    while (pos < line.size() && line[pos] != stop) {
        char c = line[pos++];
        // Any escaped character stands for itself except n and r; a lone backslash at the very end
        // is kept as it is.
        if (c == '\\' && pos < line.size()) {
            char e = line[pos++];
            out.push_back(e == 'n' ? '\n' : e == 'r' ? '\r' : e);
        } else {
            out.push_back(c);
        }
    }
    return out;
}

Store Parse(const std::string& data)
{
    Store store;
    std::size_t pos = 0;
    while (pos < data.size()) {
        std::size_t nl = data.find('\n', pos);
        std::string line = data.substr(pos, nl == std::string::npos ? std::string::npos : nl - pos);
        pos = nl == std::string::npos ? data.size() : nl + 1;
        // Empty lines and ';' lines, such as the header Format writes, are skipped.
        if (line.empty() || line[0] == ';')
            continue;
        if (line[0] == '[') {
            std::size_t close = line.find(']');
            if (close == std::string::npos)
                continue;
            // The key path is everything up to the first ']', taken without unescaping.
            store.push_back(Key{line.substr(1, close - 1), {}});
            continue;
        }
        // Value lines before the first key line belong to nothing and are dropped, as are lines
        // without '=' and values of any other type.
        if (store.empty())
            continue;
        std::size_t at = 0;
        Value v;
        v.name = Unescape(line, at, '=');
        if (at >= line.size())
            continue;
        std::string rest = line.substr(at + 1);
        if (rest.compare(0, 3, "sz:") == 0) {
            std::size_t p = 3;
            v.text = Unescape(rest, p, '\0');
        } else if (rest.compare(0, 6, "dword:") == 0) {
            v.isDword = true;
            // Read as hexadecimal, so "0000002a", as Format writes 42, reads back as 42.
            v.number = static_cast<std::uint32_t>(std::strtoul(rest.c_str() + 6, nullptr, 16));
        } else {
            continue;
        }
        store.back().values.push_back(std::move(v));
    }
    return store;
}

std::string Format(const Store& store)
{
    std::string out = "; Quvelan settings store\n";
    for (const Key& key : store) {
        // Keys without values are not written, so removing a key's last value also removes the key
        // from the file.
        if (key.values.empty())
            continue;
        out += "[" + key.path + "]\n";
        for (const Value& v : key.values) {
            out += Escape(v.name, true) + "=";
            if (v.isDword) {
                char hex[16];
                std::snprintf(hex, sizeof hex, "%08x", v.number);
                out += std::string("dword:") + hex + "\n";
            } else {
                out += "sz:" + Escape(v.text, false) + "\n";
            }
        }
    }
    return out;
}

// "<path>.lock" is held around every read and change, so two processes never interleave
// their changes.
FileLock StoreLock(const std::string& path, bool exclusive)
{
    // The lock is on a separate file because the store file itself is replaced by rename on every
    // change; exclusive is true for changes and false for reads.
    return FileLock(path + ".lock", O_RDWR | O_CREAT, exclusive);
}

Store Load(const std::string& path)
{
    std::string data;
    ReadFileBytes(path, data);
    return Parse(data);
}

Key* FindKey(Store& store, const std::string& key)
{
    for (Key& k : store) {
        // Returns the first match; the pointer stays valid only while store is not changed.
        if (SameName(k.path, key))
            return &k;
    }
    return nullptr;
}

Value* FindValue(Store& store, const std::string& key, const std::string& name)
{
    Key* k = FindKey(store, key);
    if (!k)
        return nullptr;
    for (Value& v : k->values) {
        if (SameName(v.name, name))
            return &v;
    }
    return nullptr;
}

}  // namespace

RegistryStore::RegistryStore(std::string path) : m_path(std::move(path))
{
    if (m_path.empty())
        m_path = GetUserConfigDir() + "registry.ini";
}

std::optional<std::string> RegistryStore::GetString(const std::string& key, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FileLock fileLock = StoreLock(m_path, false);
    Store store = Load(m_path);
    Value* v = FindValue(store, NormalKey(key), name);
    // A name that holds a number counts as absent here, as a text name does in GetDword.
    if (!v || v->isDword)
        return std::nullopt;
    return v->text;
}

std::optional<std::uint32_t> RegistryStore::GetDword(const std::string& key, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FileLock fileLock = StoreLock(m_path, false);
    Store store = Load(m_path);
    Value* v = FindValue(store, NormalKey(key), name);
    if (!v || !v->isDword)
        return std::nullopt;
    return v->number;
}

namespace {

bool SetValue(const std::string& path, const std::string& key, const std::string& name, bool isDword,
              const std::string& text, std::uint32_t number)
{
    std::string k = NormalKey(key);
    // An empty or unstorable key is refused before any lock is taken.
    if (k.empty())
        return false;
    FileLock fileLock = StoreLock(path, true);
    Store store = Load(path);
    Key* entry = FindKey(store, k);
    if (!entry) {
        store.push_back(Key{k, {}});
        entry = &store.back();
    }
    Value* v = nullptr;
    for (Value& existing : entry->values) {
        // Without a break, the last case-blind match is the one changed.
        if (SameName(existing.name, name))
            v = &existing;
    }
    if (!v) {
        entry->values.push_back(Value{name, false, {}, 0});
        v = &entry->values.back();
    }
    // Changing a name's type replaces its old content, so a name never holds both a text and a
    // number.
    v->isDword = isDword;
    v->text = isDword ? std::string() : text;
    v->number = isDword ? number : 0;
    return WriteFileAtomic(path, Format(store), 0600);
}

}  // namespace

bool RegistryStore::SetString(const std::string& key, const std::string& name, const std::string& value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return SetValue(m_path, key, name, false, value, 0);
}

bool RegistryStore::SetDword(const std::string& key, const std::string& name, std::uint32_t value)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return SetValue(m_path, key, name, true, {}, value);
}

bool RegistryStore::DeleteValue(const std::string& key, const std::string& name)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FileLock fileLock = StoreLock(m_path, true);
    Store store = Load(m_path);
    Key* k = FindKey(store, NormalKey(key));
    // Nothing matched: false, and the file is not rewritten.
    if (!k)
        return false;
    auto it = std::find_if(k->values.begin(), k->values.end(), [&](const Value& v) { return SameName(v.name, name); });
    if (it == k->values.end())
        return false;
    k->values.erase(it);
    return WriteFileAtomic(m_path, Format(store), 0600);
}

bool RegistryStore::DeleteKey(const std::string& key)
{
    std::string k = NormalKey(key);
    if (k.empty())
        return false;
    std::lock_guard<std::mutex> lock(m_mutex);
    FileLock fileLock = StoreLock(m_path, true);
    Store store = Load(m_path);
    std::size_t before = store.size();
    // Removes the key and every key below it: deleting "A" removes "A" and "A\\B" but keeps "AB".
    store.erase(std::remove_if(store.begin(), store.end(),
                               [&](const Key& e) { return SameName(e.path, k) || StartsWithKey(e.path, k); }),
                store.end());
    if (store.size() == before)
        return false;
    return WriteFileAtomic(m_path, Format(store), 0600);
}

std::vector<std::string> RegistryStore::SubKeys(const std::string& key)
{
    std::string k = NormalKey(key);
    std::lock_guard<std::mutex> lock(m_mutex);
    FileLock fileLock = StoreLock(m_path, false);
    Store store = Load(m_path);
    std::vector<std::string> names;
    for (const Key& e : store) {
        std::string rest;
        // An empty key lists the first part of every path, that is, the top-level keys.
        if (k.empty())
            rest = e.path;
        else if (StartsWithKey(e.path, k))
            rest = e.path.substr(k.size() + 1);
        else
            continue;
        // Only the next path part counts: below "A", the keys "A\\B\\C" and "A\\D" give "B" and
        // "D"; names repeated case-blind are listed once, in their first spelling.
        std::string child = rest.substr(0, rest.find('\\'));
        if (std::none_of(names.begin(), names.end(), [&](const std::string& n) { return SameName(n, child); }))
            names.push_back(child);
    }
    return names;
}

std::vector<std::string> RegistryStore::ValueNames(const std::string& key)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    FileLock fileLock = StoreLock(m_path, false);
    Store store = Load(m_path);
    std::vector<std::string> names;
    if (Key* k = FindKey(store, NormalKey(key))) {
        for (const Value& v : k->values)
            names.push_back(v.name);
    }
    return names;
}

}  // namespace qv
