/*
 * Implements the own camera's side. The constructor sets default FEC and encoder values.
 * StartCapture fills the parameter block from its arguments and the size preset, then creates or
 * resets the engine's capture object. Later setters change the block under m_lock and push it with
 * ApplyParam. Encoded frames arrive on the capture worker through OnEncodedFrame and pass through
 * the FEC encoder or the fragmenter; both paths end in SendPacket. UpdateActive keeps the capture
 * encoding only while its packets are sent, or recorded with a preview lent.
 */
#include "media/control/VideoLocal.h"

#include <mutex>

#include "common/SectionLock.h"
#include "common/TraceLog.h"
#include "media/control/IRecordAVSink.h"
#include "media/control/VideoLocalPreview.h"
#include "media/packets/MediaPacket.h"
#include "media/video/QuvelanV.h"

namespace {

// One rate-table row: from threshold upward, the frame rate and quality SetBitRate applies.
struct RateRow {
    int threshold;  // bit/s
    int frameRate;
    int quality;
};

// The first row at or below the nominal rate applies.
constexpr RateRow kRateTable[] = {
    {1536000, 20, 98}, {1024000, 20, 95}, {768000, 20, 90}, {512000, 18, 85}, {384000, 15, 85},
    {256000, 12, 85},  {128000, 8, 85},   {64000, 5, 85},   {32000, 3, 80},   {20000, 2, 75},
    {15000, 2, 70},    {10000, 1, 65},    {0, 1, 60},
};
// A negative rate matches no row and takes this one.
constexpr RateRow kNoRowMatch = {512000, 18, 85};

// Encoders 1 and 3 code at a constant rate.
int EncodeModeOf(int encoder)
{
    // Any other encoder number gives mode 0.
    return encoder == 1 || encoder == 3 ? 1 : 0;
}

}  // namespace

CVideoLocal::CVideoLocal()
{
    // FEC output goes to m_gate, which hands each packet back to SendPacket.
    m_fecEncoder.SetSender(&m_gate);
    m_fecEncoder.SetParams(kDefaultFecK, kDefaultFecM, kFecSymbolSize);
    m_param.nFrameRate = kDefaultFrameRate;
    // The key frame interval is set equal to the frame rate here and in every later frame-rate
    // change.
    m_param.nKeyFrameInterval = kDefaultFrameRate;
    m_param.nBitRate = kDefaultBitRate;
    m_param.nMaxBitRate = kMaxBitRateCap;
    m_param.nComplexity = 1;
}

CVideoLocal::~CVideoLocal()
{
    // StopCapture detaches the preview from the capture before the preview is deleted below.
    StopCapture();
    {
        CSectionLock lock(&m_lock);
        delete m_preview;
        m_preview = nullptr;
    }
    m_fecEncoder.Close();
    // The engine is released only if Init took a use that UnInit has not already given back.
    if (m_bEngine)
        QuvelanVUninitialize();
}

BOOL CVideoLocal::Init()
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::Init\r\n");
    // One use of the video engine per stream, however often Init and UnInit are called.
    if (!m_bEngine)
        m_bEngine = QuvelanVInitialize() != 0;
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::Init QuvelanVInitialize\r\n");
    // FALSE when the engine could not be initialized; the flag stays false, so a later Init tries
    // again.
    return m_bEngine ? TRUE : FALSE;
}

void CVideoLocal::UnInit()
{
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::UnInit\r\n");
    StopCapture();
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::UnInit QuvelanVCapDestroy\r\n");
    if (m_bEngine)
        QuvelanVUninitialize();
    // Clearing the flag lets a later Init take the engine again and keeps the destructor from
    // releasing twice.
    m_bEngine = false;
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::UnInit QuvelanVUninitialize\r\n");
}

