/*
 * Keeps a board's pages, their objects and picture files, and converts them to and from the
 * archive layout: magic, page count, each page's object list, then each page's picture bytes.
 * Documents are built from picture files or a .qwb archive (CreateFromFiles), from a page count
 * (CreatePages) or from archive bytes (ReadLocked). TagWriter and TagReader keep the class and
 * object numbering shared by writing and reading in step. Public members take the recursive m_lock
 * and call the Locked helpers, so a locked call such as CreateFromFiles can reach LoadFromFile on
 * the same thread. The temp folder default, the picture size reader and the screen dpi are
 * process-wide globals with their own mutexes or atomics.
 */
#include "whiteboard/WBDoc.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include "common/TraceLog.h"
#include "platform/Clock.h"
#include "platform/DataDir.h"
#include "platform/Paths.h"
#include "whiteboard/Himetric.h"
#include "whiteboard/PictureSize.h"
#include "whiteboard/WBBytes.h"

using qv::wb::ByteReader;
using qv::wb::ByteWriter;

namespace {

// Five bytes with no terminator; ReadLocked compares exactly these five.
constexpr char kMagic[5] = {'W', 'B', 'D', 'O', 'C'};
// 0xFFFF introduces a new class with schema and name, 0x8000 | n refers to an earlier class
// numbered below 0x7FFF, and 0x7FFF escapes to a u32 carrying the high bit for larger numbers.
constexpr WORD kNewClassTag = 0xFFFF;
constexpr WORD kClassTagBit = 0x8000;
constexpr WORD kBigTag = 0x7FFF;
constexpr DWORD kBigClassTagBit = 0x80000000u;

std::mutex g_readerLock;  // guards g_reader
CWBDoc::PictureSizeReader g_reader;
std::atomic<int> g_dpiX{96};
std::atomic<int> g_dpiY{96};

std::string Lower(std::string s)
{
    // The unsigned char parameter keeps tolower defined for bytes above 127.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// Reads until the end of the file, whatever size the file system claims.
bool ReadFile(const std::string& path, std::vector<BYTE>* out)
{
    // Fails only when the file cannot be opened or a read error occurs; out is cleared only after
    // the open succeeds.
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f)
        return false;
    out->clear();
    BYTE chunk[CWBDoc::kPictureChunk];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0)
        out->insert(out->end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// The archive's class and object numbering while writing.
class TagWriter {
public:
    explicit TagWriter(ByteWriter& w) : m_w(w) {}
    // Classes and objects share one counter from 1: the first object of class A makes A number 1
    // and takes 2, a second A takes 3, then a new class B becomes 4 with its object 5. TagReader
    // must count the same way.
    void Object(const CDrawObj& obj)
    {
        const std::string name = obj.ClassName();
        auto it = m_classes.find(name);
        if (it == m_classes.end()) {
            m_w.U16(kNewClassTag);
            // A schema of 0, the only one TagReader accepts.
            m_w.U16(0);
            m_w.U16(static_cast<WORD>(name.size()));
            m_w.Text(name);
            m_classes[name] = m_next++;
        } else if (it->second < kBigTag) {
            m_w.U16(static_cast<WORD>(kClassTagBit | it->second));
        } else {
            m_w.U16(kBigTag);
            m_w.U32(kBigClassTagBit | it->second);
        }
        ++m_next;  // the object's own number
    }

private:
    ByteWriter& m_w;
    std::map<std::string, DWORD> m_classes;
    DWORD m_next = 1;
};

// The same numbering while reading; nullptr for a tag it refuses.
class TagReader {
public:
    explicit TagReader(ByteReader& r) : m_r(r) {}
    // Returns an empty object of the tagged class; the caller then reads its body with LoadRecord.
    std::unique_ptr<CDrawObj> Object()
    {
        const WORD tag = m_r.U16();
        if (!m_r.Ok())
            return nullptr;
        std::string name;
        if (tag == kNewClassTag) {
            const WORD schema = m_r.U16();
            const WORD length = m_r.U16();
            // A schema other than 0 or a name length of kMaxClassName or more is refused before
            // any name bytes are read.
            if (!m_r.Ok() || schema != 0 || length >= CWBDoc::kMaxClassName)
                return nullptr;
            const BYTE* text = m_r.Bytes(length);
            if (!text)
                return nullptr;
            name.assign(reinterpret_cast<const char*>(text), length);
            // The throwaway object limits names to classes the drawing factory can create; it is
            // destroyed at once.
            if (!CreateDrawObjByClassName(name, 0))
                return nullptr;  // only the drawing classes
            m_classes[m_next++] = name;
        } else {
            DWORD number;
            if (tag == kBigTag) {
                const DWORD big = m_r.U32();
                // The u32 escape must carry the high bit, as TagWriter writes it.
                if (!m_r.Ok() || !(big & kBigClassTagBit))
                    return nullptr;
                number = big & ~kBigClassTagBit;
            } else if (tag & kClassTagBit) {
                number = tag & ~kClassTagBit;
            } else {
                return nullptr;  // a reference to an earlier object: never written for boards
            }
            // Only class numbers are in the map, so a tag naming an object number or an unseen
            // number is refused.
            auto it = m_classes.find(number);
            if (it == m_classes.end())
                return nullptr;
            name = it->second;
        }
        // Mirrors TagWriter's count for the object itself, keeping later class numbers in step.
        ++m_next;
        return CreateDrawObjByClassName(name, 0);
    }

private:
    ByteReader& m_r;
    std::map<DWORD, std::string> m_classes;
    DWORD m_next = 1;
};

}  // namespace

namespace {
std::mutex g_defaultFolderLock;  // guards g_defaultFolder
std::string g_defaultFolder;     // empty: "temp/" in the program folder
}  // namespace

// The trailing slash lets picture names be appended directly.
void CWBDoc::SetDefaultTempFolder(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    std::lock_guard<std::mutex> lock(g_defaultFolderLock);
    g_defaultFolder = std::move(folder);
}

std::string CWBDoc::DefaultTempFolder()
{
    std::lock_guard<std::mutex> lock(g_defaultFolderLock);
    // Documents created later read this; an empty setting falls back to the data folder's temp
    // folder.
    return g_defaultFolder.empty() ? qv::GetDataDir() + "temp/" : g_defaultFolder;
}

// Each document takes the default when built; later changes to the default do not reach it.
CWBDoc::CWBDoc() : m_tempFolder(DefaultTempFolder()) {}

CWBDoc::~CWBDoc()
{
    Clear();
}

void CWBDoc::SetTempFolder(std::string folder)
{
    if (!folder.empty() && folder.back() != '/')
        folder += '/';
    m_tempFolder = std::move(folder);
}

void CWBDoc::SetPictureSizeReader(PictureSizeReader reader)
{
    std::lock_guard<std::mutex> lock(g_readerLock);
    g_reader = std::move(reader);
}

// The reader is copied under the lock and run outside it. A custom reader reports HIMETRIC sizes;
// the built-in path converts the file's pixel size to HIMETRIC at the screen dpi, and both end as
// pixels at the current dpi.
bool CWBDoc::GetPictureSize(const std::string& path, LONG* width, LONG* height)
{
    PictureSizeReader reader;
    {
        std::lock_guard<std::mutex> lock(g_readerLock);
        reader = g_reader;
    }
    LONG w = 0, h = 0;
    if (reader) {
        if (!reader(path, &w, &h))
            return false;
    } else {
        if (!qv::wb::ReadPictureFileSize(path, &w, &h))
            return false;
        w = qv::wb::PixelsToHimetric(w, ScreenDpiX());
        h = qv::wb::PixelsToHimetric(h, ScreenDpiY());
    }
    *width = qv::wb::HimetricToPixels(w, ScreenDpiX());
    *height = qv::wb::HimetricToPixels(h, ScreenDpiY());
    return true;
}

void CWBDoc::SetScreenDpi(int dpiX, int dpiY)
{
    // Zero or negative values leave the previous dpi, 96 at start.
    if (dpiX > 0)
        g_dpiX = dpiX;
    if (dpiY > 0)
        g_dpiY = dpiY;
}

int CWBDoc::ScreenDpiX()
{
    return g_dpiX;
}

int CWBDoc::ScreenDpiY()
{
    return g_dpiY;
}

std::string CWBDoc::GetFileExtension(const std::string& path)
{
    // A dot counts only after the last separator: "dir.v/file" gives an empty extension, and
    // "a/B.QWB" gives "qwb".
    const std::size_t dot = path.rfind('.');
    const std::size_t slash = path.find_last_of("/\\");
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash))
        return {};
    return Lower(path.substr(dot + 1));
}

