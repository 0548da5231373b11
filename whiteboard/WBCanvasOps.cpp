/*
 * Builds the byte records of the canvas operations and applies received add, delete, move and
 * resize records to pages. Each builder writes the operation byte and then its fields through a
 * ByteWriter, in the order the header's table gives. Both public Apply overloads end in the
 * private Apply, which reads past the operation byte with a ByteReader. It checks the record's
 * total size against its counts before changing any page. When a Result is given, Touch and the
 * cases collect the added and removed objects, the pages touched and the area to repaint;
 * ApplyOnly passes none.
 */
#include "whiteboard/WBCanvasOps.h"

#include <algorithm>

using qv::wb::ByteReader;
using qv::wb::ByteWriter;

namespace {

// u16 n, then n ids (at most 65,535 of them).
void WriteIds(ByteWriter& w, const std::vector<LONG>& ids)
{
    // The u16 count and the ids written must agree, so ids past 65,535 are left out of the record
    // rather than wrapping the count.
    const std::size_t n = std::min<std::size_t>(ids.size(), 0xFFFF);
    w.U16(static_cast<WORD>(n));
    for (std::size_t i = 0; i < n; ++i)
        w.I32(ids[i]);
}

}  // namespace

std::vector<BYTE> CWBCanvasOps::BuildAddObject(WORD page, const CDrawObj& obj)
{
    std::vector<BYTE> out;
    // The first Pack, with no buffer, gives the body size; the second Pack below must write
    // exactly that many bytes or the whole record is cleared.
    const DWORD b = obj.Pack(nullptr, 0);
    // The length field holds the body plus the 9-byte record head in a u16, so bodies above 65,526
    // bytes cannot be encoded; a zero size also gives an empty result.
    if (b == 0 || b + kAddRecordHead > 0xFFFF)
        return out;
    // 7 bytes of operation head (u8 op, u32 count, u16 length) plus 9 of record head plus the
    // body; a 20-byte body gives 36.
    out.reserve(kAddHead + kAddRecordHead + b);
    ByteWriter w(out);
    w.U8(kAdd);
    w.U32(1);
    // Apply accepts the record only when this length equals the total size minus the 7-byte head.
    w.U16(static_cast<WORD>(b + kAddRecordHead));
    w.U16(page);
    w.U8(static_cast<BYTE>(obj.GetType()));
    w.I32(obj.GetId());
    w.U16(static_cast<WORD>(b));
    const std::size_t at = out.size();
    out.resize(at + b);
    if (obj.Pack(out.data() + at, b) != b)
        out.clear();
    return out;
}

std::vector<BYTE> CWBCanvasOps::BuildDelete(WORD page, const std::vector<LONG>& ids)
{
    std::vector<BYTE> out;
    ByteWriter w(out);
    w.U8(kDelete);
    w.U16(page);
    WriteIds(w, ids);
    return out;
}

std::vector<BYTE> CWBCanvasOps::BuildMove(WORD page, LONG dx, LONG dy, const std::vector<LONG>& ids)
{
    std::vector<BYTE> out;
    ByteWriter w(out);
    w.U8(kMove);
    w.U16(page);
    w.I32(dx);
    w.I32(dy);
    WriteIds(w, ids);
    return out;
}

std::vector<BYTE> CWBCanvasOps::BuildResize(WORD page, LONG id, WORD handle, LONG dx, LONG dy)
{
    std::vector<BYTE> out;
    ByteWriter w(out);
    w.U8(kResize);
    w.U16(page);
    w.I32(id);
    w.U16(handle);
    w.I32(dx);
    w.I32(dy);
    return out;
}

std::vector<BYTE> CWBCanvasOps::BuildScroll(WORD page, WORD hpos, WORD hrange, WORD vpos, WORD vrange)
{
    std::vector<BYTE> out;
    ByteWriter w(out);
    w.U8(kScroll);
    w.U16(page);
    w.U16(hpos);
    w.U16(hrange);
    w.U16(vpos);
    w.U16(vrange);
    return out;
}

std::vector<BYTE> CWBCanvasOps::BuildPointer(WORD page, LONG clientW, LONG clientH, WBPoint at)
{
    std::vector<BYTE> out;
    ByteWriter w(out);
    w.U8(kPointer);
    w.U16(page);
    w.I32(clientW);
    w.I32(clientH);
    w.I32(at.x);
    w.I32(at.y);
    return out;
}

namespace {

// Without a Result (ApplyOnly) nothing is collected; otherwise the object's invalid rectangle
// widens the area and the page is listed once, in the order first touched.
void Touch(CWBCanvasOps::Result* resultOrNull, WORD page, CDrawObj& obj)
{
    if (!resultOrNull)
        return;
    CWBCanvasOps::Result& result = *resultOrNull;
    WBRect area;
    obj.GetInvalidRect(&area);
    result.area = result.area.United(area);
    if (std::find(result.pagesTouched.begin(), result.pagesTouched.end(), page) == result.pagesTouched.end()) {
        result.pagesTouched.push_back(page);
    }
}

}  // namespace