BOOL CVideoLocal::StartCapture(int nDevice, int nEncoder, int, int nFrameRate, int nQualitySmall, int nBitRateSmall,
                               int nQualityLarge, int nBitRateLarge, int nMaxBitRate, int nWidth, int nHeight)
{
    CSectionLock lock(&m_lock);
    m_param.nDevice = nDevice;
    m_param.nCodec = nEncoder;
    m_param.EncodeMode = EncodeModeOf(nEncoder);
    m_param.nFrameRate = nFrameRate;
    m_param.nKeyFrameInterval = nFrameRate;
    m_param.nWidth = nWidth;
    m_param.nHeight = nHeight;
    m_param.nInput = 0;
    // Presets are kept as kbit/s in 16 bits and quality in 8 bits; ApplySizePreset multiplies the
    // rate by 1000.
    m_presetQuality[0] = static_cast<BYTE>(nQualitySmall);
    m_presetBitRate[0] = static_cast<WORD>(nBitRateSmall);
    m_presetQuality[1] = static_cast<BYTE>(nQualityLarge);
    m_presetBitRate[1] = static_cast<WORD>(nBitRateLarge);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::StartCapture 2\n");
    ApplySizePreset();
    // The nominal rate starts as the preset's rate until SetBitRate replaces it.
    m_nominalBitRate = m_param.nBitRate;
    // Multiplying in 64 bits keeps a large kbit/s value from overflowing. Zero, negative, or
    // above-cap values give the cap: 1000 gives 1000000, 0 and 3000 give 2048000.
    long long maxRate = static_cast<long long>(nMaxBitRate) * 1000;
    m_param.nMaxBitRate = maxRate <= 0 || maxRate > kMaxBitRateCap ? kMaxBitRateCap : static_cast<int>(maxRate);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::StartCapture nVBRQuqlity=%d,nBitRate=%d,nMaxBitRate=%d\n",
                    m_param.nVBRQuqlity, m_param.nBitRate, m_param.nMaxBitRate);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::StartCapture 3\n");
    // The capture object is created once; later calls reset it with the new block.
    if (!m_capture)
        m_capture = QuvelanVCapCreate(&m_param, this, &CVideoLocal::OnEncodedFrame);
    else
        QuvelanVCapReset(m_capture, &m_param);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::StartCapture 4\n");
    // The preview is bound to the capture, or to none when creation failed.
    if (m_preview)
        m_preview->Attach(m_capture);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::StartCapture 5\n");
    if (!m_capture)
        return FALSE;
    UpdateActive();
    return TRUE;
}

void CVideoLocal::ApplySizePreset()
{
    // Any size type other than 1 uses preset 0. Type 1 with a 384 kbit/s preset at quality 90
    // gives complexity 2, quality 90 and rate 384000.
    const int type = m_sizeType == 1 ? 1 : 0;
    m_param.nComplexity = type == 1 ? 2 : 1;
    m_param.nVBRQuqlity = m_presetQuality[type];
    m_param.nBitRate = m_presetBitRate[type] * 1000;
}

void CVideoLocal::ApplyParam()
{
    // Without a capture the block is only stored and takes effect at the next StartCapture.
    if (m_capture)
        QuvelanVCapReset(m_capture, &m_param);
}

void CVideoLocal::SetVideoWidth(BYTE bVideoSizeType)
{
    CSectionLock lock(&m_lock);
    // An unchanged size type does nothing, not even a reset.
    if (bVideoSizeType == m_sizeType)
        return;
    m_requestedSizeType = bVideoSizeType;
    m_sizeChangePending = true;
    m_sizeType = m_requestedSizeType;
    ApplySizePreset();
    ApplyParam();
    // Applied here in full: the capture worker that runs the frame callback may not
    // reset its own capture.
    m_sizeChangePending = false;
    WriteTraceLevel(TRACE_LEVEL_INFO,
                    "CVideoLocal::SetVideoWidth bVideoSizeType=%d nVBRQuqlity=%d,nBitRate=%d,nMaxBitRate=%d\n",
                    bVideoSizeType, m_param.nVBRQuqlity, m_param.nBitRate, m_param.nMaxBitRate);
}

int CVideoLocal::ShowPropertyPage(void* hWndOwner)
{
    CSectionLock lock(&m_lock);
    return m_capture ? QuvelanVCapShowPropertyPage(m_capture, hWndOwner) : 0;
}

int CVideoLocal::GetInputCount()
{
    CSectionLock lock(&m_lock);
    return m_capture ? QuvelanVCapGetInputCount(m_capture) : 0;
}

int CVideoLocal::GetInputName(int index, char* buf, int size)
{
    CSectionLock lock(&m_lock);
    // A negative index, null buffer or non-positive size returns 0 without calling the engine.
    if (!m_capture || index < 0 || !buf || size <= 0)
        return 0;
    return QuvelanVCapGetInputName(m_capture, static_cast<unsigned>(index), buf, size);
}

int CVideoLocal::SelectInput(int index)
{
    CSectionLock lock(&m_lock);
    if (!m_capture || index < 0)
        return 0;
    int result = QuvelanVCapSelectInput(m_capture, static_cast<unsigned>(index));
    // The input is stored in the block whatever the engine returned, so later resets pass it on;
    // StartCapture sets it back to 0.
    m_param.nInput = index;
    return result;
}

int CVideoLocal::GetSizeCount()
{
    CSectionLock lock(&m_lock);
    return m_capture ? QuvelanVCapGetSizeCount(m_capture) : 0;
}

