/*
 * Builds the frame's outgoing records with ByteWriter and reads received blocks. Every Send*
 * funnels through Send, which drops the record without the right to draw, without a sender, or
 * when it is empty or over 65535 bytes. ApplyRecords checks each record's length against the bytes
 * left before calling the target. The zoom pair is shared by SetZoom and received zoom records, so
 * a repeated zoom is not passed on.
 */
#include "whiteboard/WBRecords.h"

#include <algorithm>

#include "common/TraceLog.h"
#include "platform/TextCodec.h"
#include "whiteboard/WBBytes.h"

using qv::wb::ByteWriter;
using qv::wb::GetI32;
using qv::wb::GetU16;
using qv::wb::GetU32;

namespace {

// GBK bytes of a name, cut at a whole character to fit its one-byte length.
std::string NameBytes(const std::string& utf8)
{
    // One byte more than the 255 the length field can hold; only the count n returned is kept.
    char field[CWBRecords::kMaxText + 1];
    const std::size_t n = qv::WriteGbkField(utf8, field, sizeof field);
    return std::string(field, n);
}

// A file-server list cut to whole entries that fit its one-byte length.
std::string ListBytes(const std::string& list)
{
    if (list.size() <= CWBRecords::kMaxText)
        return list;
    // Searching from index 254 keeps a prefix of at most 255 bytes ending in ';'; a 300-byte list
    // with ';' at 200 and 260 keeps 201 bytes, and none yields an empty list.
    const std::size_t end = list.rfind(';', CWBRecords::kMaxText - 1);
    return end == std::string::npos ? std::string() : list.substr(0, end + 1);
}

}  // namespace

CWBRecords::CWBRecords(IWBRecordTarget& target, IWBDataSender* sender) : m_target(target), m_sender(sender) {}

void CWBRecords::SetZoom(WORD numerator, WORD denominator)
{
    m_zoomNumerator = numerator;
    m_zoomDenominator = denominator;
}

int CWBRecords::Send(const std::vector<BYTE>& record)
{
    // The length goes out as a WORD, so over 65535 bytes is refused, not truncated by the cast.
    if (!m_drawRight || !m_sender || record.empty() || record.size() > 0xFFFF)
        return 0;
    return m_sender->SendWBData(record.data(), static_cast<WORD>(record.size()));
}

std::vector<BYTE> CWBRecords::BuildViewData(DWORD viewId, const BYTE* op, WORD n, BYTE type)
{
    std::vector<BYTE> out;
    out.reserve(7u + n);
    ByteWriter w(out);
    w.U8(type);
    w.U32(viewId);
    // Only view data carries the u16 length; a pointer record is type, view and the 19 operation
    // bytes, and close or select records are type and view with n 0.
    if (type == kViewData)
        w.U16(n);
    w.Bytes(op, n);
    return out;
}

int CWBRecords::SendViewData(DWORD viewId, const BYTE* op, WORD n)
{
    if (!op || n == 0 || !m_drawRight)
        return 0;
    // Operation type 6 goes out as a 0xD0 record, only with pointer sync on and exactly 19 bytes
    // (24 - 5).
    if (op[0] == 6) {
        if (!m_pointerSync || n != kPointerRecord - 5)
            return 0;
        return Send(BuildViewData(viewId, op, n, kPointer));
    }
    // 7 head bytes plus n must fit 65535, so n is at most 65528.
    if (n > 0xFFFF - 7)
        return 0;
    return Send(BuildViewData(viewId, op, n));
}

std::vector<BYTE> CWBRecords::BuildOpenView(const WBOpenView& v)
{
    const std::string name = NameBytes(v.name);
    const std::string list = ListBytes(v.serverList);
    std::vector<BYTE> out;
    out.reserve(kOpenViewHead + name.size() + list.size());
    ByteWriter w(out);
    w.U8(kOpenView);
    w.U32(v.viewId);
    w.Bytes(v.key, sizeof v.key);
    w.U32(v.password);
    w.I32(v.scrollX);
    w.I32(v.scrollY);
    w.U16(v.zoomNumerator);
    w.U16(v.zoomDenominator);
    w.I32(v.pageWidth);
    w.I32(v.pageHeight);
    w.U16(v.currentPage);
    w.U16(v.pageCount);
    w.U16(v.pictureCount);
    w.U8(v.copyFlag);
    w.U8(v.compressFlag);
    // Offsets 53 to 55 hold the three text lengths; the middle text is always empty, so the record
    // is 56 + name + list bytes.
    w.U8(static_cast<BYTE>(name.size()));
    w.U8(0);
    w.U8(static_cast<BYTE>(list.size()));
    w.Text(name);
    w.Text(list);
    return out;
}

int CWBRecords::SendOpenView(const WBOpenView& view)
{
    WBOpenView v = view;
    // The record always carries scroll 0,0 and page 0, whatever the given view holds.
    v.scrollX = v.scrollY = 0;
    v.currentPage = 0;
    return Send(BuildOpenView(v));
}

