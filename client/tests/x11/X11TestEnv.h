#pragma once
// What the tests on a private X server share: one Xvfb and one QApplication on it (Qt's
// X11 platform) for the whole program, the desktop painted in cells of distinct colours,
// and the screen as the X server shows it.

#include <QImage>
#include <QRect>
#include <QString>
#include <cstdint>
#include <string>

#include <xcb/xcb.h>

namespace x11test {

constexpr int kCell = 32;

// Registers the environment: before the first test an Xvfb of that size starts, DISPLAY
// names it and a QApplication runs on it. Called once, at static initialisation.
bool AddXServer(int width, int height);
// Why the tests cannot run (no Xvfb, or it did not start); empty when they can.
const std::string& SkipReason();
// ":N" of the running server.
const std::string& Display();

// The colour of the desktop's 32-pixel cell that holds (x, y) (0x00RRGGBB).
std::uint32_t CellColour(int x, int y);
// The root window's background becomes the cell pattern (it comes back after every exposure).
void PaintPattern(xcb_connection_t* connection);
// A round trip: every request sent before it has been carried out.
void Sync(xcb_connection_t* connection);

// That area of the screen as the X server shows it; null when it cannot be read.
QImage ScreenShot(const QRect& area);
// Writes the image as <QUVELAN_SHOT_DIR>/<name>.png when the variable is set.
void SaveShot(const QImage& image, const QString& name);

}  // namespace x11test
