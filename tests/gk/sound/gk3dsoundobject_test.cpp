// Positioned sounds: volume from the distance, hearing and silencing, the
// in-station mute, the Doppler pitch and the pan, and the nodes' counts on
// the scene's sound list.
#include "gk/sound/gk3dsoundobject.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "gk/gkassert.h"
#include "gk/sound/soundchannels.h"
#include "gk/sound/soundsettings.h"
#include "gk/sound/soundupdate.h"
#include "tests/gk/sound/soundsystemfixture.h"

namespace {

using soundtest::ConstantWave;

class PositionedSoundTest : public soundtest::SoundSystemTest {
 protected:
  PositionedSoundTest() {
    EXPECT_EQ(InitSound(), 1);
    Define("shot", ConstantWave(1, {8192}, 1000));
    Define("hum", ConstantWave(1, {8192}, 1000), kSoundLoop);
    Define("station", ConstantWave(1, {8192}, 1000), kSoundLoop | kSoundMuteInStation);
  }
  ~PositionedSoundTest() override {
    Clear3DSounds();
    g_station_menu_audio = 0;
    g_sound_settings.speedOfSound = 3000.0f;
  }
  // A posted node; the caller keeps the creator's reference.
  GK3DSoundObject* Posted(const char* name, const Float3& at, const Float3& velocity = {}) {
    auto* node = new GK3DSoundObject(name);
    node->m_pos = at;
    node->m_velocity = velocity;
    node->Post(0);
    return node;
  }
  float Param(GK3DSoundObject* node, int id) { return node->GetParameter(id); }
};

TEST_F(PositionedSoundTest, VolumeFollowsTheDistanceUntilItIsOutOfHearing) {
  struct Case {
    Float3 at;
    float volume;
    bool silenced;
  };
  const Case cases[] = {
      {{594, 0, 0}, 1.0f, false},          // level 10 * 3000² / 594² is above 255
      {{0, 1000, 0}, 90.0f / 255, false},  // level 90
      {{0, 0, 2999}, 10.0f * 9e6f / (2999.0f * 2999.0f) / 255, false},
      {{3001, 0, 0}, 0.0f, true},
      {{0, 0, 0}, 1.0f, false},  // at the listener: r = 1
  };
  for (const Case& c : cases) {
    GK3DSoundObject* node = Posted("shot", c.at);
    EXPECT_EQ(node->m_silenced, c.silenced ? 1 : 0) << c.at.x << " " << c.at.y << " " << c.at.z;
    // A sound out of hearing from the start is never started.
    if (!c.silenced) {
      EXPECT_NEAR(Param(node, kSoundVolume), c.volume, 1e-4) << c.at.x << " " << c.at.y << " " << c.at.z;
    }
    EXPECT_EQ(node->IsPlaying(), !c.silenced);
    node->Unpost(0);
    EXPECT_EQ(node->Release(), 0);
  }
}

TEST_F(PositionedSoundTest, ASilencedLoopPausesAndResumesWhereItWasAndAOneShotIsDropped) {
  GK3DSoundObject* loop = Posted("hum", {100, 0, 0});
  GK3DSoundObject* shot = Posted("shot", {0, 100, 0});
  EXPECT_EQ(Param(loop, kSoundState), 1.0f);
  MixFloat(250);
  const float progress = Param(loop, kSoundProgress);
  EXPECT_FLOAT_EQ(progress, 0.25f);

  loop->m_pos = {5000, 0, 0};
  shot->m_pos = {0, 5000, 0};
  Update3DSounds(0.0f);
  EXPECT_EQ(Param(loop, kSoundState), -1.0f);  // paused, still on its channel
  EXPECT_EQ(Param(loop, kSoundVolume), 0.0f);
  EXPECT_EQ(Param(shot, kSoundState), 0.0f);
  MixFloat(100);
  EXPECT_FLOAT_EQ(Param(loop, kSoundProgress), progress);

  Update3DSounds(0.0f);  // the stopped one-shot leaves the list
  ASSERT_EQ(Registered3DSounds(), std::vector<GK3DSoundObject*>{loop});
  EXPECT_EQ(shot->m_refcount, 1);
  EXPECT_EQ(shot->Release(), 0);

  loop->m_pos = {100, 0, 0};
  Update3DSounds(0.0f);
  EXPECT_EQ(Param(loop, kSoundState), 1.0f);
  EXPECT_FLOAT_EQ(Param(loop, kSoundVolume), 1.0f);
  MixFloat(100);
  EXPECT_FLOAT_EQ(Param(loop, kSoundProgress), 0.35f);
  loop->Release();
}

TEST_F(PositionedSoundTest, TheStationMenuMutesItsSoundsAtAnyDistance) {
  GK3DSoundObject* muted = Posted("station", {1, 0, 0});
  GK3DSoundObject* other = Posted("hum", {1, 0, 0});
  g_station_menu_audio = 1;
  Update3DSounds(0.0f);
  EXPECT_EQ(muted->m_silenced, 1);
  EXPECT_EQ(Param(muted, kSoundState), -1.0f);
  EXPECT_EQ(other->m_silenced, 0);
  g_station_menu_audio = 0;
  Update3DSounds(0.0f);
  EXPECT_EQ(muted->m_silenced, 0);
  EXPECT_EQ(Param(muted, kSoundState), 1.0f);
  muted->Release();
  other->Release();
}

TEST_F(PositionedSoundTest, DopplerPitchAndPan) {
  struct Case {
    Float3 at, velocity;
    uint8_t doppler;
    float pitch, pan;
  };
  // A still listener; the sounds play at 44100 Hz, so the rate is 44100
  // times the pitch.
  const Case cases[] = {
      {{1000, 0, 0}, {-1500, 0, 0}, 1, 1.5f, 1.0f},  // coming straight on
      {{1000, 0, 0}, {1500, 0, 0}, 1, 0.5f, 1.0f},   // moving away
      {{-1000, 0, 0}, {-6000, 0, 0}, 1, 0.0f, -1.0f},
      {{1000, 0, 0}, {-1500, 0, 0}, 0, 1.0f, 1.0f},  // no Doppler: the rate stays
      {{0, 0, 1000}, {0, 0, 0}, 1, 1.0f, 0.0f},
  };
  for (const Case& c : cases) {
    auto* node = new GK3DSoundObject("hum");
    node->m_pos = c.at;
    node->m_velocity = c.velocity;
    node->m_doppler = c.doppler;
    node->Post(0);
    EXPECT_FLOAT_EQ(Param(node, kSoundRate), 44100.0f * c.pitch) << c.velocity.x;
    EXPECT_FLOAT_EQ(Param(node, kSoundPan), c.pan) << c.at.x;
    node->Unpost(0);
    node->Release();
  }

  // The pan reads the listener's right axis (row 0), the distance its
  // position, the Doppler shift its velocity.
  supervisor.m_listenerPosition = {0, 0, 500};
  supervisor.m_listenerVelocity = {0, 0, 1500};
  supervisor.m_listenerOrientation = Matrix3{{{0, 0, -1}, {0, 1, 0}, {1, 0, 0}}};
  GK3DSoundObject* node = Posted("hum", {0, 0, 1500});
  EXPECT_FLOAT_EQ(Param(node, kSoundPan), -1.0f);
  EXPECT_FLOAT_EQ(Param(node, kSoundRate), 44100.0f * 1.5f);  // the listener comes on at 1500
  g_sound_settings.speedOfSound = 0.0f;  // no speed: no shift computed
  node->m_velocity = {0, 0, 3000};
  Update3DSounds(0.0f);
  EXPECT_FLOAT_EQ(Param(node, kSoundRate), 44100.0f * 1.5f);
  node->Release();
}

TEST_F(PositionedSoundTest, CountsAndNodesWithoutASound) {
  const int64_t before = GK3DSoundObjectsInUseOnThisThread();
  auto* node = new GK3DSoundObject("shot");
  EXPECT_EQ(node->m_refcount, 1);
  node->Post(0);
  EXPECT_EQ(node->m_refcount, 2);
  node->Unpost(0);
  EXPECT_EQ(node->m_refcount, 1);
  EXPECT_EQ(Param(node, kSoundState), 0.0f);
  Unregister3DSound(node);  // not on the list: ignored
  EXPECT_EQ(node->m_refcount, 1);
  EXPECT_EQ(node->Release(), 0);
  EXPECT_EQ(GK3DSoundObjectsInUseOnThisThread(), before);

  // An unknown sound plays nothing and never stays on the list.
  auto* unknown = new GK3DSoundObject("no such sound");
  EXPECT_FALSE(unknown->HasSource());
  unknown->Post(0);
  EXPECT_TRUE(Registered3DSounds().empty());
  Register3DSound(unknown);
  Update3DSounds(0.0f);
  EXPECT_TRUE(Registered3DSounds().empty());
  EXPECT_EQ(unknown->Release(), 0);

  // A posted one-shot whose creator let go stays until its sound ends.
  GK3DSoundObject* shot = Posted("shot", {10, 0, 0});
  shot->Release();
  MixFloat(1000);
  MixFloat(10);
  Update3DSounds(0.0f);
  EXPECT_TRUE(Registered3DSounds().empty());
  EXPECT_EQ(GK3DSoundObjectsInUseOnThisThread(), before);
}

TEST_F(PositionedSoundTest, DeletingANodeStillCountedReportsItAndLeavesTheList) {
  std::vector<std::string> reports;
  GKAssertHook previous = SetAssertHook([&](const char* file, unsigned line, const char* expression) {
    reports.push_back(std::string(file) + ":" + std::to_string(line) + " " + expression);
  });
  GK3DSoundObject* node = Posted("hum", {10, 0, 0});
  GKObject* base = node;
  delete base;
  SetAssertHook(previous);
  EXPECT_EQ(reports, std::vector<std::string>{"gk3dsoundobject:57 m_refcount==0"});
  EXPECT_TRUE(Registered3DSounds().empty());
  Update3DSounds(0.0f);
}

}  // namespace