int CWBRecords::SendCloseView(DWORD viewId)
{
    return Send(BuildViewData(viewId, nullptr, 0, kCloseView));
}
int CWBRecords::SendSelectView(DWORD viewId)
{
    return Send(BuildViewData(viewId, nullptr, 0, kSelectView));
}

int CWBRecords::SendZoom(WORD numerator, WORD denominator)
{
    std::vector<BYTE> out;
    ByteWriter w(out);
    w.U8(kZoom);
    w.U16(numerator);
    w.U16(denominator);
    return Send(out);
}

int CWBRecords::SendPage(DWORD viewId, WORD page)
{
    std::vector<BYTE> out;
    ByteWriter w(out);
    w.U8(kPage);
    w.U32(viewId);
    w.U16(page);
    return Send(out);
}

std::size_t CWBRecords::ApplyOpenView(const BYTE* d, std::size_t n)
{
    if (n < kOpenViewHead)
        return 0;
    // With a=4, b=0, c=20 the record is 80 bytes.
    const std::size_t a = d[53], b = d[54], c = d[55];
    const std::size_t size = kOpenViewHead + a + b + c;
    if (n < size)
        return 0;
    WBOpenView v;
    v.viewId = GetU32(d + 1);
    std::memcpy(v.key, d + 5, sizeof v.key);
    v.password = GetU32(d + 21);
    v.scrollX = GetI32(d + 25);
    v.scrollY = GetI32(d + 29);
    v.zoomNumerator = GetU16(d + 33);
    v.zoomDenominator = GetU16(d + 35);
    v.pageWidth = GetI32(d + 37);
    v.pageHeight = GetI32(d + 41);
    v.currentPage = GetU16(d + 45);
    v.pageCount = GetU16(d + 47);
    v.pictureCount = std::min(GetU16(d + 49), v.pageCount);
    v.copyFlag = d[51];
    v.compressFlag = d[52];
    v.name = qv::GbkToUtf8(std::string_view(reinterpret_cast<const char*>(d + kOpenViewHead), a));
    // The list starts after the name and the skipped middle text.
    v.serverList.assign(reinterpret_cast<const char*>(d + kOpenViewHead + a + b), c);
    // A refused view still returns its size, so the rest of the block is applied.
    if (v.pageWidth <= 0 || v.pageHeight <= 0) {
        g_TraceLog.Write("ApplyRecords: open view %u refused, page %dx%d\n", v.viewId, v.pageWidth, v.pageHeight);
        return size;
    }
    if (v.zoomDenominator == 0) {
        v.zoomNumerator = 0;
        v.zoomDenominator = 100;
    }
    v.zoomNumerator = std::min(v.zoomNumerator, kMaxZoomNumerator);
    m_target.OnOpenView(v);
    return size;
}

std::size_t CWBRecords::ApplyRecords(const BYTE* data, std::size_t n)
{
    std::size_t pos = 0;
    // A record yielding used 0 (truncated or unknown) ends the loop, so the result falls short of
    // n.
    while (data && pos < n) {
        const BYTE* d = data + pos;
        const std::size_t left = n - pos;
        std::size_t used = 0;
        switch (d[0]) {
        case kViewData:
            // The left < 7 test runs first, so the length read never passes the block.
            if (left < 7 || left < 7u + GetU16(d + 5)) {
                g_TraceLog.Write("ProcessViewDataInfo() receive Error packet size=%d\n", static_cast<int>(left));
                break;
            }
            m_target.OnViewData(GetU32(d + 1), d + 7, GetU16(d + 5));
            used = 7u + GetU16(d + 5);
            break;
        case kOpenView: used = ApplyOpenView(d, left); break;
        case kCloseView:
            if (left < 5)
                break;
            m_target.OnCloseView(GetU32(d + 1));
            used = 5;
            break;
        case kSelectView:
            if (left < 5)
                break;
            m_target.OnSelectView(GetU32(d + 1));
            used = 5;
            break;
        case kZoom: {
            if (left < 5)
                break;
            // Consumed before the checks, so a zero-denominator or repeated zoom is skipped
            // without stopping the block.
            used = 5;
            const WORD den = GetU16(d + 3);
            const WORD num = std::min(GetU16(d + 1), kMaxZoomNumerator);
            // At 100/100, receiving 100/100 does nothing; 500/100 is clamped to 400/100 before the
            // comparison.
            if (den == 0 || (num == m_zoomNumerator && den == m_zoomDenominator))
                break;
            m_zoomNumerator = num;
            m_zoomDenominator = den;
            m_target.OnZoom(num, den);
            break;
        }
        case kPage:
            if (left < 7) {
                g_TraceLog.Write("ProcessViewPageInfo() Receive Error packet size=%d\n", static_cast<int>(left));
                break;
            }
            g_TraceLog.Write("Set current page index=%d\n", GetU16(d + 5));
            m_target.OnPage(GetU32(d + 1), GetU16(d + 5));
            used = 7;
            break;
        case kPointer:
            if (left < kPointerRecord)
                break;
            m_target.OnPointer(GetU32(d + 1), d + 5);
            used = kPointerRecord;
            break;
        default: break;
        }
        if (used == 0)
            break;
        pos += used;
    }
    return pos;
}