std::string CWBDoc::GetFileTitle(const std::string& path)
{
    // Only the last extension goes: "/x/name.tar.gz" gives "name.tar".
    const std::size_t slash = path.find_last_of("/\\");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

LONG CWBDoc::NewObjectId()
{
    static std::atomic<DWORD> counter{0};
    const DWORD c = counter++;
    const DWORD tid = static_cast<DWORD>(syscall(SYS_gettid));
    // Adds a process-wide counter, the tick shifted left 16 and the thread id times 256 in DWORD
    // arithmetic, which wraps before the cast to LONG.
    return static_cast<LONG>(c + (qv::GetTickCount() << 16) + tid * 256u);
}

void CWBDoc::ClearLocked()
{
    for (auto& page : m_pages) {
        page.Clear();
        // Picture files are deleted only for documents marked temporary; the caller already holds
        // m_lock.
        if (m_temporary && !page.PicturePath().empty())
            std::remove(page.PicturePath().c_str());
    }
    m_pages.clear();
}

void CWBDoc::Clear()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ClearLocked();
}

int CWBDoc::CreateFromFiles(int argc, const char* const* argv)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ClearLocked();
    if (argc <= 0)
        return 0;
    if (argc == 1 && argv && argv[0]) {
        // Our own pictures live directly in the temp folder: a real prefix, not a substring.
        m_temporary = Lower(argv[0]).rfind(Lower(m_tempFolder), 0) == 0;
    }
    // An archive is loaded instead of being used as a picture; LoadFromFile locks the recursive
    // mutex again on this thread.
    if (argv && argv[0] && GetFileExtension(argv[0]) == "qwb")
        return LoadFromFile(argv[0]);
    // One page per argument; the page size comes from the first picture.
    m_pages.resize(static_cast<std::size_t>(argc));
    if (argv && argv[0]) {
        LONG w, h;
        if (!GetPictureSize(argv[0], &w, &h))
            return 0;
        m_width = w;
        m_height = h;
    }
    for (int i = 0; argv && i < argc; ++i) {
        if (argv[i])
            m_pages[i].SetPicturePath(argv[i]);
    }
    return 1;
}

