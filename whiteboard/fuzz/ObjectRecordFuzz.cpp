// Drawing-object records from a file or a peer: one ST_WB_DRAWOBJ record loaded into the
// class its type names, then the object is hit-tested, moved, resized, drawn and packed.

#include "common/testing/FuzzInput.h"
#include "whiteboard/DrawObj.h"
#include "whiteboard/tests/RecordingPainter.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    qv::fuzz::FuzzInput input(data, size);
    const auto record = input.Chunk();
    if (record.empty())
        return 0;
    auto obj = CreateDrawObj(record[0], 0);
    if (!obj)
        return 0;
    qv::wb::ByteReader in(record.data(), record.size());
    if (!obj->LoadRecord(in))
        return 0;
    const WBPoint p{static_cast<LONG>(input.U16()) - 100, static_cast<LONG>(input.U16()) - 100};
    obj->HitTest(p);
    obj->HitTestHandle(p);
    obj->IntersectsRect({p.x - 50, p.y - 50, p.x + 50, p.y + 50});
    obj->GetHandleCursor(input.U8() % 10);
    obj->MoveHandle(input.U8() % 10, p);
    obj->Offset(p);
    RecordingPainter painter;
    obj->Draw(painter);
    obj->DrawScaled(painter, input.U8(), input.U8());
    WBRect r;
    obj->GetInvalidRect(&r);
    std::vector<BYTE> again;
    obj->StoreRecord(again);
    return 0;
}
