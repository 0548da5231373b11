// The writer library's exports: a handle per open file, looked up in the table of live
// handles on every call. No exception leaves the library.

#include "outside/recfile/QRecWriter.h"

#include <memory>
#include <new>

#include "outside/recfile/RecFileWriter.h"
#include "outside/recfile/RecHandleTable.h"

namespace {

CRecHandleTable<CRecFileWriter>& Writers()
{
    // Never destroyed: a producer thread may still write while the program exits.
    static auto* table = new CRecHandleTable<CRecFileWriter>;
    return *table;
}

}  // namespace

extern "C" QV_EXPORT QRecWriterHandle QRecWriter_Open(const char* path)
{
    try {
        auto writer = std::make_shared<CRecFileWriter>(qv::DefaultClock());
        if (!writer->Open(path))
            return 0;
        return Writers().Add(std::move(writer));
    } catch (const std::bad_alloc&) {
        return 0;
    }
}

extern "C" QV_EXPORT int QRecWriter_WriteHeader(QRecWriterHandle handle, const void* header)
{
    auto writer = Writers().Find(handle);
    return writer && writer->WriteHeader(header) ? 1 : 0;
}

extern "C" QV_EXPORT int QRecWriter_AddStream(QRecWriterHandle handle, const void* stream)
{
    auto writer = Writers().Find(handle);
    return writer ? writer->AddStream(stream) : 0;
}

extern "C" QV_EXPORT int QRecWriter_Write(QRecWriterHandle handle, std::uint32_t type, std::uint32_t flag,
                                          const void* data, std::uint32_t length)
{
    auto writer = Writers().Find(handle);
    return writer && writer->Write(type, flag, data, length) ? 1 : 0;
}

extern "C" QV_EXPORT void QRecWriter_Close(QRecWriterHandle handle)
{
    if (auto writer = Writers().Take(handle))
        writer->Close();
}
