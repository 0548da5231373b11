// The reader library's exports: a handle per open recording, looked up in the table of
// live handles on every call. No exception leaves the library.

#include "outside/recfile/QRecReader.h"

#include <memory>
#include <new>

#include "outside/recfile/RecFileReader.h"
#include "outside/recfile/RecHandleTable.h"

namespace {

CRecHandleTable<CRecFileReader>& Readers()
{
    // Never destroyed: a playing thread may still run while the program exits.
    static auto* table = new CRecHandleTable<CRecFileReader>;
    return *table;
}

}  // namespace

extern "C" QV_EXPORT QRecReaderHandle QRecReader_Open(const char* path, RecReadCallback callback, void* context)
{
    try {
        auto reader = std::make_shared<CRecFileReader>(callback, context, qv::DefaultClock());
        if (!reader->Open(path))
            return 0;
        return Readers().Add(std::move(reader));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

extern "C" QV_EXPORT int QRecReader_GetDuration(QRecReaderHandle handle, std::uint32_t* out)
{
    auto reader = Readers().Find(handle);
    if (!reader || out == nullptr)
        return 0;
    *out = reader->Duration();
    return 1;
}

extern "C" QV_EXPORT int QRecReader_GetInfo(QRecReaderHandle handle, int out[83])
{
    auto reader = Readers().Find(handle);
    return reader && reader->GetInfo(out) ? 1 : 0;
}

extern "C" QV_EXPORT int QRecReader_Play(QRecReaderHandle handle)
{
    auto reader = Readers().Find(handle);
    return reader && reader->Play() ? 1 : 0;
}

extern "C" QV_EXPORT int QRecReader_Seek(QRecReaderHandle handle, std::uint32_t positionMs)
{
    auto reader = Readers().Find(handle);
    return reader && reader->Seek(positionMs) ? 1 : 0;
}

extern "C" QV_EXPORT int QRecReader_Pause(QRecReaderHandle handle)
{
    auto reader = Readers().Find(handle);
    return reader && reader->Pause() ? 1 : 0;
}

extern "C" QV_EXPORT void QRecReader_Close(QRecReaderHandle handle)
{
    // The reader dies with the last holder; a Close from inside the callback leaves the
    // playing thread to finish on its own.
    if (auto reader = Readers().Take(handle))
        reader->Close();
}
