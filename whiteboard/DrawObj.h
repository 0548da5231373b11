#pragma once
// A drawing object of a whiteboard page: the common state of the thirteen classes and the
// operations through which the canvas builds an object with the mouse, draws it at any zoom,
// hit-tests, resizes and moves it, and through which it packs itself into the record body
// that the board file and the network carry.
//
// Objects are made and used on the canvas's window thread; the page that lists an object
// owns it. Text is UTF-8 inside the object and GBK in the packed body.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "whiteboard/IWBPainter.h"
#include "whiteboard/WBBytes.h"
#include "whiteboard/WBTypes.h"

class CDrawObj {
public:
    // Creation step answers.
    static constexpr int kCreateGoOn = 0;
    static constexpr int kCreateDone = 1;
    static constexpr int kCreateDiscard = -1;
    // The record head before the body: u8 type, i32 id, u32 body length.
    static constexpr std::size_t kRecordHead = 9;
    static constexpr BYTE kMaxPenStyle = 4;
    static constexpr BYTE kMaxFillStyle = 6;
    // Coordinates are kept within +-2^28 pixels, so no geometry step can overflow.
    static constexpr long long kCoordLimit = 1LL << 28;
    static LONG ClampCoord(long long v)
    {
        return static_cast<LONG>(v < -kCoordLimit ? -kCoordLimit : (v > kCoordLimit ? kCoordLimit : v));
    }
    static WBPoint ClampPoint(long long x, long long y) { return {ClampCoord(x), ClampCoord(y)}; }

    CDrawObj(LONG id, DWORD type);
    virtual ~CDrawObj() = default;
    CDrawObj(const CDrawObj&) = delete;
    CDrawObj& operator=(const CDrawObj&) = delete;

    // The class name the board file stores before the first object of a class.
    virtual const char* ClassName() const = 0;

    virtual void CopyFrom(const CDrawObj& other);
    virtual int HitTestHandle(WBPoint p) const;
    virtual BOOL IntersectsRect(const WBRect& r) const = 0;
    virtual BOOL HitTest(WBPoint p) const;
    virtual void MoveHandle(int handle, WBPoint delta);
    virtual void Offset(WBPoint delta);
    void DrawScaled(IWBPainter& painter, int numerator, int denominator) const;
    void Draw(IWBPainter& painter) const;
    void DrawHandlesScaled(IWBPainter& painter, int numerator, int denominator) const;
    void DrawHandles(IWBPainter& painter) const;

    virtual int CreateRButtonUp(WBPoint p) = 0;
    virtual int CreateRButtonDown(WBPoint p) = 0;
    virtual int CreateLButtonUp(WBPoint p) = 0;
    virtual int CreateMouseMove(WBPoint p) = 0;
    virtual int CreateLButtonDown(WBPoint p) = 0;

    void SetBox(const WBRect& box);
    void SetText(const std::string& utf8) { m_text = utf8; }
    void SetFont(const LOGFONTA* font);
    void SetColor(const COLORREF* color) { m_color = *color; }
    void SetPenWidth(BYTE width) { m_penWidth = width; }
    void SetPenStyle(BYTE style) { m_penStyle = style; }
    void SetFillStyle(BYTE style) { m_fillStyle = style; }
    LONG GetId() const { return m_id; }
    // A number no other object made in this process has (from 1): tells a new object from
    // one freed before at the same address.
    std::uint64_t Serial() const { return m_serial; }
    DWORD GetType() const { return m_type; }
    const std::string& GetText() const { return m_text; }
    void GetFont(LOGFONTA* out) const { *out = m_font; }
    COLORREF GetColor() const { return m_color; }
    BYTE GetPenWidth() const { return m_penWidth; }
    BYTE GetPenStyle() const { return m_penStyle; }
    BYTE GetFillStyle() const { return m_fillStyle; }

    // Sets the object from a record body; a body that does not fit the class changes only
    // what the class's rules allow. Returns whether the geometry was taken.
    virtual bool Unpack(const BYTE* body, DWORD length) = 0;
    // Writes the body and returns its length; capacity 0 asks for the length; 0 when the
    // buffer is null or too small or the object has no points.
    virtual DWORD Pack(BYTE* buffer, DWORD capacity) const = 0;

    virtual int GetHandleCursor(int handle) const;
    // Page pixels its drawing may reach past its points: the pen, an arrow's head (20 pen
    // widths long).
    LONG DrawReach() const { return (m_type == WB_OBJ_ARROW ? 20 : 1) * m_penWidth; }
    // Page pixels repainted around what an object draws.
    static constexpr LONG kRepaintMargin = 10;
    // The area to repaint for the object as it is and as it was at the last call: its
    // bounds and what it draws past them, and kRepaintMargin more.
    void GetInvalidRect(WBRect* out);
    // The bounding box inflated by 1; false (nothing written) without points.
    virtual bool GetBounds(WBRect* out) const;

    const std::vector<WBPoint>& Points() const { return m_points; }
    bool IsCreating() const { return m_creating; }

    // ST_WB_DRAWOBJ: appends the record (head and body) to out.
    void StoreRecord(std::vector<BYTE>& out) const;
    // Reads one record into this object: the type byte must be this class's type (a record
    // whose type disagrees with the class is refused), then the id and the body, which must
    // lie inside the reader. Returns false for a refused or truncated record.
    bool LoadRecord(qv::wb::ByteReader& in);

    // The segment test of lines and two-point shapes against a rectangle.
    static bool SegmentTouchesRect(WBPoint a, WBPoint b, int penWidth, const WBRect& r);
    // Whether r touches the polygon region of the points (alternate filling rule).
    static bool RegionTouchesRect(const WBPoint* points, std::size_t count, const WBRect& r);

protected:
    // How a draw maps page coordinates: identity, or value * numerator / denominator.
    struct Scale {
        bool scaled = false;
        int numerator = 1;
        int denominator = 1;
        // Kept in the coordinate range, so a large zoom cannot overflow what is drawn.
        LONG Map(LONG v) const { return scaled ? ClampCoord(static_cast<long long>(numerator) * v / denominator) : v; }
        WBPoint Map(WBPoint p) const { return {Map(p.x), Map(p.y)}; }
        int PenWidth(int width) const
        {
            if (!scaled)
                return width;
            const long long w = static_cast<long long>(numerator) * width / denominator;
            return static_cast<int>(w < 1 ? 1 : w);
        }
    };
    // Draws the shape; called only with a known pen style and at least one point.
    virtual void DrawShape(IWBPainter& painter, const Scale& scale) const = 0;
    void DrawHandlesWith(IWBPainter& painter, const Scale& scale, int half) const;
    // Sets the six derived handles of a box from points 0 and 4.
    void RecomputeBoxHandles();
    void SetBoxPoints(WBPoint topLeft, WBPoint bottomRight);

    WBRect m_lastInvalid;
    LONG m_id;
    DWORD m_type;
    LOGFONTA m_font;
    COLORREF m_color = 0;
    BYTE m_penWidth = 1;
    BYTE m_penStyle = 0;
    BYTE m_fillStyle = 0;
    std::string m_text;
    std::vector<WBPoint> m_points;
    bool m_creating = false;

private:
    std::uint64_t m_serial;
};

// Makes an object of the class for a type code (1..13) with the id; nullptr for other types.
std::unique_ptr<CDrawObj> CreateDrawObj(DWORD type, LONG id);
// Makes an object of the class named (the board file's class tag); nullptr for other names.
std::unique_ptr<CDrawObj> CreateDrawObjByClassName(const std::string& className, LONG id);
