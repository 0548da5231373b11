#pragma once

// An object whose life ends with its own Release.
class IRefCounted {
public:
    virtual long AddRef() = 0;
    virtual long Release() = 0;

protected:
    virtual ~IRefCounted() = default;
};

// Releases the object it holds when told to and when it dies.
class CReleasePtr {
public:
    CReleasePtr() = default;
    virtual ~CReleasePtr() { Release(); }
    CReleasePtr(const CReleasePtr&) = delete;
    CReleasePtr& operator=(const CReleasePtr&) = delete;

    void Attach(IRefCounted* object)
    {
        Release();
        m_object = object;
    }
    IRefCounted* Get() const { return m_object; }
    void Release()
    {
        if (m_object) {
            IRefCounted* object = m_object;
            m_object = nullptr;
            object->Release();
        }
    }

private:
    IRefCounted* m_object = nullptr;
};
