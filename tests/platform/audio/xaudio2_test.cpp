// The voice-graph engine stand-in ("xaudio2_7.dll"), reached as the driver
// reaches it: the engine made by class id through COM, a mastering voice on
// the audio output, source voices playing their queued buffers in order and
// calling back at each buffer's end on the engine's own thread. Calls out
// of order are refused as a real engine would refuse them.
#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "platform/audio/com.h"
#include "platform/audio/journal.h"
#include "platform/audio/kernelevent.h"
#include "platform/audio/output.h"
#include "platform/audio/xaudio2.h"
#include "platform/threads.h"

namespace {

using namespace sndapi;

// Notes each buffer end: its context and the thread it came on.
class NotingCallback final : public IXAudio2VoiceCallback {
 public:
  void OnVoiceProcessingPassStart(UINT32) override {}
  void OnVoiceProcessingPassEnd() override {}
  void OnStreamEnd() override {}
  void OnBufferStart(void*) override {}
  void OnBufferEnd(void* context) override {
    std::lock_guard<std::mutex> guard(lock);
    contexts.push_back(context);
    threads.push_back(plat::CurrentThreadId());
  }
  void OnLoopEnd(void*) override {}
  void OnVoiceError(void*, HRESULT) override {}

  std::mutex lock;
  std::vector<void*> contexts;
  std::vector<uint64_t> threads;
};

class XAudio2Threads : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::ClearApiJournal();
    plat::SetAudioClock(plat::AudioClock::kStepped);
    plat::AudioSelection selection;
    selection.driver = "capture";
    plat::OverrideAudioSelection(selection);
    ASSERT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
  }
  void TearDown() override {
    if (m_engine) m_engine->Release();
    CoUninitialize();
    plat::CloseAudioOutput();
    plat::ClearAudioSelectionOverride();
    plat::SetAudioClock(plat::AudioClock::kPaced);
    plat::ClearApiJournal();
  }
  static float Captured(const std::vector<uint8_t>& captured, size_t frame, uint32_t channel) {
    float v = 0.0f;
    std::memcpy(&v, captured.data() + (frame * 2 + channel) * 4, 4);
    return v;
  }

  IXAudio2* m_engine = nullptr;
};

TEST_F(XAudio2Threads, VoicesAreMadeInOrderAtTheMasteringRate) {
  ASSERT_EQ(CoCreateInstance(CLSID_XAudio2, nullptr, CLSCTX_INPROC_SERVER, IID_IXAudio2,
                             reinterpret_cast<void**>(&m_engine)),
            S_OK);
  const WAVEFORMATEXTENSIBLE format = ExtensibleFormat(true, 2, 44100);
  IXAudio2MasteringVoice* mastering = nullptr;
  IXAudio2SourceVoice* source = nullptr;
  // Nothing before Initialize, and Initialize once.
  EXPECT_EQ(m_engine->CreateMasteringVoice(&mastering, 2, 44100, 0, 0, nullptr), XAUDIO2_E_INVALID_CALL);
  ASSERT_EQ(m_engine->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR), S_OK);
  EXPECT_EQ(m_engine->Initialize(0, XAUDIO2_DEFAULT_PROCESSOR), XAUDIO2_E_INVALID_CALL);
  // No source voice without a mastering voice.
  EXPECT_EQ(m_engine->CreateSourceVoice(&source, &format.Format, 0, 4.0f, nullptr, nullptr, nullptr),
            XAUDIO2_E_INVALID_CALL);
  EXPECT_FALSE(plat::IsAudioOutputOpen());
  ASSERT_EQ(m_engine->CreateMasteringVoice(&mastering, 0, 0, 0, 0, nullptr), S_OK);
  EXPECT_TRUE(plat::IsAudioOutputOpen());
  EXPECT_EQ(plat::LastAudioOutputFormat().rate, 44100u);
  EXPECT_EQ(plat::LastAudioOutputFormat().channels, 2u);
  IXAudio2MasteringVoice* second = nullptr;
  EXPECT_EQ(m_engine->CreateMasteringVoice(&second, 2, 44100, 0, 0, nullptr), XAUDIO2_E_INVALID_CALL);
  // The engine converts no rates, and takes no unplayable format.
  const WAVEFORMATEXTENSIBLE other = ExtensibleFormat(true, 2, 48000);
  EXPECT_EQ(m_engine->CreateSourceVoice(&source, &other.Format, 0, 4.0f, nullptr, nullptr, nullptr),
            XAUDIO2_E_INVALID_CALL);
  WAVEFORMATEX eightBit = PlainFormat(false, 2, 44100, 8);
  EXPECT_EQ(m_engine->CreateSourceVoice(&source, &eightBit, 0, 4.0f, nullptr, nullptr, nullptr),
            XAUDIO2_E_INVALID_CALL);
  ASSERT_EQ(m_engine->CreateSourceVoice(&source, &format.Format, 0, 4.0f, nullptr, nullptr, nullptr), S_OK);
  source->DestroyVoice();
  // Releasing the engine ends the mastering voice and the output.
  m_engine->Release();
  m_engine = nullptr;
  EXPECT_FALSE(plat::IsAudioOutputOpen());
}