// The low 16 bits of named give how many pages, from the first, get a temp picture path, capped at
// n: n = 3 with named = 5 gives three. Only names are made here; no file is created.
int CWBDoc::CreatePages(int n, DWORD named)
{
    static std::atomic<DWORD> counter{0};
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    ClearLocked();
    if (n <= 0)
        return 0;
    m_pages.resize(static_cast<std::size_t>(n));
    const int withPictures = std::min<int>(n, static_cast<int>(named & 0xFFFF));
    if (withPictures) {
        const DWORD c = ++counter;
        for (int i = 0; i < withPictures; ++i) {
            char name[64];
            std::snprintf(name, sizeof name, "%u_%d_%u", c, i, qv::GetTickCount());
            m_pages[i].SetPicturePath(m_tempFolder + name);
        }
    }
    return 1;
}

int CWBDoc::LoadFromFile(const std::string& path)
{
    std::vector<BYTE> bytes;
    // The file is read before the lock is taken; m_path is set even when the bytes then fail to
    // parse.
    if (!ReadFile(path, &bytes))
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_path = path;
    return ReadLocked(bytes.data(), bytes.size());
}

int CWBDoc::LoadFromBytes(const BYTE* data, std::size_t size)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return ReadLocked(data, size);
}

int CWBDoc::ReadLocked(const BYTE* data, std::size_t size)
{
    ByteReader in(data, size);
    const BYTE* magic = in.Bytes(sizeof kMagic);
    if (!magic || std::memcmp(magic, kMagic, sizeof kMagic) != 0)
        return 0;
    const LONG n = in.I32();
    if (!in.Ok() || n < 0)
        return 0;
    // The pages are cleared before the plausibility check, so a refused archive leaves the
    // document empty.
    ClearLocked();
    // Every page needs at least its count and picture size: a count beyond that is a lie.
    if (static_cast<std::uint64_t>(n) * 6 > in.Left())
        return 0;
    m_pages.resize(static_cast<std::size_t>(n));
    TagReader tags(in);
    for (auto& page : m_pages) {
        DWORD count = in.U16();
        // 0xFFFF is the escape to a u32 count, matching WriteLocked.
        if (count == 0xFFFF)
            count = in.U32();
        if (!in.Ok())
            return 0;
        for (DWORD i = 0; i < count; ++i) {
            auto obj = tags.Object();
            // One bad object ends the load with 0; objects already added to earlier pages stay.
            if (!obj || !obj->LoadRecord(in)) {
                g_TraceLog.Write("CWBDoc: damaged object list\n");
                return 0;
            }
            page.AddObject(std::move(obj));
        }
    }
    const DWORD tick = qv::GetTickCount();
    // A picture size of 0 means no picture; a negative size, short data or a file failure stops
    // the picture section, but the load still returns 1.
    for (int i = 0; i < n; ++i) {
        const LONG s = in.I32();
        if (!in.Ok() || s < 0)
            break;
        if (s == 0)
            continue;
        const BYTE* bytes = in.Bytes(static_cast<std::size_t>(s));
        if (!bytes)
            break;
        // Tick and page alone repeat (two boards in one millisecond, or tick 12 page 3
        // against tick 1 page 23): a file created exclusively under a unique name cannot
        // take another board's picture. The dashes keep it apart from CreatePages' names.
        std::string path = m_tempFolder + std::to_string(tick) + "-" + std::to_string(i) + "-XXXXXX";
        // mkstemp replaces the XXXXXX, creates the file exclusively and opens it, so no existing
        // file is reused.
        const int fd = mkstemp(path.data());
        if (fd < 0)
            break;
        std::FILE* f = fdopen(fd, "wb");
        if (!f) {
            // fdopen did not take the descriptor, so it is closed here and the empty file removed.
            close(fd);
            std::remove(path.c_str());
            break;
        }
        bool ok = true;
        for (LONG done = 0; ok && done < s;) {
            const std::size_t chunk = std::min<std::size_t>(kPictureChunk, static_cast<std::size_t>(s - done));
            ok = std::fwrite(bytes + done, 1, chunk, f) == chunk;
            done += static_cast<LONG>(chunk);
        }
        // Buffered write errors can surface only at fclose, so its result counts too.
        ok = std::fclose(f) == 0 && ok;
        if (!ok) {
            std::remove(path.c_str());
            break;
        }
        m_pages[i].SetPicturePath(path);
    }
    // The pictures are now copies in the temp folder, so Clear deletes them.
    m_temporary = true;
    // The page size follows the first page's picture; when it has none, or its size cannot be
    // read, the earlier size stays.
    if (!m_pages.empty() && !m_pages[0].PicturePath().empty()) {
        LONG w, h;
        if (GetPictureSize(m_pages[0].PicturePath(), &w, &h)) {
            m_width = w;
            m_height = h;
        }
    }
    return 1;
}

