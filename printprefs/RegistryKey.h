#pragma once
// One open key of the suite's key store, read and written value by value. The root is the
// current user's store; a key made with CreateVolatile lives in the runtime folder's
// store and so is gone after the next restart. Open finds a key in either store.
// Texts are UTF-8. One object is used by one thread at a time.

#include <string>

class CRegistryKey {
public:
    enum Root { kCurrentUser };
    // The longest text ReadString hands out, its terminator included.
    static constexpr std::size_t kMaxString = 200;

    explicit CRegistryKey(Root root = kCurrentUser);
    virtual ~CRegistryKey();
    CRegistryKey(const CRegistryKey&) = delete;
    CRegistryKey& operator=(const CRegistryKey&) = delete;

    // Below the held key; on success the subkey is held. A failure keeps the held key.
    bool Open(const char* subkey);
    bool Create(const char* subkey);
    bool CreateVolatile(const char* subkey);
    void Close();

    bool ReadDword(const char* name, int& value);
    // buffer holds kMaxString bytes; a longer value fails and leaves it unchanged.
    bool ReadString(const char* name, char* buffer);
    bool WriteDword(const char* name, int value);
    bool WriteString(const char* name, const char* text);

private:
    bool Hold(const char* subkey, bool mustExist, bool isVolatile);

    bool m_held = false;
    bool m_volatile = false;
    std::string m_path;  // below the root; empty for the root itself
};
