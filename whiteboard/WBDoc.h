#pragma once
// One board: its pages (objects in drawing order and a background picture file each) and
// its page size; made from picture files, from a .qwb file or as blank pages, and saved as
// a .qwb file that carries the objects and the pictures' bytes.
//
// .qwb, little-endian: "WBDOC", i32 page count n, n object lists, then per page i32 size s
// and s bytes of its picture file. An object list is a u16 count (0xFFFF then u32 when
// larger), then per object a class tag (archive numbering over the whole file: a new class
// is 0xFFFF, u16 schema 0, u16 name length, name; a known one 0x8000 | number) and its
// ST_WB_DRAWOBJ record.
//
// A document without pages is saved as "WBDOC" and count 0, which loads back as an empty
// document. Saving writes a temporary file beside the target and renames it, and fails
// when a picture yields fewer bytes than its size. Loading takes only the thirteen drawing
// classes and refuses an object whose record type is not its class's.
//
// The page lists are guarded by the document's lock; any thread may call.

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "whiteboard/WBPage.h"

class CWBDoc {
public:
    static constexpr LONG kDefaultWidth = 1050;
    static constexpr LONG kDefaultHeight = 1280;
    static constexpr std::size_t kPictureChunk = 49152;
    static constexpr std::size_t kMaxClassName = 64;
    // Reads a picture's size in 0.01 mm, as the picture loader gives it.
    using PictureSizeReader = std::function<bool(const std::string& path, LONG* width, LONG* height)>;

    CWBDoc();
    ~CWBDoc();
    CWBDoc(const CWBDoc&) = delete;
    CWBDoc& operator=(const CWBDoc&) = delete;

    // Where the board's own picture files live (default: "temp/" in the program folder),
    // ending in '/'. The folder is expected to exist.
    void SetTempFolder(std::string folder);
    const std::string& TempFolder() const { return m_tempFolder; }
    // The folder new documents start with: the frame's temporary folder once a frame
    // exists, so the page pictures of another member's board land there from the start.
    // Empty restores "temp/" in the program folder.
    static void SetDefaultTempFolder(std::string folder);
    static std::string DefaultTempFolder();
    // How picture sizes are read (default: the pixels of the file's header, at the
    // screen's resolution).
    static void SetPictureSizeReader(PictureSizeReader reader);
    // The screen's logical resolution (default 96 x 96); 0 or less is ignored.
    static void SetScreenDpi(int dpiX, int dpiY);
    static int ScreenDpiX();
    static int ScreenDpiY();

    int CreateFromFiles(int argc, const char* const* argv);
    int CreatePages(int n, DWORD named);
    int LoadFromFile(const std::string& path);
    int SaveToFile(const std::string& path);
    // The file's bytes in memory, read or written exactly as the file would be.
    int LoadFromBytes(const BYTE* data, std::size_t size);
    bool StoreToBytes(std::vector<BYTE>* out);

    void Clear();
    void AddObject(int page, std::unique_ptr<CDrawObj> obj);
    CDrawObj* FindObject(int page, LONG id);
    std::unique_ptr<CDrawObj> RemoveObject(int page, LONG id);
    CWBPage* GetPage(int i);
    int GetPageCount() const { return static_cast<int>(m_pages.size()); }
    void GetPageSize(LONG* width, LONG* height) const;
    int CountPicturePages();
    int GetPicturePaths(std::vector<std::string>* out, int capacity);
    const std::string& Path() const { return m_path; }
    bool IsTemporary() const { return m_temporary; }

    // The picture's size in pixels at the screen's resolution: (dpi x value + 1270) / 2540
    // of the loader's 0.01 mm, per axis.
    static bool GetPictureSize(const std::string& path, LONG* width, LONG* height);
    static std::string GetFileExtension(const std::string& path);
    static std::string GetFileTitle(const std::string& path);
    // c + (tick << 16) + thread id * 256, c counting up per id.
    static LONG NewObjectId();

private:
    void ClearLocked();
    int ReadLocked(const BYTE* data, std::size_t size);
    bool WriteLocked(std::vector<BYTE>* out);

    mutable std::recursive_mutex m_lock;  // guards m_pages and the page lists
    std::vector<CWBPage> m_pages;
    LONG m_width = kDefaultWidth;
    LONG m_height = kDefaultHeight;
    std::string m_path;
    std::string m_tempFolder;
    bool m_temporary = true;
};