int CVideoLocal::GetSize(int index, int* size)
{
    CSectionLock lock(&m_lock);
    return m_capture && size ? QuvelanVCapGetSize(m_capture, index, size) : 0;
}

void CVideoLocal::SetEncodeMode(BOOL bFEC, int k, int m)
{
    // k and m are stored even when FEC is turned off, so FecK and FecM report the last values
    // given.
    m_nFecK = k;
    m_nFecM = m;
    if (!bFEC) {
        m_bFec = false;
        // Turning FEC off closes the encoder; OnFrame checks m_bFec for every frame.
        m_fecEncoder.Close();
        return;
    }
    // The media id and code are set before m_bFec turns on, so the first FEC frame already uses
    // them.
    m_fecEncoder.SetMediaID(m_wMediaID);
    m_fecEncoder.SetParams(k, m, kFecSymbolSize);
    m_bFec = true;
}

void CVideoLocal::SetBitRate(int kbps)
{
    // The encoder gets 80% of the nominal rate, at least 1000 bit/s, and 80% of the row's quality.
    // 300 kbit/s gives nominal 300000, encoder 240000, row 256000, 12 fps and quality 68. 0 kbit/s
    // gives encoder 1000, the last row, 1 fps and quality 48.
    const long long nominal = static_cast<long long>(kbps) * 1000;
    long long encoder = nominal * 8 / 10;
    if (encoder < 1000)
        encoder = 1000;
    const RateRow* row = &kNoRowMatch;
    // Rows run from the highest threshold down, so the first match is the largest threshold not
    // above the nominal rate.
    for (const RateRow& r : kRateTable) {
        if (r.threshold <= nominal) {
            row = &r;
            break;
        }
    }
    CSectionLock lock(&m_lock);
    m_nominalBitRate = static_cast<int>(nominal);
    m_param.nBitRate = static_cast<int>(encoder);
    m_param.nFrameRate = row->frameRate;
    m_param.nKeyFrameInterval = row->frameRate;
    m_param.nVBRQuqlity = row->quality * 8 / 10;
    ApplyParam();
}

void CVideoLocal::SetFrameRate(int fps)
{
    // Rates outside 1..30 fall back to the default of 15.
    if (fps < 1 || fps > 30)
        fps = kDefaultFrameRate;
    CSectionLock lock(&m_lock);
    m_param.nFrameRate = fps;
    m_param.nKeyFrameInterval = fps;
    ApplyParam();
}

void CVideoLocal::StopCapture()
{
    CSectionLock lock(&m_lock);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::StopCapture 1\n");
    // The preview is detached before the capture is destroyed, so it never keeps a destroyed
    // handle.
    if (m_preview)
        m_preview->Attach(nullptr);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::StopCapture 2\n");
    if (m_capture)
        QuvelanVCapDestroy(&m_capture);
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::StopCapture 3\n");
    m_capture = nullptr;
    WriteTraceLevel(TRACE_LEVEL_INFO, "CVideoLocal::StopCapture 4\n");
}

BOOL CVideoLocal::StartSend(WORD wLocalMediaID)
{
    m_wMediaID = wLocalMediaID;
    // The flag is set before UpdateActive so the capture starts encoding at once.
    m_bSend = true;
    {
        CSectionLock lock(&m_lock);
        UpdateActive();
    }
    m_fecEncoder.SetMediaID(wLocalMediaID);
    return TRUE;
}

void CVideoLocal::StopSend()
{
    // The flag is cleared before UpdateActive; the capture stays active if recording with a
    // preview continues.
    m_bSend = false;
    CSectionLock lock(&m_lock);
    UpdateActive();
}

int CVideoLocal::GetVideoColor(int type)
{
    CSectionLock lock(&m_lock);
    int value = 0;
    // 0 is returned on failure and without a capture, just as for a real value of 0.
    if (!m_capture || !QuvelanVCapGetVideoColor(m_capture, type, &value))
        return 0;
    return value;
}

int CVideoLocal::SetVideoColor(int type, int value)
{
    CSectionLock lock(&m_lock);
    return m_capture ? QuvelanVCapSetVideoColor(m_capture, type, value) : 0;
}

int CVideoLocal::GetTVFormat()
{
    CSectionLock lock(&m_lock);
    int family = 0;
    if (!m_capture || !QuvelanVCapGetTVFormat(m_capture, &family))
        return 0;
    return family;
}

int CVideoLocal::SetTVFormat(int family)
{
    CSectionLock lock(&m_lock);
    return m_capture ? QuvelanVCapSetTVFormat(m_capture, family) : 0;
}

