#pragma once
// The audio side of a media-control object (and of the recording player's play control).
// Owns the process's audio engine between Init and Uninit, turns the engine's encoded
// capture frames into MD_PACKET_AUDIO packets for the IMediaSender, hands received
// audio packets to the engine's jitter buffers, keeps the members whose audio is
// received, and feeds the recorder with the record mix.
//
// Threads: the client's UI thread calls the virtual operations (device dialog, audio
// panel); the session thread calls EnableSend, AddRecvAudio and GetRecvList (resend); the
// data link's stream thread calls PlayAudioData and OnAudioReport; the engine's device
// threads call the send and record callbacks. The receive map is under the stream's own
// lock, which is never held while the engine is called. Nothing throws.

#include <atomic>
#include <map>
#include <mutex>
#include <string>

#include "media/audio/AudioFrame.h"
#include "media/engine/AudioEngine.h"
#include "media/packets/MediaPacket.h"
#include "media/packets/MediaSender.h"
#include "platform/Sync.h"
#include "platform/WinTypes.h"

class IRecordAVSink;

// One GetRecvList entry.
struct ST_RECV_AUDIO {
    WORD wMediaID;
    DWORD dwSrcParam;
};

// Exported: the client calls it through the library's media-control object, and
// UndefinedBehaviorSanitizer's dynamic-type check on those calls needs its type information.
class QV_EXPORT CAudioStream {
public:
    // Every processed 640-byte PCM frame of the record mix (engine's raw-mix callback).
    using CaptureDataCallback = int (*)(void* ctx, const void* pcm, int bytes);

    static constexpr BYTE kRecordCodecId = 7;
    static constexpr int kRecordPayloadMax = 2042;

    CAudioStream();
    virtual ~CAudioStream();

    CAudioStream(const CAudioStream&) = delete;
    CAudioStream& operator=(const CAudioStream&) = delete;

    // Devices are indexes of the device lists (QVMedia_Audio_*); results are the engine's.
    virtual int StartCapture(int nDevice);
    virtual void StopCapture();
    virtual int StartPlay(int nDevice);
    virtual void StopPlay();
    // Engine parameters 1-11 and 101-107; 1 when the id is known.
    virtual int GetParam(DWORD dwID, int* pValue);
    virtual int SetParam(DWORD dwID, int* pValue);
    virtual int GetRecvAudioVolume(WORD wMediaID);
    // 80 is unity gain.
    virtual int SetRecvAudioVolume(WORD wMediaID, int nVolume);
    virtual int GetRecvAudioLevel(WORD wMediaID);
    virtual void SetCaptureDataCallback(void* ctx, CaptureDataCallback callback);
    // Notes the member with dwSrcParam (replacing an earlier value) and gives the engine a
    // source for it; the engine's result (0 for a source it already has).
    virtual BOOL AddRecvAudio(WORD wMediaID, DWORD dwSrcParam);
    virtual BOOL RemoveRecvAudio(WORD wMediaID);
    virtual BOOL HasRecvAudio(WORD wMediaID);
    // Set by the server's answer to the start-send request; nothing is sent while clear.
    virtual void EnableSend(BOOL bEnable);
    // Why a capture (or playback) device does not open: the sound system's own reason,
    // empty when it opens now. For telling the user which device failed; virtual so that
    // the client reaches it across the library's boundary.
    virtual std::string DeviceError(bool bCapture, int nDevice);

    // Creates the engine; false when it cannot be had. Uninit destroys it.
    BOOL Init();
    // Before Init: what the engine runs on (sound system, clock); defaults otherwise.
    void SetEngineEnv(const AudioEngineEnv& env);
    void Uninit();
    // Before packets go out: the own media id and where they go (not owned).
    void SetSender(WORD wOwnMediaID, IMediaSender* pSender);
    // Whether the member may speak (engine parameter 11).
    void EnableSpeak(BOOL bSpeak);
    // bEnable: the record mix goes to pSink (not owned) as codec 7 packets of media id 0.
    void SetRecordSink(BOOL bEnable, IRecordAVSink* pSink);
    // One received MD_PACKET_AUDIO; shorter than its header is ignored.
    void PlayAudioData(const BYTE* pPacket, int nLength);
    // A report on the own stream (MD_PACKET_AUDIO_REPORT).
    void OnAudioReport(const BYTE* pPacket, int nLength);
    // The received members in ascending id order; *ppList is new[]'d (caller delete[]s it,
    // nullptr for none). -1 when ppList is null.
    int GetRecvList(ST_RECV_AUDIO** ppList);

    CAudioEngine* Engine() const { return m_pEngine; }

private:
    static int OnSendFrame(void* ctx, ST_AUDIO_FRAME* frame);
    static int OnRecordFrame(void* ctx, const void* data, int bytes);
    int BuildAudioPacket(ST_AUDIO_FRAME* frame);
    int RecordFrame(const void* data, int bytes);

    AudioEngineEnv m_engineEnv;
    CAudioEngine* m_pEngine = nullptr;  // owned between Init and Uninit
    std::atomic<IMediaSender*> m_pSender{nullptr};
    qv::CCriticalSection m_lock;  // guards m_recvMap
    std::atomic<WORD> m_wOwnMediaID{0};
    std::atomic<BOOL> m_bSend{FALSE};
    std::map<WORD, DWORD> m_recvMap;

    // Recording: the engine's playback path fills and sends the buffer. The lock is held
    // while the sink writes, so once SetRecordSink returns the old sink is not in use.
    std::mutex m_recordLock;
    std::atomic<BOOL> m_bRecord{FALSE};
    std::atomic<IRecordAVSink*> m_pRecordSink{nullptr};
    WORD m_wRecordSequence = 0;
    BYTE m_recordPacket[MD_AUDIO_HEADER_SIZE + kRecordPayloadMax] = {};
};
