/*
 * Implements IWBPainter by recording instead of drawing: each drawing or state call appends one
 * text line to calls, built by Add from a name followed by the arguments, so a test can compare
 * what an object draws against a list of expected strings. ViewportOrigin returns the viewport
 * field that the test sets. TextExtent measures with a fixed per-byte rule instead of a real font
 * and counts its calls in measured instead of appending them to calls.
 */
#pragma once
// A painter that writes every call as one line of text, so tests can compare what an
// object draws.

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "whiteboard/IWBPainter.h"

class RecordingPainter : public IWBPainter {
public:
    std::vector<std::string> calls;
    WBPoint viewport{0, 0};

    void SetPen(int style, int width, COLORREF color) override { Add("pen", style, width, color); }
    void SetBrush(int kind, COLORREF color) override { Add("brush", kind, color); }
    void SetBrushOrigin(WBPoint o) override { Add("origin", o.x, o.y); }
    WBPoint ViewportOrigin() const override { return viewport; }
    void Line(WBPoint a, WBPoint b) override { Add("line", a.x, a.y, b.x, b.y); }
    // Points are joined as "x,y" pairs separated by ";", so a Polyline through (1,2) and (3,4)
    // records "polyline 1,2;3,4"; with n of 0 the entry is just "polyline ".
    void Polyline(const WBPoint* p, int n) override { Add("polyline", Points(p, n)); }
    void Polygon(const WBPoint* p, int n) override { Add("polygon", Points(p, n)); }
    void Rectangle(const WBRect& r) override { Add("rect", r.left, r.top, r.right, r.bottom); }
    void RoundRect(const WBRect& r, int w, int h) override { Add("roundrect", r.left, r.top, r.right, r.bottom, w, h); }
    void Ellipse(const WBRect& r) override { Add("ellipse", r.left, r.top, r.right, r.bottom); }
    void Arc(const WBRect& r, WBPoint s, WBPoint e) override
    {
        Add("arc", r.left, r.top, r.right, r.bottom, s.x, s.y, e.x, e.y);
    }
    void Text(WBPoint at, const WBRect& clip, std::string_view text, const LOGFONTA& f, COLORREF c) override
    {
        Add("text", at.x, at.y, clip.left, clip.top, clip.right, clip.bottom, std::string(text), f.lfHeight, c);
    }
    // A stand-in font: every byte half the height wide, every line the height high.
    WBSize TextExtent(std::string_view text, const LOGFONTA& f) override
    {
        const LONG h = f.lfHeight < 0 ? -f.lfHeight : f.lfHeight;
        LONG widest = 0, line = 0, lines = 1;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 2, "\r\n") == 0) {
                ++lines;
                line = 0;
                ++i;
            } else {
                widest = std::max(widest, ++line);
            }
        }
        // Measuring is counted here instead of in calls, so tests can check how often text was
        // measured without that changing the drawing record.
        ++measured;
        return {widest * h / 2, lines * h};
    }
    int measured = 0;
    void Icon(int id, WBPoint at, int width) override { Add("icon", id, at.x, at.y, width); }
    void InvertRect(const WBRect& r) override { Add("invert", r.left, r.top, r.right, r.bottom); }

private:
    static std::string Points(const WBPoint* p, int n)
    {
        std::ostringstream s;
        for (int i = 0; i < n; ++i)
            s << (i ? ";" : "") << p[i].x << "," << p[i].y;
        return s.str();
    }
    template <class... A>
    void Add(const char* name, const A&... args)
    {
        std::ostringstream s;
        s << name;
        ((s << " " << args), ...);
        calls.push_back(s.str());
    }
};
