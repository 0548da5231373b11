#pragma once
// The frame's tool palette: a pop-up grid of tool cells (rows x ceil(count / rows)), each
// with its skin image. Releasing the button over a cell hands the cell's command id to the
// owner (or the cell index when no ids are set) and closes the pop-up; it also closes
// when it loses activation. UI thread only.

#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <vector>

class CToolPalette {
public:
    // A chosen command id, or WM_USER + 600 with the cell index when there are no ids.
    using Command = std::function<void(int id, int index)>;
    static constexpr int kIndexMessage = 0x0400 + 600;

    void SetCommands(std::vector<int> ids) { m_ids = std::move(ids); }
    void SetImages(std::vector<QImage> images);
    void SetRows(int rows) { m_rows = rows < 1 ? 1 : rows; }
    void SetCommand(Command command) { m_command = std::move(command); }

    int Count() const { return static_cast<int>(m_ids.empty() ? m_images.size() : m_ids.size()); }
    int Columns() const { return (Count() + m_rows - 1) / m_rows; }
    int CellWidth() const { return m_cellWidth; }
    int CellHeight() const { return m_cellHeight; }
    QRect CellRect(int index) const;
    QSize PopupSize() const;

    // Opens the pop-up at (x, y) in screen coordinates (ending at y when it would leave the
    // bottom of the screen); nothing while it is open.
    void Popup(int x, int y, QWidget* owner);
    QWidget* Window() const { return m_window; }
    void Close();
    // The choice of cell index, as a button release over it makes it.
    void Choose(int index);

    static constexpr int kBorder = 5;
    static constexpr int kMargin = 4;

private:
    friend class CToolPaletteWindow;
    std::vector<int> m_ids;
    std::vector<QImage> m_images;
    int m_rows = 1;
    int m_cellWidth = 40, m_cellHeight = 40;
    int m_hover = -1;
    Command m_command;
    QPointer<QWidget> m_window;
};
