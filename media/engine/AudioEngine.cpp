#include "media/engine/AudioEngine.h"

#include <atomic>

namespace {
std::atomic<CAudioEngine*> g_engine{nullptr};
}

CAudioEngine::CAudioEngine(const AudioEngineEnv& env) : m_env(env) {}
CAudioEngine::~CAudioEngine() = default;

int CAudioEngine::StartCapture(int, void*, AudioSendCallback) { return 0; }
void CAudioEngine::StopCapture() {}
int CAudioEngine::StartPlay(int) { return 0; }
void CAudioEngine::StopPlay() {}
int CAudioEngine::GetParam(DWORD, int*) { return 0; }
int CAudioEngine::SetParam(DWORD, int*) { return 0; }
int CAudioEngine::AddSource(WORD) { return 0; }
int CAudioEngine::RemoveSource(WORD) { return 0; }
BOOL CAudioEngine::HasSource(WORD) { return 0; }
int CAudioEngine::InsertPacket(ST_AUDIO_FRAME*) { return 0; }
int CAudioEngine::GetSourceVolume(WORD) { return 0; }
int CAudioEngine::SetSourceVolume(WORD, int) { return 0; }
int CAudioEngine::GetSourceLevel(WORD) { return 0; }
int CAudioEngine::GetRecvStats(WORD, BYTE*) { return 0; }
void CAudioEngine::OnReport(const BYTE*) {}
void CAudioEngine::SetRecordCallback(void*, BYTE, AudioRecordCallback) {}
void CAudioEngine::SetMixCallback(void*, AudioMixCallback) {}
void CAudioEngine::OnCaptureFrame(short*, DWORD) {}
DWORD CAudioEngine::FillPlayFrame(short*, DWORD) { return 0; }

CAudioEngine* CreateAudioEngine(const AudioEngineEnv& env) {
    auto* engine = new CAudioEngine(env);
    g_engine.store(engine);
    return engine;
}

void ReleaseAudioEngine(CAudioEngine* engine) {
    if (!engine) return;
    CAudioEngine* expected = engine;
    g_engine.compare_exchange_strong(expected, nullptr);
    delete engine;
}

CAudioEngine* GetAudioEngine() { return g_engine.load(); }