CWBCanvasOps::PageAt CWBCanvasOps::PagesOf(std::vector<CWBPage>& pages)
{
    // Indices past the vector give null, so their records are skipped rather than refusing the
    // whole operation.
    return [&pages](WORD page) { return page < pages.size() ? &pages[page] : nullptr; };
}

CWBCanvasOps::Result CWBCanvasOps::Apply(std::vector<CWBPage>& pages, const BYTE* data, std::size_t size)
{
    return Apply(PagesOf(pages), data, size);
}

CWBCanvasOps::Result CWBCanvasOps::Apply(const PageAt& pageAt, const BYTE* data, std::size_t size)
{
    Result result;
    // The operation byte is reported even when the record is not applied, such as scroll or
    // pointer, so the caller can still tell what arrived.
    if (size)
        result.op = data[0];
    result.applied = Apply(pageAt, data, size, &result);
    return result;
}

bool CWBCanvasOps::ApplyOnly(std::vector<CWBPage>& pages, const BYTE* data, std::size_t size)
{
    return Apply(PagesOf(pages), data, size, nullptr);
}

bool CWBCanvasOps::Apply(const PageAt& pageAt, const BYTE* data, std::size_t size, Result* result)
{
    if (size == 0)
        return false;
    ByteReader in(data + 1, size - 1);
    switch (data[0]) {
    case kAdd: {
        in.U32();  // the record count; the length decides what is read
        const WORD total = in.U16();
        // For example, L = 29 needs a size of exactly 36; anything under 8 bytes is refused, so an
        // add with no room for any body is not applied.
        if (size < 8 || size != static_cast<std::size_t>(total) + kAddHead)
            return false;
        // Bytes left over that cannot hold a record head are ignored; a body shorter than its
        // length ends the loop, but the objects added before it stay.
        while (in.Has(kAddRecordHead)) {
            const WORD page = in.U16();
            const BYTE type = in.U8();
            const LONG id = in.I32();
            const WORD b = in.U16();
            const BYTE* body = in.Bytes(b);
            if (!body)
                break;
            auto obj = CreateDrawObj(type, id);
            // An unknown type or a page outside the board skips just this record; its body has
            // already been consumed, so the next record is read correctly.
            CWBPage* target = obj ? pageAt(page) : nullptr;
            if (!target)
                continue;
            obj->Unpack(body, b);
            // The page takes ownership, so the pointer is kept before the move; Result.added holds
            // it without owning it.
            CDrawObj* raw = obj.get();
            target->AddObject(std::move(obj));
            if (result)
                result->added.push_back(raw);
            Touch(result, page, *raw);
        }
        return true;
    }
    case kDelete: {
        const WORD page = in.U16();
        const WORD n = in.U16();
        // 1 + 2 + 2 head bytes plus 4 per id: three ids need exactly 17.
        if (size < 5 || size != 5 + 4 * static_cast<std::size_t>(n))
            return false;
        for (WORD i = 0; i < n; ++i) {
            const LONG id = in.I32();
            CWBPage* target = pageAt(page);
            if (!target)
                continue;
            // Touch reads the object before it is moved into Result.removed; without a Result the
            // removed object is destroyed at the end of this block.
            if (auto obj = target->RemoveObject(id)) {
                Touch(result, page, *obj);
                if (result) {
                    result->removed.push_back(std::move(obj));
                    result->removedPages.push_back(page);
                }
            }
        }
        return true;
    }
    case kMove: {
        const WORD page = in.U16();
        const LONG dx = in.I32();
        const LONG dy = in.I32();
        const WORD n = in.U16();
        // 1 + 2 + 4 + 4 + 2 head bytes plus 4 per id. Every found object gets the same delta, and
        // ids not on the page are skipped.
        if (size < 13 || size != 13 + 4 * static_cast<std::size_t>(n))
            return false;
        for (WORD i = 0; i < n; ++i) {
            const LONG id = in.I32();
            CWBPage* target = pageAt(page);
            if (!target)
                continue;
            if (CDrawObj* obj = target->FindObject(id)) {
                obj->Offset({dx, dy});
                Touch(result, page, *obj);
            }
        }
        return true;
    }
    case kResize: {
        // 1 + 2 + 4 + 2 + 4 + 4 bytes, so only this exact size is applied.
        if (size != 17)
            return false;
        const WORD page = in.U16();
        const LONG id = in.I32();
        const WORD handle = in.U16();
        const LONG dx = in.I32();
        const LONG dy = in.I32();
        if (CWBPage* target = pageAt(page)) {
            if (CDrawObj* obj = target->FindObject(id)) {
                obj->MoveHandle(handle, {dx, dy});
                Touch(result, page, *obj);
            }
        }
        return true;
    }
    // Scroll, pointer and unknown operations leave the pages unchanged and report not applied.
    default: return false;
    }
}
