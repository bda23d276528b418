#pragma once
// How the voice-graph engine stand-in (platform/audio/xaudio2) behaves,
// shared by the stand-in module, the program and the tests through
// libkplatform.so.
//
// A started source voice plays its queued buffers back to back at the
// mastering voice's pace, through the audio output, and calls its client's
// OnBufferEnd on the engine's own thread after each. Each method call is
// recorded in the call journal under "<interface>::<method>" (e.g.
// "IXAudio2SourceVoice::SubmitSourceBuffer"), where a test may make one
// fail.
namespace plat {

struct XAudio2Engine {
  // The engine takes no frames from its voices and calls nobody back: a
  // client waiting for a buffer's end times out.
  bool stalled = false;
};

// The engine as it is now: a test's, else the default.
XAudio2Engine CurrentXAudio2Engine();
void OverrideXAudio2Engine(const XAudio2Engine& engine);
void ClearXAudio2EngineOverride();

}  // namespace plat
