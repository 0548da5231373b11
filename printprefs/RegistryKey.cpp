/*
 * Implements CRegistryKey over qv::RegistryStore. A held key is only a path plus a flag that
 * chooses either the persistent store or the runtime folder's registry.ini. Hold resolves a subkey
 * to one store and extends the path. Every value read or write then opens the chosen store afresh
 * for that path.
 */
#include "printprefs/RegistryKey.h"

#include <cstring>

#include "platform/Paths.h"
#include "platform/RegistryStore.h"

namespace {

qv::RegistryStore StoreOf(bool isVolatile)
{
    return isVolatile ? qv::RegistryStore(qv::GetRuntimeDir() + "registry.ini") : qv::RegistryStore();
}

// A key counts as present only when it has a value or a subkey, so Open treats an empty key as
// absent.
bool KeyExists(bool isVolatile, const std::string& path)
{
    qv::RegistryStore store = StoreOf(isVolatile);
    return !store.ValueNames(path).empty() || !store.SubKeys(path).empty();
}

}  // namespace

// The root starts held with an empty path. Open and Create work from there, but writes fail until
// a subkey is held.
CRegistryKey::CRegistryKey(Root) : m_held(true) {}

CRegistryKey::~CRegistryKey()
{
    Close();
}

bool CRegistryKey::Hold(const char* subkey, bool mustExist, bool isVolatile)
{
    if (!m_held || !subkey || !*subkey)
        return false;
    const std::string path = m_path.empty() ? std::string(subkey) : m_path + "\\" + subkey;
    // The persistent store is searched first, so a key present in both stores resolves there.
    if (mustExist) {
        if (KeyExists(false, path)) {
            isVolatile = false;
        } else if (KeyExists(true, path)) {
            isVolatile = true;
        } else {
            return false;
        }
    } else if (KeyExists(!isVolatile, path)) {
        // A key that exists is opened where it is.
        isVolatile = !isVolatile;
    }
    m_path = path;
    m_volatile = isVolatile;
    return true;
}

bool CRegistryKey::Open(const char* subkey)
{
    return Hold(subkey, true, false);
}

bool CRegistryKey::Create(const char* subkey)
{
    return Hold(subkey, false, false);
}

bool CRegistryKey::CreateVolatile(const char* subkey)
{
    return Hold(subkey, false, true);
}

// After Close m_held is false, so every later call on this object fails, Open included.
void CRegistryKey::Close()
{
    m_held = false;
    m_path.clear();
}

bool CRegistryKey::ReadDword(const char* name, int& value)
{
    if (!m_held || !name)
        return false;
    const auto v = StoreOf(m_volatile).GetDword(m_path, name);
    if (!v)
        return false;
    value = static_cast<int>(*v);
    return true;
}

bool CRegistryKey::ReadString(const char* name, char* buffer)
{
    if (!m_held || !name || !buffer)
        return false;
    const auto v = StoreOf(m_volatile).GetString(m_path, name);
    // kMaxString counts the terminator: a 199-byte value fits, while a 200-byte one fails.
    if (!v || v->size() + 1 > kMaxString)
        return false;
    std::memcpy(buffer, v->c_str(), v->size() + 1);
    return true;
}

bool CRegistryKey::WriteDword(const char* name, int value)
{
    if (!m_held || !name || m_path.empty())
        return false;
    return StoreOf(m_volatile).SetDword(m_path, name, static_cast<std::uint32_t>(value));
}

bool CRegistryKey::WriteString(const char* name, const char* text)
{
    if (!m_held || !name || !text || m_path.empty())
        return false;
    return StoreOf(m_volatile).SetString(m_path, name, text);
}
