#pragma once
// Plays a recording file: scans it once at Open, then, while playing, delivers its records
// in file (= time) order to a callback on a thread of its own, each when the clock has
// moved as far past the start of playing as the record's time lies past the position
// playing started from. After the last record the callback gets REC_STREAM_END once;
// Play after that starts again from the beginning.
//
// Threads: every operation may be called from any thread but the callback's, with these
// exceptions: Pause and Close return only when no callback is running and none will run;
// called from inside the callback they return at once, and no callback follows the one
// running. A Close from inside the callback lets the thread end by itself.
// No lock is held while the callback runs.
//
// Records longer than 65535 bytes cannot pass through the callback's 16-bit length; they
// are skipped (logged once), as are records whose bytes fail their check.

#include <cstdint>
#include <memory>

#include "outside/recfile/QRecReader.h"
#include "platform/Clock.h"

class CRecFileReader {
public:
    CRecFileReader(RecReadCallback callback, void* context, qv::IClock& clock);
    ~CRecFileReader();  // closes
    CRecFileReader(const CRecFileReader&) = delete;
    CRecFileReader& operator=(const CRecFileReader&) = delete;

    // path: at most kMaxPath bytes. False when the file cannot be read or is not a recording.
    bool Open(const char* path);

    std::uint32_t Duration() const;
    // Copies the header block as 83 little-endian ints; false when the recording has none.
    bool GetInfo(int out[83]) const;
    bool Play();
    bool Seek(std::uint32_t positionMs);
    bool Pause();
    void Close();
    // True between Play and Pause, Close or the end of the recording.
    bool IsPlaying() const;
    // Makes the playing thread look at the clock at once (tests move a ManualClock; with a
    // real clock it looks again at least every kPacingStepMs anyway).
    void Wake();

    static constexpr std::size_t kMaxPath = 259;
    static constexpr std::uint32_t kPacingStepMs = 10;

private:
    struct Playback;
    std::shared_ptr<Playback> m_playback;  // shared with the playing thread
};
