// A relayed block of whiteboard records applied to a board that already holds a view, so
// canvas operations, pages, zoom and pointers all reach the board model.

#include "whiteboard/WBBoardModel.h"
#include "whiteboard/WBRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    CWBBoardModel board;
    WBOpenView view;
    view.viewId = 7;
    view.pageWidth = 800;
    view.pageHeight = 600;
    view.pageCount = 3;
    board.CreateView(view);
    CWBRecords records(board);
    records.ApplyRecords(data, size);
    return 0;
}