bool CWBDoc::WriteLocked(std::vector<BYTE>* out)
{
    ByteWriter w(*out);
    w.Bytes(kMagic, sizeof kMagic);
    w.I32(static_cast<LONG>(m_pages.size()));
    TagWriter tags(w);
    for (const auto& page : m_pages) {
        const auto& objects = page.Objects();
        // A count of exactly 0xFFFF takes the escape as well, so TagReader never mistakes it for
        // the marker.
        if (objects.size() < 0xFFFF) {
            w.U16(static_cast<WORD>(objects.size()));
        } else {
            w.U16(0xFFFF);
            w.U32(static_cast<DWORD>(objects.size()));
        }
        for (const auto& obj : objects) {
            tags.Object(*obj);
            obj->StoreRecord(*out);
        }
    }
    for (const auto& page : m_pages) {
        std::vector<BYTE> picture;
        std::error_code ec;
        const bool exists = !page.PicturePath().empty() && std::filesystem::is_regular_file(page.PicturePath(), ec);
        // A missing or non-regular picture is written as size 0, which ReadLocked reads back as no
        // picture.
        if (!exists) {
            w.I32(0);
            continue;
        }
        const auto size = std::filesystem::file_size(page.PicturePath(), ec);
        if (ec || !ReadFile(page.PicturePath(), &picture)) {
            w.I32(0);
            continue;
        }
        // A file whose size changed between file_size and the read, or one too large for the i32
        // size field, fails the whole save.
        if (picture.size() != size || size > 0x7FFFFFFF) {
            g_TraceLog.Write("CWBDoc: picture %s changed while saving\n", page.PicturePath().c_str());
            return false;
        }
        w.I32(static_cast<LONG>(picture.size()));
        w.Bytes(picture.data(), picture.size());
    }
    return true;
}