void CVideoLocal::SetSender(IMediaSender* sender)
{
    // SendPacket reads the sender once per packet; a null sender means packets are only recorded.
    m_sender = sender;
}

void CVideoLocal::SetRecordSink(BOOL bEnable, WORD wLocalMediaID, IRecordAVSink* sink)
{
    {
        // Taken with the lock every write holds: once this returns the old sink is unused.
        std::lock_guard guard(m_recordLock);
        m_pRecordSink = sink;
        m_bRecord = bEnable != 0;
    }
    // Recorded FEC packets carry the id too, also while nothing is sent.
    if (wLocalMediaID) {
        m_wMediaID = wLocalMediaID;
        m_fecEncoder.SetMediaID(wLocalMediaID);
    }
    // Turning recording on or off changes whether the capture must keep encoding.
    CSectionLock lock(&m_lock);
    UpdateActive();
}

CVideoLocalPreview* CVideoLocal::GetPreview()
{
    CSectionLock lock(&m_lock);
    // Any view lent earlier is deleted here, so earlier pointers to it must not be used
    // afterwards.
    delete m_preview;
    m_preview = new CVideoLocalPreview(m_wMediaID, m_capture);
    // A lent preview can make recording alone keep the capture encoding.
    UpdateActive();
    return m_preview;
}

void CVideoLocal::ReleasePreview(IVideoView* view)
{
    CSectionLock lock(&m_lock);
    if (view && view == static_cast<IVideoView*>(m_preview)) {
        delete m_preview;
        m_preview = nullptr;
    }
    UpdateActive();
}

void CVideoLocal::UpdateActive()
{
    if (!m_capture)
        return;
    // Recording without a lent preview leaves the capture idle unless it is sending.
    const bool active = m_bSend || (m_bRecord && m_preview);
    QuvelanVCapSetActive(m_capture, active ? TRUE : FALSE);
}

void CVideoLocal::OnEncodedFrame(void* user, const char* frame, int length, int keyFrame)
{
    // The encoder leaves room in front of its frame for the packet headers.
    static_cast<CVideoLocal*>(user)->OnFrame(reinterpret_cast<BYTE*>(const_cast<char*>(frame)), length, keyFrame);
}

void CVideoLocal::OnFrame(BYTE* frame, int length, BOOL keyFrame)
{
    // Runs on the capture worker; null or empty frames are dropped.
    if (!frame || length <= 0)
        return;
    // A frame arriving marks any pending size change as taken effect.
    m_sizeChangePending = false;
    if (m_bFec) {
        m_fecEncoder.AddFrame(frame, length, keyFrame);
        // The frame's last block goes out with the frame: left open for the next frame to
        // fill, it would hold the picture back a whole frame interval (for ever when the
        // camera stops) to save less than one block a frame.
        m_fecEncoder.Flush();
    } else
        SendFrame(frame, length);
}

void CVideoLocal::SendFrame(BYTE* frame, int length)
{
    // The fragmenter cuts the frame into packets stamped with the media id and hands each one to
    // SendPacket.
    m_fragmenter.SendFrame(frame, length, m_wMediaID, [this](const BYTE* p, int n) { SendPacket(p, n); });
}

void CVideoLocal::SendPacket(const BYTE* packet, int length)
{
    if (!packet || length <= 0)
        return;
    {
        std::lock_guard guard(m_recordLock);
        IRecordAVSink* sink = m_pRecordSink;
        // Byte 3 holds the packet flags, and the start flag tells the sink where a frame begins;
        // packets of 3 bytes or less are not recorded.
        if (m_bRecord && sink && length > 3)
            sink->WriteVideo((packet[3] & MD_VIDEO_FLAG_START) ? 1 : 0, packet, length);
    }
    // The sender is read once, so the pointer checked is the pointer called.
    IMediaSender* sender = m_sender;
    if (m_bSend && sender)
        sender->SendPacket(packet, length);
}

// Returns a copy of the block taken under the lock.
ST_CAPENC_PARAM CVideoLocal::Param()
{
    CSectionLock lock(&m_lock);
    return m_param;
}

int CVideoLocal::NominalBitRate()
{
    CSectionLock lock(&m_lock);
    return m_nominalBitRate;
}

BYTE CVideoLocal::SizeType()
{
    CSectionLock lock(&m_lock);
    return m_sizeType;
}

bool CVideoLocal::IsCapturing()
{
    CSectionLock lock(&m_lock);
    return m_capture != nullptr;
}

CDSCapture* CVideoLocal::CaptureForTest()
{
    CSectionLock lock(&m_lock);
    return m_capture;
}
