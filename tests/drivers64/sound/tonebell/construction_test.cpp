// What the driver decides when it is made: its log started afresh, the
// capabilities of the device written line by line, valid only with a
// device whose capabilities can be read, and the [wavsound] settings with
// their defaults by system version and the bounds that keep the blocks
// sane.
#include <fstream>

#include "tonebellfixture.h"

namespace {

using tonebelltest::TonebellDriver;

// Each case sets the device's two bit masks and demands the whole log text, so a missing, extra or
// reordered line fails. Format bits go from the lowest up, four to a rate: 0x0421 has bits 0, 5
// and 10 set, which gives 11.025 kHz mono 8-bit, 22.05 kHz stereo 8-bit and 44.1 kHz mono 16-bit.
// With no bits set the format lines vanish, but the support line stays.
TEST_F(TonebellDriver, TheCapabilityLinesNameEachFormatAndSupportBitOfTheDevice) {
  struct Case {
    uint32_t formats;
    uint32_t support;
    const char* formatLines;
    const char* supportLine;
  } cases[] = {
      {0x0C00, 0x0004, "  44.1   kHz, Mono,   16-bit\n  44.1   kHz, Stereo, 16-bit\n",
       " Support: 0x0004:  WAVECAPS_VOLUME\n"},
      {0x0000, 0x0000, "", " Support: 0x0000: \n"},
      {0x0421, 0x0061, "  11.025 kHz, Mono,   8-bit\n  22.05  kHz, Stereo, 8-bit\n  44.1   kHz, Mono,   16-bit\n",
       " Support: 0x0061:  WAVECAPS_PITCH WAVECAPS_SAMPLEACCURATE WAVECAPS_DIRECTSOUND\n"},
      {0x0FFF, 0x007F,
       "  11.025 kHz, Mono,   8-bit\n  11.025 kHz, Stereo, 8-bit\n  11.025 kHz, Mono,   16-bit\n"
       "  11.025 kHz, Stereo, 16-bit\n  22.05  kHz, Mono,   8-bit\n  22.05  kHz, Stereo, 8-bit\n"
       "  22.05  kHz, Mono,   16-bit\n  22.05  kHz, Stereo, 16-bit\n  44.1   kHz, Mono,   8-bit\n"
       "  44.1   kHz, Stereo, 8-bit\n  44.1   kHz, Mono,   16-bit\n  44.1   kHz, Stereo, 16-bit\n",
       " Support: 0x007f:  WAVECAPS_PITCH WAVECAPS_PLAYBACKRATE WAVECAPS_VOLUME WAVECAPS_LRVOLUME WAVECAPS_SYNC"
       " WAVECAPS_SAMPLEACCURATE WAVECAPS_DIRECTSOUND\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.formats << " " << c.support);
    plat::WaveOutDevices devices;
    devices.manufacturer = 7;
    devices.product = 1234;
    // The high byte is the major version and the low byte the minor, so 0x0502 is logged as 5.2.
    devices.driverVersion = 0x0502;
    devices.name = "Test Speakers";
    devices.formats = c.formats;
    devices.channels = 2;
    devices.support = c.support;
    // This has to precede MakeDriver, because the capabilities are read and logged during
    // construction.
    plat::OverrideWaveOutDevices(devices);
    GKWavSoundDriver& d = MakeDriver();
    EXPECT_EQ(d.IsValid(), 1);
    const std::string expected = std::string("Windows Sound (WAV) driver\nwavoutcaps:\n Manufacturer ID: 7\n") +
                                 " Product ID: 1234\n Driver Version: 5.2\n Product Name: Test Speakers\n" +
                                 " Formats: 0x" + [&] {
                                   // Four zero-padded digits and the terminator fit in 8 bytes;
                                   // 0x0C00 becomes "0c00", in lower case as the log has it.
                                   char hex[8];
                                   std::snprintf(hex, sizeof hex, "%04x", c.formats);
                                   return std::string(hex);
                                 }() + "\n" + c.formatLines + " Num Channels: 2\n" + c.supportLine;
    // The capability lines carry no time stamps.
    EXPECT_EQ(tonebelltest::ReadText(kWavLogFile), expected);
  }
}

// Each cause leaves IsValid at 0 and exactly one line in the log. Log() is compared whole, so a
// line carried over from the driver before would fail the next check.
TEST_F(TonebellDriver, WithoutADeviceOrItsCapabilitiesTheDriverIsNotValid) {
  // A log left from an earlier run goes first.
  std::ofstream(kWavLogFile) << "old line\n";
  plat::WaveOutDevices none;
  none.count = 0;
  plat::OverrideWaveOutDevices(none);
  GKWavSoundDriver& d = MakeDriver();
  EXPECT_EQ(d.IsValid(), 0);
  EXPECT_EQ(Log(), "No wav devices present.\n");
  // With a device count of zero the driver stops before it asks for capabilities.
  EXPECT_EQ(plat::CountApiCalls("waveOutGetDevCapsA"), 0u);

  // A device has to be present again, or construction would end at the count and never reach the
  // failing call.
  plat::ClearWaveOutDevicesOverride();
  GKWavSoundDriver& failed = MakeDriver([] { plat::FailApiCall("waveOutGetDevCapsA", 1, sndapi::MMSYSERR_NOMEM); });
  EXPECT_EQ(failed.IsValid(), 0);
  EXPECT_EQ(Log(), "gkwavsnd(135) : Out of memory. (errval = 0x00000007)\n");

  // Without the waveOut module there are no devices either.
  plat::UnregisterBuiltinModule("waveout.dll");
  // The module is removed last, since nothing in this test registers it again.
  GKWavSoundDriver& moduleless = MakeDriver();
  EXPECT_EQ(moduleless.IsValid(), 0);
  EXPECT_EQ(Log(), "No wav devices present.\n");
  // Mode 3 at 44100 Hz is a start that succeeds on a valid driver, so the -1 here comes with the
  // missing device and not with the mode.
  EXPECT_EQ(moduleless.Init(3, 44100, nullptr), -1);
}

// The log is appended to through the resolver, which finds one left in
// another case (a folder copied from a system that ignores case): that one
// is the earlier run's log, and it goes too, so the run's log starts afresh.
TEST_F(TonebellDriver, AnEarlierLogInAnotherCaseGoesToo) {
  // With no devices the new run writes a single line, so the exact comparison at the end also
  // shows that the old line was not kept.
  std::ofstream("WavError.LOG") << "old line\n";
  plat::WaveOutDevices none;
  none.count = 0;
  plat::OverrideWaveOutDevices(none);
  MakeDriver();
  EXPECT_FALSE(std::ifstream("WavError.LOG").good());
  EXPECT_EQ(Log(), "No wav devices present.\n");
}

// The vista mode picks the other defaults: four blocks with DirectSound when on, two blocks
// without it when off. Setting vista_mode on 5.1 therefore gives the same result as 6.x. A value
// out of bounds is replaced by the default, not clamped: numbufs 65 on 5.1 becomes 2, not 64. The
// largest bufsize tried, 1 << 30, would at 4 bytes a frame make a block of 2^32 bytes, which wraps
// to 0 in 32 bits.
TEST_F(TonebellDriver, SettingsDefaultBySystemVersionAndStayWithinBounds) {
  struct Case {
    const char* name;
    uint32_t major;
    uint32_t devices;
    std::map<std::string, int> values;
    // The values stand in the order in which the loop checks them, from vistaMode to device.
    GKWavSoundDriver::Settings expected;
    const char* line;  // "" when nothing is replaced
  } cases[] = {
      {"6.x, no settings", 6, 1, {}, {1, 4096, 4, 1, 0, 0}, ""},
      {"5.1, no settings", 5, 1, {}, {0, 4096, 2, 0, 0, 0}, ""},
      {"two devices: the wave mapper's capabilities", 6, 2, {}, {1, 4096, 4, 1, 0, -1}, ""},
      {"vista_mode set on 5.1", 5, 1, {{"vista_mode", 1}}, {1, 4096, 4, 1, 0, 0}, ""},
      {"the extremes kept", 6, 1, {{"bufsize", 64}, {"numbufs", 64}, {"force_16bit", 1}}, {1, 64, 64, 1, 1, 0}, ""},
      {"one block kept", 6, 1, {{"numbufs", 1}, {"bufsize", 65536}}, {1, 65536, 1, 1, 0, 0}, ""},
      {"no blocks", 6, 1, {{"numbufs", 0}}, {1, 4096, 4, 1, 0, 0}, "numbufs 0 is outside 1..64; using 4.\n"},
      {"too many blocks on 5.1", 5, 1, {{"numbufs", 65}}, {0, 4096, 2, 0, 0, 0}, "numbufs 65 is outside 1..64; using 2.\n"},
      {"blocks too small", 6, 1, {{"bufsize", 63}}, {1, 4096, 4, 1, 0, 0}, "bufsize 63 is outside 64..65536; using 4096.\n"},
      {"blocks too large", 6, 1, {{"bufsize", 1 << 30}}, {1, 4096, 4, 1, 0, 0},
       "bufsize 1073741824 is outside 64..65536; using 4096.\n"},
      {"negative", 6, 1, {{"bufsize", -4096}}, {1, 4096, 4, 1, 0, 0}, "bufsize -4096 is outside 64..65536; using 4096.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    plat::SetReportedOSVersion({c.major, 1, 2600});
    plat::WaveOutDevices devices;
    devices.count = c.devices;
    plat::OverrideWaveOutDevices(devices);
    // The whole map is replaced, so no key from the case before lingers, and this is done before
    // MakeDriver because the settings are read during construction.
    settings.values = c.values;
    GKWavSoundDriver& d = MakeDriver();
    const GKWavSoundDriver::Settings& s = d.CurrentSettings();
    EXPECT_EQ(s.vistaMode, c.expected.vistaMode);
    EXPECT_EQ(s.bufsize, c.expected.bufsize);
    EXPECT_EQ(s.numbufs, c.expected.numbufs);
    EXPECT_EQ(s.useDsound, c.expected.useDsound);
    EXPECT_EQ(s.force16bit, c.expected.force16bit);
    EXPECT_EQ(s.device, c.expected.device);
    // The capabilities are asked of the chosen device: number 0 when there is one, the wave
    // mapper, -1, when there are two.
    EXPECT_EQ(LastDetail("waveOutGetDevCapsA"), c.expected.device == -1 ? "-1" : "0");
    const std::string log = Log();
    if (*c.line) {
      // rfind from position 0 matches only at the very start, so the replacement line must come
      // before the capability lines.
      EXPECT_EQ(log.rfind(c.line, 0), 0u) << log;
    } else {
      EXPECT_EQ(log.find("outside"), std::string::npos) << log;
    }
    // A rejected setting costs only its value; the driver stays valid.
    EXPECT_EQ(d.IsValid(), 1);
  }
}

// One driver takes both modes in turn, and the call counts after the loop cover the two together:
// neither waveOut nor DirectSound was even tried.
TEST_F(TonebellDriver, ModesFiveAndSixFailBeforeAnythingOpens) {
  GKWavSoundDriver& d = MakeDriver();
  for (int mode : {5, 6}) {
    SCOPED_TRACE(mode);
    EXPECT_EQ(d.Init(mode, 44100, nullptr), -1);
    EXPECT_FALSE(d.WaveOutIsOpen());
    EXPECT_FALSE(d.DirectSoundIsActive());
  }
  EXPECT_EQ(plat::CountApiCalls("waveOutOpen"), 0u);
  EXPECT_EQ(plat::CountApiCalls("CoCreateInstance"), 0u);
  EXPECT_EQ(d.Reserved(), 0);
}

}  // namespace