bool CWBDoc::StoreToBytes(std::vector<BYTE>* out)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    out->clear();
    return WriteLocked(out);
}

// The archive goes to path + ".part" and is renamed over path only after a full write and close;
// on failure the part file is removed and m_path keeps its old value.
int CWBDoc::SaveToFile(const std::string& path)
{
    if (path.empty())
        return 0;
    std::vector<BYTE> bytes;
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (!WriteLocked(&bytes))
        return 0;
    const std::string temp = path + ".part";
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (!f)
        return 0;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    const bool closed = std::fclose(f) == 0;
    if (!written || !closed || std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return 0;
    }
    m_path = path;
    return 1;
}

void CWBDoc::AddObject(int page, std::unique_ptr<CDrawObj> obj)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // An out-of-range page or null object is dropped, and the unique_ptr destroys it on return.
    if (page < 0 || page >= GetPageCount() || !obj)
        return;
    m_pages[page].AddObject(std::move(obj));
}

CDrawObj* CWBDoc::FindObject(int page, LONG id)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (page < 0 || page >= GetPageCount())
        return nullptr;
    return m_pages[page].FindObject(id);
}

std::unique_ptr<CDrawObj> CWBDoc::RemoveObject(int page, LONG id)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    if (page < 0 || page >= GetPageCount())
        return nullptr;
    return m_pages[page].RemoveObject(id);
}

CWBPage* CWBDoc::GetPage(int i)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    // The pointer points into m_pages and stays valid only until the page list is cleared or
    // resized; the lock is released on return.
    return i >= 0 && i < GetPageCount() ? &m_pages[i] : nullptr;
}

// Reads without the lock; the size is set by CreateFromFiles and ReadLocked.
void CWBDoc::GetPageSize(LONG* width, LONG* height) const
{
    *width = m_width;
    *height = m_height;
}

int CWBDoc::CountPicturePages()
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    return static_cast<int>(
        std::count_if(m_pages.begin(), m_pages.end(), [](const CWBPage& p) { return !p.PicturePath().empty(); }));
}

int CWBDoc::GetPicturePaths(std::vector<std::string>* out, int capacity)
{
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    out->clear();
    // Lists the first capacity pages, empty paths included, so an index in out is a page index.
    for (int i = 0; i < capacity && i < GetPageCount(); ++i)
        out->push_back(m_pages[i].PicturePath());
    return static_cast<int>(out->size());
}
