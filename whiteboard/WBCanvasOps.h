#pragma once
// The canvas operations members exchange to keep a board's pages in step: build them for a
// local change and apply a received one to the pages. Qt-free; the canvas window adds the
// repainting and scrolling around Apply.
//
//   1 add objects   u8 1, u32 n, u16 L, n records (u16 page, u8 type, i32 id, u16 b, body)
//   2 delete        u8 2, u16 page, u16 n, n x i32 id
//   3 move          u8 3, u16 page, i32 dx, i32 dy, u16 n, n x i32 id
//   4 resize one    u8 4, u16 page, i32 id, u16 handle, i32 dx, i32 dy
//   5 scroll        u8 5, u16 page, u16 hpos, u16 hrange, u16 vpos, u16 vrange
//   6 pointer       u8 6, u16 page, i32 client w, i32 client h, i32 x, i32 y

#include <cstddef>
#include <functional>
#include <memory>
#include <vector>

#include "whiteboard/DrawObj.h"
#include "whiteboard/WBPage.h"

class CWBCanvasOps {
public:
    enum Op : BYTE { kAdd = 1, kDelete = 2, kMove = 3, kResize = 4, kScroll = 5, kPointer = 6 };
    static constexpr std::size_t kAddHead = 7;
    static constexpr std::size_t kAddRecordHead = 9;
    static constexpr std::size_t kPointerSize = 19;

    // Operation 1 with one object for the page; empty when the object has no body or the
    // body does not fit the u16 length fields.
    static std::vector<BYTE> BuildAddObject(WORD page, const CDrawObj& obj);
    static std::vector<BYTE> BuildDelete(WORD page, const std::vector<LONG>& ids);
    static std::vector<BYTE> BuildMove(WORD page, LONG dx, LONG dy, const std::vector<LONG>& ids);
    static std::vector<BYTE> BuildResize(WORD page, LONG id, WORD handle, LONG dx, LONG dy);
    static std::vector<BYTE> BuildScroll(WORD page, WORD hpos, WORD hrange, WORD vpos, WORD vrange);
    static std::vector<BYTE> BuildPointer(WORD page, LONG clientW, LONG clientH, WBPoint at);

    // What an applied operation changed, for the canvas to repaint.
    struct Result {
        BYTE op = 0;
        bool applied = false;
        std::vector<WORD> pagesTouched;  // pages whose objects changed, in order
        WBRect area;                     // union of the changed objects' invalid areas
        std::vector<CDrawObj*> added;    // objects added (owned by their pages)
        // Objects a delete took out of their pages, handed over so the caller can forget
        // them (selection, pointer icon) before they go.
        std::vector<std::unique_ptr<CDrawObj>> removed;
        std::vector<WORD> removedPages;  // the page of each removed object
    };
    // The page with an index, null outside the board.
    using PageAt = std::function<CWBPage*(WORD page)>;
    // Applies operations 1 to 4 to the pages; others are not for the pages (Result.applied
    // false). Objects for a page outside the list are dropped.
    static Result Apply(std::vector<CWBPage>& pages, const BYTE* data, std::size_t size);
    // The same without collecting what changed (nothing to repaint); true when applied.
    static bool ApplyOnly(std::vector<CWBPage>& pages, const BYTE* data, std::size_t size);
    // The same for pages reached through an accessor (a document's pages).
    static Result Apply(const PageAt& pageAt, const BYTE* data, std::size_t size);

private:
    static bool Apply(const PageAt& pageAt, const BYTE* data, std::size_t size, Result* result);
    static PageAt PagesOf(std::vector<CWBPage>& pages);
};