TEST_F(XAudio2Threads, BuffersPlayInOrderOnceStartedAndEachEndIsCalledBackOnTheEnginesThread) {
  ASSERT_EQ(XAudio2Create(&m_engine, 0, XAUDIO2_DEFAULT_PROCESSOR), S_OK);
  IXAudio2MasteringVoice* mastering = nullptr;
  ASSERT_EQ(m_engine->CreateMasteringVoice(&mastering, 2, 44100, 0, 0, nullptr), S_OK);
  const WAVEFORMATEXTENSIBLE format = ExtensibleFormat(true, 2, 44100);
  NotingCallback callback;
  IXAudio2SourceVoice* source = nullptr;
  ASSERT_EQ(m_engine->CreateSourceVoice(&source, &format.Format, 0, 4.0f, &callback, nullptr, nullptr), S_OK);

  // Two buffers of 300 and 200 frames, each frame (i, -i) / 1024 with i
  // counting on from the first buffer into the second.
  std::vector<float> first(600), second(400);
  for (size_t i = 0; i < 500; ++i) {
    float* at = i < 300 ? &first[i * 2] : &second[(i - 300) * 2];
    at[0] = static_cast<float>(i) / 1024.0f;
    at[1] = -at[0];
  }
  int contexts[2] = {};
  XAUDIO2_BUFFER a{}, b{};
  a.AudioBytes = 300 * 8;
  a.pAudioData = reinterpret_cast<const BYTE*>(first.data());
  a.pContext = &contexts[0];
  b.AudioBytes = 200 * 8;
  b.pAudioData = reinterpret_cast<const BYTE*>(second.data());
  b.pContext = &contexts[1];
  XAUDIO2_BUFFER ragged = a;
  ragged.AudioBytes = 300 * 8 + 4;  // not whole frames
  EXPECT_EQ(source->SubmitSourceBuffer(&ragged, nullptr), XAUDIO2_E_INVALID_CALL);
  ASSERT_EQ(source->SubmitSourceBuffer(&a, nullptr), S_OK);
  ASSERT_EQ(source->SubmitSourceBuffer(&b, nullptr), S_OK);
  XAUDIO2_VOICE_STATE state{};
  source->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 2u);
  EXPECT_EQ(state.pCurrentBufferContext, &contexts[0]);

  // Not started: the voice is silent and keeps its buffers.
  ASSERT_TRUE(plat::AdvanceAudio(441));
  source->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 2u);
  ASSERT_EQ(source->Start(0, XAUDIO2_COMMIT_NOW), S_OK);
  ASSERT_TRUE(plat::AdvanceAudio(441));
  // The playing buffer counts as queued.
  source->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 1u);
  EXPECT_EQ(state.pCurrentBufferContext, &contexts[1]);
  EXPECT_EQ(state.SamplesPlayed, 441u);
  EXPECT_EQ(plat::GetAudioOutputStats().underruns, 0u);
  ASSERT_TRUE(plat::AdvanceAudio(441));
  source->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 0u);
  EXPECT_EQ(state.SamplesPlayed, 500u);
  // The started voice ran dry inside that period: a dropout, counted.
  EXPECT_EQ(plat::GetAudioOutputStats().underruns, 1u);

  const std::vector<uint8_t> captured = plat::CapturedAudio();
  ASSERT_EQ(captured.size(), 3 * 441 * 8u);
  for (size_t k = 0; k < 3 * 441; ++k) {
    const float left = k < 441 || k >= 441 + 500 ? 0.0f : static_cast<float>(k - 441) / 1024.0f;
    ASSERT_EQ(Captured(captured, k, 0), left) << "frame " << k;
    ASSERT_EQ(Captured(captured, k, 1), -left) << "frame " << k;
  }
  {
    std::lock_guard<std::mutex> guard(callback.lock);
    EXPECT_EQ(callback.contexts, (std::vector<void*>{&contexts[0], &contexts[1]}));
    ASSERT_EQ(callback.threads.size(), 2u);
    EXPECT_NE(callback.threads[0], plat::CurrentThreadId());
    EXPECT_EQ(callback.threads[0], callback.threads[1]);
  }

  // Stopped and flushed, a voice is silent and calls nobody back.
  ASSERT_EQ(source->SubmitSourceBuffer(&a, nullptr), S_OK);
  ASSERT_EQ(source->Stop(0, XAUDIO2_COMMIT_NOW), S_OK);
  ASSERT_EQ(source->FlushSourceBuffers(), S_OK);
  source->GetState(&state);
  EXPECT_EQ(state.BuffersQueued, 0u);
  source->DestroyVoice();
  ASSERT_TRUE(plat::AdvanceAudio(441));
  EXPECT_EQ(plat::CountApiCalls("IXAudio2VoiceCallback::OnBufferEnd"), 2u);
  // Without a started voice the silence is meant.
  EXPECT_EQ(plat::GetAudioOutputStats().underruns, 1u);
}

TEST(EventSetRecorder, NotesEachHandleTheThreadSetsOnceAndKeepsItValid) {
  HANDLE first = CreateEventA(nullptr, kTrue, kFalse, nullptr);
  HANDLE second = CreateEventA(nullptr, kFalse, kFalse, nullptr);
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  SetEvent(first);  // before: not noted
  {
    plat::EventSetRecorder recorder;
    SetEvent(second);
    SetEvent(first);
    SetEvent(second);
    // Another thread's sets are its own.
    plat::Thread other;
    other.Start([&] { return static_cast<uint32_t>(SetEvent(first)); });
    other.Join();
    EXPECT_EQ(recorder.Handles(), (std::vector<HANDLE>{second, first}));
    // Closed by its creator, a noted event stays valid for the recorder.
    CloseHandle(second);
    EXPECT_EQ(WaitForSingleObjectEx(recorder.Handles()[0], 0, kFalse), WAIT_OBJECT_0);
  }
  CloseHandle(first);
}

}  // namespace
