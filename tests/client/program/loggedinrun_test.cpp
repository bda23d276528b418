// Compiled on its own: the X11 headers define names (KeyCode, None, Bool) that the engine uses too.
// The run the project's run script makes: the sample data tree (packed
// into media.qva, or loose), the loopback game server with a fresh account,
// and the program logging in headless, hearing the server's world and
// exiting 0, its menu music heard through the highest sound plug-in; and
// the ways a session fails: refused, broken messages from the server, the
// server going away, a server that never answers.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <png.h>

#include "client/wincore.h"
#include "kes_testpaths.h"
#include "tests/client/program/programundertest.h"
#include "tests/client/program/sampledata.h"
#include "tests/support/childprogram.h"
#include "tests/support/decodedstereo.h"
#include "tests/support/privateloopback.h"
#include "tests/support/processortime.h"
#include "tests/support/tempdir.h"
// Last: Xlib's macros would clash with the names above.
#include "tests/client/program/xwindow.h"

namespace {

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Starts program in folder with its output (both streams) to outputPath,
// its input from input (else /dev/null).
pid_t Spawn(const std::string& folder, const std::vector<std::string>& arguments, const std::string& outputPath,
            const std::vector<std::pair<std::string, std::string>>& environment, int input = -1) {
  kestest::ChildProgram child;
  child.arguments = arguments;
  child.outputPath = outputPath;
  child.input = input;
  child.environment = environment;
  // Of the two programs only the client pins its threads.
  child.processorsInTurn = arguments.front() == programtest::Program();
  return kestest::StartChildProgram(folder, child);
}

const timespec kPause = {0, 10 * 1000 * 1000};

// The bounds of every wait here only tell a hang from a slow run: on a
// loaded machine under the sanitizers a run that takes seconds alone takes
// minutes. So a wait's patience is of the programs' progress, never of the
// clock alone: it runs out only once kPatienceSeconds have passed in which
// none of the programs the test runs (the client, the server) used any
// processor time.
constexpr int kPatienceSeconds = 240;

class Patience {
 public:
  // Waits a moment (of kPause, times over), and answers whether the
  // patience lasts after it.
  bool Pause(int times = 1) {
    for (int i = 0; i < times; ++i) nanosleep(&kPause, nullptr);
    return !m_watch.Stalled();
  }

 private:
  kestest::WorkWatch m_watch{kestest::ChildrenProcessorTicks, std::chrono::seconds(kPatienceSeconds)};
};

// The child's status; a child still running once the patience has run out
// is killed.
int Wait(pid_t child) {
  int status = -1;
  for (Patience patience; waitpid(child, &status, WNOHANG) != child;) {
    if (!patience.Pause()) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
  }
  return status;
}

// Waits, while the patience lasts, until the file holds text: whether it
// does.
bool WaitForText(const std::string& path, const std::string& text) {
  for (Patience patience;;) {
    if (ReadAll(path).find(text) != std::string::npos) return true;
    if (!patience.Pause()) return ReadAll(path).find(text) != std::string::npos;
  }
}

// Each line found after the one before it.
testing::AssertionResult InOrder(const std::string& text, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = text.find(line, at);
    if (found == std::string::npos) return testing::AssertionFailure() << "missing or out of order: " << line;
    at = found + line.size();
  }
  return testing::AssertionSuccess();
}

// What the sample script reports of the server's world, in the order the
// server sends it.
const std::vector<std::string> kWorld = {
    "ko: logging in as pilot to 127.0.0.1", "ko: login verdict: ok", "ko: local id 7",
    // Three fighters, the freighter and the station: the sample tree's
    // classes 0, 1 and 2.
    "ko: ObjectAdd 3 1 0", "ko: ObjectAdd 3 2 0", "ko: ObjectAdd 3 3 0", "ko: ObjectAdd 3 4 1", "ko: ObjectAdd 3 5 2",
    "ko: GameEvent 30 from 3",
    "ko: chat from Dispatcher: Welcome to the sector, pilot.",
    "ko: ServerNotify 50 (19 characters): The sector is calm.",
    // Two fragments joined again.
    "ko: ServerNotify 51 (3070 characters): Message of the day: Line 1", "ko: objects received 5",
    "ko: game events received 1", "ko: chat lines received 1"};

using programtest::Quote;

// The interleaved float frames of a WAVE file's data chunk (empty when
// there is none).
std::vector<float> WaveFloats(const std::string& path) {
  const std::string bytes = ReadAll(path);
  const size_t data = bytes.find("data", 12);
  if (data == std::string::npos || data + 8 > bytes.size()) return {};
  uint32_t size = 0;
  std::memcpy(&size, bytes.data() + data + 4, 4);
  if (data + 8 + size > bytes.size()) return {};
  std::vector<float> out(size / sizeof(float));
  std::memcpy(out.data(), bytes.data() + data + 8, out.size() * sizeof(float));
  return out;
}

// The first frame (of two samples) that is not silent, or the frame count.
size_t FirstSoundingFrame(const std::vector<float>& samples) {
  size_t frame = 0;
  while (frame * 2 + 1 < samples.size() && samples[frame * 2] == 0.0f && samples[frame * 2 + 1] == 0.0f) ++frame;
  return frame;
}

// A float WAVE dump holds one second of the music, sample for sample, from
// the music's first sounding frame on. A loaded machine may leave the device
// without a period now and then: it plays silence there, as a sound card
// does, and the music goes on after it. Silence where the music sounds is
// passed over (at most half a second of it); nothing of the music may be
// skipped or changed.
void ExpectASecondOfTheMusic(const std::string& musicPath, const std::string& dump) {
  constexpr size_t kSecond = 44100;
  const std::vector<float> music = kestest::DecodedStereo(musicPath, 2 * kSecond);
  ASSERT_EQ(music.size(), 4 * kSecond);
  const std::vector<float> heard = WaveFloats(dump);
  const size_t musicStart = FirstSoundingFrame(music);
  const size_t heardStart = FirstSoundingFrame(heard);
  ASSERT_LT(musicStart, kSecond);
  ASSERT_GE(heardStart, musicStart) << "the capture sounds before the music could";
  size_t at = heardStart - musicStart;  // in frames of the capture
  size_t gaps = 0;
  for (size_t frame = 0; frame < kSecond; ++at) {
    ASSERT_LT(at * 2 + 1, heard.size()) << "less than a second of music heard (" << gaps << " silent frames)";
    const bool silent = heard[at * 2] == 0.0f && heard[at * 2 + 1] == 0.0f;
    const bool sounding = music[frame * 2] != 0.0f || music[frame * 2 + 1] != 0.0f;
    if (silent && sounding) {
      ASSERT_LT(++gaps, kSecond / 2) << "the music stopped at frame " << frame;
      continue;
    }
    for (size_t channel = 0; channel < 2; ++channel)
      ASSERT_EQ(heard[at * 2 + channel], music[frame * 2 + channel]) << "frame " << frame << " channel " << channel;
    ++frame;
  }
}

// The sample rate a WAVE file's header gives.
uint32_t WaveRate(const std::string& path) {
  const std::string bytes = ReadAll(path);
  uint32_t rate = 0;
  if (bytes.size() >= 28) std::memcpy(&rate, bytes.data() + 24, 4);
  return rate;
}

// Whether frames [first, first + count) of interleaved stereo hold a stretch
// of exact silence in both channels that no sounding mix holds: the mark a
// period the sound left short (an underrun, which a loaded machine brings)
// leaves in the capture, where it plays as silence.
bool HoldsAnUnderrun(const std::vector<float>& stereo, size_t first, size_t count) {
  constexpr size_t kSilentFrames = 8;
  size_t silent = 0;
  for (size_t n = 0; n < count && (first + n) * 2 + 1 < stereo.size(); ++n) {
    const float* frame = &stereo[(first + n) * 2];
    silent = frame[0] == 0.0f && frame[1] == 0.0f ? silent + 1 : 0;
    if (silent >= kSilentFrames) return true;
  }
  return false;
}

// The power of a tone of hz in frames [first, first + count) of interleaved
// stereo through a Hann window: of one channel (0 left, 1 right), or of both
// averaged (channel -1).
double TonePower(const std::vector<float>& stereo, size_t first, size_t count, double hz, double rate,
                 int channel = -1) {
  const double pi = std::acos(-1.0);
  double re = 0, im = 0;
  for (size_t n = 0; n < count && (first + n) * 2 + 1 < stereo.size(); ++n) {
    const float* frame = &stereo[(first + n) * 2];
    const double x = channel < 0 ? 0.5 * (frame[0] + frame[1]) : frame[channel];
    const double w = 0.5 - 0.5 * std::cos(2 * pi * static_cast<double>(n) / static_cast<double>(count - 1));
    const double phase = 2 * pi * hz * static_cast<double>(n) / rate;
    re += x * w * std::cos(phase);
    im -= x * w * std::sin(phase);
  }
  return re * re + im * im;
}

// A PNG's pixels as rows of RGB bytes; empty when it cannot be read.
struct Picture {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
  int Brightness(int x, int y) const {
    const uint8_t* p = &rgb[(static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * 3];
    return p[0] + p[1] + p[2];
  }
};
Picture ReadPicture(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture picture;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return picture;
  image.format = PNG_FORMAT_RGB;
  std::vector<uint8_t> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return picture;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb = std::move(rgb);
  return picture;
}

// The pixels of a rectangle (fractions of the picture) that are brighter in
// after than in before by more than a third of white.
int BrightenedPixels(const Picture& before, const Picture& after, double left, double top, double right,
                     double bottom) {
  int count = 0;
  for (int y = static_cast<int>(top * after.height); y < static_cast<int>(bottom * after.height); ++y)
    for (int x = static_cast<int>(left * after.width); x < static_cast<int>(right * after.width); ++x)
      if (after.Brightness(x, y) - before.Brightness(x, y) > 255) ++count;
  return count;
}

class LoggedInRun : public testing::Test {
 protected:
  void SetUp() override {
    // The client knows one server port. Where the system lets the test take
    // a network namespace of its own (as root), its loopback is the run's
    // alone; elsewhere the runs on the machine take turns.
    ASSERT_TRUE(loopback.Take()) << std::strerror(errno);
    ASSERT_NO_FATAL_FAILURE(MakeData(false));
    const uint32_t seed = std::random_device()();
    std::mt19937 random(seed);
    for (int i = 0; i < 16; ++i) password += static_cast<char>('a' + random() % 26);
    ASSERT_EQ(std::system(("printf '%s\\n' " + Quote(password) + " | " + Quote(KES_TESTSERVER) + " --add-account " +
                           Quote(folder.file("accounts")) + " pilot")
                              .c_str()),
              0)
        << "password seed " << seed;
  }
  void TearDown() override { StopServer(); }

  // The sample tree afresh: packed into media.qva, or loose files.
  void MakeData(bool loose) { ASSERT_EQ(programtest::MakeSampleData(data, loose), 0); }
  void StartServer(const std::vector<std::string>& extra = {}) {
    std::vector<std::string> arguments = {KES_TESTSERVER, "--accounts", folder.file("accounts"), "--seconds", "500"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    // The child truncates the log only once it runs: the last server's
    // "listening on" must not be read as this one's.
    unlink(serverLog.c_str());
    server = Spawn(folder.path(), arguments, serverLog, {});
    ASSERT_GT(server, 0);
    WaitForText(serverLog, "listening on");
    ASSERT_NE(ReadAll(serverLog).find("listening on 127.0.0.1:21141"), std::string::npos) << ReadAll(serverLog);
  }
  int StopServer() {
    if (server <= 0) return -1;
    kill(server, SIGTERM);
    int status = Wait(server);
    server = -1;
    return status;
  }

  // The script presses the login button itself and ends the run once the
  // server's long notice has arrived. The seconds are only a bound for a
  // run whose notice never comes: a machine loaded several times over drew
  // a frame a second and ended a run at 60 s before the server's last notice
  // (which waits for every packet before it to be acknowledged) had come.
  using Environment = std::vector<std::pair<std::string, std::string>>;
  pid_t StartClient(const std::string& user, const std::string& secret, const Environment& environment = {},
                    const std::vector<std::string>& extra = {}, int input = -1) {
    // The script presses the login dialog's button by itself.
    Environment all = {{"KO_QUIT_NOTIFY", "51"}, {"KO_QUIT_SECONDS", "300"}, {"KO_AUTOLOGIN", "1"}};
    all.insert(all.end(), environment.begin(), environment.end());
    std::vector<std::string> arguments = {programtest::Program(), "-p", secret, "-u", user};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return Spawn(data, arguments, folder.file("client.out"), all, input);
  }
  int RunClient(const std::string& user, const std::string& secret, const Environment& environment = {},
                const std::vector<std::string>& extra = {}) {
    return Wait(StartClient(user, secret, environment, extra));
  }
  // A logged-in run of six seconds whose sound goes to the capture dump;
  // it ends cleanly.
  void RunHearing(const std::string& dump) {
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const int status = RunClient(
        "pilot", password,
        {{"KES_AUDIO", "capture"}, {"KES_AUDIO_DUMP", dump}, {"KO_QUIT_NOTIFY", ""}, {"KO_QUIT_SECONDS", "6"}});
    StopServer();
    const std::string log = Log();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
  }
  // Lets a script held on its standard input (the pipe's end toChild) go
  // on with line, then checks that its run ended cleanly.
  void ReleaseAndFinish(pid_t client, int toChild, const std::string& line) {
    EXPECT_EQ(write(toChild, line.data(), line.size()), static_cast<ssize_t>(line.size()));
    close(toChild);
    const int status = Wait(client);
    StopServer();
    const std::string log = Log();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
  }
  std::string LogPath() const { return data + "/errors.log"; }
  std::string Log() const { return ReadAll(LogPath()); }
  std::string Output() const { return ReadAll(folder.file("client.out")); }

  kestest::TempDir folder;
  const std::string data = folder.file("data");
  const std::string serverLog = folder.file("server.log");
  std::string password;
  pid_t server = -1;
  kestest::PrivateLoopback loopback;
};

TEST_F(LoggedInRun, TheHeadlessRunLogsInHearsTheWorldInOrderAndExitsZero) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const int status = RunClient("pilot", password);
  const int serverStatus = StopServer();

  const std::string log = Log();
  const std::string served = ReadAll(serverLog);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
  EXPECT_NE(log.find("archive returned 0\n"), std::string::npos) << log;
  EXPECT_NE(log.find("Using multithreaded rendering.\n"), std::string::npos) << log;
  EXPECT_TRUE(InOrder(log, kWorld)) << log;
  // The owner id came before the other event: nothing was dropped for the
  // want of it.
  EXPECT_EQ(log.find("I don't have my ID yet"), std::string::npos) << log;
  // The loading picture, then the sector's scene once the server named it;
  // the last frame went to a screenshot.
  EXPECT_TRUE(InOrder(log, {"ko: GameEvent 30 from 3", "ko: scene of sector 4 shown", "screen dumped to dump0000.png",
                            "ko: frames drawn"}))
      << log;
  EXPECT_EQ(log.find("is not shown"), std::string::npos) << log;
  // The sample tree holds every picture and script the run asks for: the
  // start-up's, the radar's, the ships' palette.
  EXPECT_EQ(log.find("could not be loaded"), std::string::npos) << log;
  EXPECT_EQ(log.find("Unable to load"), std::string::npos) << log;
  // The login dialog came up and was pictured before its button logged in;
  // the in-flight screen's radar came with the scene.
  EXPECT_TRUE(
      InOrder(log, {"ko: login dialog at", "ko: logging in as pilot", "ko: scene of sector 4 shown", "ko: radar at"}))
      << log;
  EXPECT_NE(log.find("screen dumped to login.png."), std::string::npos) << log;
  EXPECT_EQ(ReadAll(data + "/login.png").substr(0, 8), std::string("\x89PNG\r\n\x1a\n", 8));
  // The password reaches neither log.
  EXPECT_EQ(log.find(password), std::string::npos);
  EXPECT_EQ(served.find(password), std::string::npos);

  // The session's end wrote wgaf.cfg from the master: its key bindings (the
  // flight's keys and mouse among them) and then its settings, in this
  // order; the master has no aliases, so the bindings come first.
  const std::string config = ReadAll(data + "/wgaf.cfg");
  EXPECT_TRUE(InOrder(config, {"bind \"w\" +Accelerate\n", "bind Space +Shoot2\n", "bind Enter ConsoleToggle\n",
                               "bind MOUSEX Turn\n", "set fov \"80.000000\"\n"}))
      << config;
  EXPECT_EQ(config.find("bind "), 0u) << config;

  EXPECT_NE(served.find("received credentials for \"pilot\": accepted"), std::string::npos) << served;
  // The server gave the player a ship, which the script made, flies and
  // views from its cockpit.
  EXPECT_TRUE(InOrder(log, {"ko: the server gives the player ship item 100", "ko: flying the player's ship ",
                            "ko: scene of sector 4 shown", "ko: keyboard to the flight controls"}))
      << log;
  EXPECT_NE(served.find("client closed the session"), std::string::npos) << served;
  ASSERT_TRUE(WIFEXITED(serverStatus)) << served;
  EXPECT_EQ(WEXITSTATUS(serverStatus), 0) << served;
}

TEST_F(LoggedInRun, ALooseTreeAndASingleThreadedRunLogInTheSame) {
  struct Case {
    const char* name;
    bool loose;
    const char* config;  // added to config.ini's section
    const char* archive;
    const char* rendering;
  };
  for (const Case& c : {Case{"loose", true, "", "archive returned 3\n", "Using multithreaded rendering.\n"},
                        Case{"single-threaded", false, "multithreaded=0\n", "archive returned 0\n",
                             "Using singlethreaded rendering.\n"}}) {
    SCOPED_TRACE(c.name);
    ASSERT_NO_FATAL_FAILURE(MakeData(c.loose));
    const std::string config = ReadAll(data + "/config.ini") + c.config;
    std::ofstream(data + "/config.ini", std::ios::binary | std::ios::trunc) << config;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    const int status = RunClient("pilot", password);
    StopServer();
    const std::string log = Log();
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
    EXPECT_NE(log.find(c.archive), std::string::npos) << log;
    EXPECT_NE(log.find(c.rendering), std::string::npos) << log;
    EXPECT_TRUE(InOrder(log, kWorld)) << log;
  }
}

// With no sound driver named, the program takes the one of highest
// priority, voicegraph, plays the menu music through it and names it in
// config.ini at its end: the capture holds the music's decode sample for
// sample.
TEST_F(LoggedInRun, TheMenuMusicPlaysThroughTheVoicegraphDriver) {
  ASSERT_NO_FATAL_FAILURE(MakeData(true));
  ASSERT_EQ(ReadAll(data + "/config.ini").find("AudioDriver"), std::string::npos);
  const std::string dump = folder.file("heard.wav");
  ASSERT_NO_FATAL_FAILURE(RunHearing(dump));
  EXPECT_NE(ReadAll(data + "/config.ini").find("AudioDriver=Voicegraph driver\n"), std::string::npos)
      << ReadAll(data + "/config.ini");

  // One second of the music from its first sounding frame on, without a
  // gap: the limiter leaves a signal this quiet as it is.
  ExpectASecondOfTheMusic(data + "/music/menu.ogg", dump);
}

// Named in config.ini, the waveOut and DirectSound driver is chosen over
// the plug-ins of higher priority; on its waveOut form ([wavsound]
// use_dsound=0) it plays the menu music in float, sample for sample, and
// the name stays in config.ini at the end.
TEST_F(LoggedInRun, TheMenuMusicPlaysThroughTheNamedTonebellDriver) {
  ASSERT_NO_FATAL_FAILURE(MakeData(true));
  const std::string config =
      ReadAll(data + "/config.ini") + "AudioDriver=Windows Sound (WAV) driver\n[wavsound]\nuse_dsound=0\n";
  std::ofstream(data + "/config.ini", std::ios::binary | std::ios::trunc) << config;
  const std::string dump = folder.file("heard.wav");
  ASSERT_NO_FATAL_FAILURE(RunHearing(dump));
  EXPECT_NE(ReadAll(data + "/config.ini").find("AudioDriver=Windows Sound (WAV) driver\n"), std::string::npos)
      << ReadAll(data + "/config.ini");
  const std::string wavLog = ReadAll(data + "/waverror.log");
  EXPECT_NE(wavLog.find("Wav Sound Initialized.\n"), std::string::npos) << wavLog;
  EXPECT_NE(wavLog.find("Wav Sound Shut Down.\n"), std::string::npos) << wavLog;

  ExpectASecondOfTheMusic(data + "/music/menu.ogg", dump);
}

// The server's shot and explosion: a wingman fires a laser bolt (the
// script plays its sound, a short high tone) at the ship on the left,
// which blows up there (its explosion object plays a longer low tone where
// it happens); the script takes the flight's and the explosion's
// screenshots, and the run ends on the all-clear notice. The captured mix
// holds both tones over the music, which alone holds neither, and the
// explosion's louder on the left; its fireball brightens the picture around
// it and nowhere far from it.
TEST_F(LoggedInRun, TheShotAndTheExplosionAreHeardOverTheMusicAndPictured) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const std::string dump = folder.file("heard.wav");
  // A loaded machine may leave the audio device without a period now and
  // then, which delays what follows: the run goes on a few seconds after the
  // all-clear, so that the sounds are heard out before the capture ends.
  const int status = RunClient("pilot", password,
                               {{"KES_AUDIO", "capture"},
                                {"KES_AUDIO_DUMP", dump},
                                {"KO_QUIT_NOTIFY", "52"},
                                {"KO_QUIT_LINGER", "4"}});
  const std::string served = ReadAll(serverLog);
  StopServer();

  const std::string log = Log();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
  EXPECT_TRUE(InOrder(served, {"sent a weapon fired by 1 at 3 and its bolt (ObjectAdd 6)",
                               "sent the explosion of 3 (ObjectAdd 7), ObjectRemove 6 and ObjectRemove 3"}))
      << served;
  EXPECT_TRUE(
      InOrder(log, {"ko: weapon fired by 1 at 3", "ko: ObjectAdd 3 6 3", "ko: explosion of 3", "ko: ObjectAdd 3 7 4",
                    "ko: ObjectRemove 3 6", "ko: ObjectRemove 3 3", "screen dumped to explosion.png.",
                    "ko: frames drawn", "ko: sounds played 2 (shots 1, explosions 1, over the music)"}))
      << log;
  EXPECT_TRUE(InOrder(log, {"ko: scene of sector 4 shown", "screen dumped to flight.png."})) << log;
  EXPECT_TRUE(InOrder(log, {"ko: ServerNotify 52 (26 characters): The sector is clear again.",
                            "screen dumped to dump0000.png.", "ko: frames drawn"}))
      << log;
  // The sample tree's meshes and effects all loaded.
  for (const char* problem : {"Can't load", "Error in effects.dat", "FXInfo: Error opening", "Error loading OBBTree"})
    EXPECT_EQ(log.find(problem), std::string::npos) << problem << "\n" << log;

  // The explosion at (-23, 1, 40) before the cockpit of the player's ship
  // at the origin looking along +z lies left of the middle, about level with
  // it. Its fire, grown when the script takes its picture, brightens a good part of the
  // picture around it compared with the last frame, long after it burnt out
  // (the wreck is gone from both); a corner as large on the right, far from
  // every ship, stays as it was.
  const Picture burnt = ReadPicture(data + "/dump0000.png");
  const Picture explosion = ReadPicture(data + "/explosion.png");
  ASSERT_GT(burnt.width, 0);
  ASSERT_EQ(explosion.width, burnt.width);
  ASSERT_EQ(explosion.height, burnt.height);
  const int around = BrightenedPixels(burnt, explosion, 0.1, 0.3, 0.45, 0.7);
  const int corner = BrightenedPixels(burnt, explosion, 0.6, 0.0, 0.95, 0.4);
  EXPECT_GT(around, burnt.width * burnt.height / 400) << "corner " << corner;
  EXPECT_LT(corner * 20, around);
  // Each picture is of a frame of its own, never the same as another's.
  EXPECT_NE(ReadAll(data + "/flight.png"), ReadAll(data + "/explosion.png"));
  EXPECT_NE(ReadAll(data + "/explosion.png"), ReadAll(data + "/dump0000.png"));
  // The console's answers (the sample's rectangle of 1100 x 150 above the
  // console line, on the 1920 x 1080 virtual screen) lie over the scene on
  // no background of their own: the stars show through, grey-white points
  // unlike the answers' yellow text.
  const Picture flight = ReadPicture(data + "/flight.png");
  ASSERT_GT(flight.width, 0);
  int starPoints = 0;
  for (int y = flight.height * 862 / 1080; y < flight.height * 1012 / 1080; ++y) {
    for (int x = flight.width * 24 / 1920; x < flight.width * 1124 / 1920; ++x) {
      const uint8_t* p = &flight.rgb[(static_cast<size_t>(y) * static_cast<size_t>(flight.width) + x) * 3];
      const int low = std::min({p[0], p[1], p[2]}), high = std::max({p[0], p[1], p[2]});
      if (low > 120 && high - low < 25) ++starPoints;
    }
  }
  EXPECT_GE(starPoints, 10) << "the answers' rectangle hides the scene";

  // Tones of the sample tree's recipes: the music 220 Hz, the shot 1760 Hz,
  // the explosion 110 Hz, each looked for wherever it plays. Windows holding
  // the music's start, the cut at the end of the capture or an underrun's
  // silence do not count: a step spreads over every frequency.
  const std::vector<float> heard = WaveFloats(dump);
  const double rate = WaveRate(dump);
  ASSERT_GT(rate, 0);
  const size_t window = static_cast<size_t>(rate / 20);
  const size_t start = FirstSoundingFrame(heard);
  size_t end = heard.size() / 2;
  while (end > start && heard[end * 2 - 2] == 0.0f && heard[end * 2 - 1] == 0.0f) --end;
  ASSERT_GT(end, start + 4 * window) << "the capture holds no music";
  std::vector<size_t> whole;
  for (size_t at = start + window; at + 2 * window <= end; at += window / 2)
    if (!HoldsAnUnderrun(heard, at, window)) whole.push_back(at);
  double music = 0;
  for (const size_t at : whole) music = std::max(music, TonePower(heard, at, window, 220.0, rate));
  ASSERT_GT(music, 0) << "no music in any window without an underrun";
  // The music alone: the first window where it sounds whole, just after it
  // starts (long before the shot).
  size_t alone = end;
  for (const size_t at : whole)
    if (TonePower(heard, at, window, 220.0, rate) > music / 4) {
      alone = at;
      break;
    }
  ASSERT_LT(alone, end);
  for (const double hz : {1760.0, 110.0}) {
    SCOPED_TRACE(hz);
    // The music alone holds next to nothing of the tone; somewhere later
    // the tone is a sizeable part of the music's loudness.
    EXPECT_LT(TonePower(heard, alone, window, hz, rate), 1e-4 * music);
    double loudest = 0;
    size_t loudestAt = start;
    for (const size_t at : whole) {
      const double power = TonePower(heard, at, window, hz, rate);
      if (power > loudest) loudest = power, loudestAt = at;
    }
    EXPECT_GT(loudest, 1e-2 * music);
    EXPECT_LT(alone, loudestAt);
    // The shot sounds alike in both ears; the explosion, on the left, is
    // louder in the left channel, by more than half again in amplitude.
    const double leftPower = TonePower(heard, loudestAt, window, hz, rate, 0);
    const double rightPower = TonePower(heard, loudestAt, window, hz, rate, 1);
    if (hz == 110.0) {
      EXPECT_GT(leftPower, 2.25 * rightPower);
    } else {
      EXPECT_NEAR(leftPower / rightPower, 1.0, 0.05);
    }
  }
}

// Every view of the cycle shows the scene: the view toggle (V's action) is
// pressed five times in flight, one view a press, and each view's picture
// has the stars, the planet or a ship in its upper half, never only black.
TEST_F(LoggedInRun, EveryViewOfTheCycleShowsTheSceneOneViewAPress) {
  ASSERT_NO_FATAL_FAILURE(MakeData(true));
  std::ofstream(data + "/ko/ko.lua", std::ios::app) << R"(
local viewFrames, views = 0, 0
local sampleIdle = OnIdle
function OnIdle(...)
  sampleIdle(...)
  if Game.GetCameraMode() >= 1 and OE.GetObjectByID(7, 1) then viewFrames = viewFrames + 1 end
  if viewFrames > 0 and viewFrames % 8 == 0 and views < 6 then
    views = views + 1
    gkinterface.GKProcessCommand("dump view" .. views .. ".png")
    io.write("view " .. views .. " mode " .. Game.GetCameraMode() .. "\n")
    if views < 6 then gkinterface.GKProcessCommand("ViewToggle") else Game.Quit() end
  end
end
)";
  ASSERT_NO_FATAL_FAILURE(StartServer({"--hold-fire"}));
  const int status = RunClient("pilot", password, {{"KO_QUIT_NOTIFY", ""}});
  const std::string log = Log();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
  // Cockpit, the two chase views, orbit, free flight, and the cockpit again.
  EXPECT_TRUE(InOrder(log, {"view 1 mode 1\n", "view 2 mode 2\n", "view 3 mode 3\n", "view 4 mode 4\n",
                            "view 5 mode 5\n", "view 6 mode 1\n"}))
      << log;
  for (int view = 1; view <= 5; ++view) {
    SCOPED_TRACE(view);
    const Picture picture = ReadPicture(data + "/view" + std::to_string(view) + ".png");
    ASSERT_GT(picture.width, 0);
    int lit = 0;
    for (int y = 0; y < picture.height / 2; ++y)
      for (int x = 0; x < picture.width; ++x)
        if (picture.Brightness(x, y) > 150) ++lit;
    EXPECT_GT(lit, 40) << "the upper half of the view is black";
  }
}

// "-u NAME" first on the command line moves the run into the per-user folder
// for its settings and logs; the game's archive and scripts are still read
// where the game was started, so the login dialog comes and the player logs
// in.
TEST_F(LoggedInRun, TheUserFolderOptionFirstKeepsTheGamesData) {
  const std::string home = folder.file("xdg");
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const pid_t client = Spawn(data, {programtest::Program(), "-u", "pilot", "-p", password}, folder.file("client.out"),
                             {{"XDG_DATA_HOME", home},
                              {"KO_QUIT_NOTIFY", ""},
                              {"KO_QUIT_OBJECTS", "1"},
                              {"KO_QUIT_SECONDS", "300"},
                              {"KO_AUTOLOGIN", "1"}});
  const int status = Wait(client);
  const std::string userLog = ReadAll(home + "/Kessaran Online/errors.log");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << userLog;
  EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << userLog;
  EXPECT_TRUE(InOrder(userLog, {"archive returned 0", "ko: login dialog at", "ko: login verdict: ok"})) << userLog;
  EXPECT_EQ(userLog.find("Unable to load ko/ko.lua"), std::string::npos) << userLog;
}

// The per-user folder on a disk that takes no more (every file the run
// writes fails past a few bytes): the run logs in, plays its world and ends
// as usual, and every file an earlier run left there (the settings, the
// command script, the pictures its shots are named after) is as it was, with
// nothing half written beside it; each failure is said. A console run, so
// that the log comes through a pipe, which the full disk does not stop.
TEST_F(LoggedInRun, OnAFullPerUserFolderTheRunKeepsEveryEarlierFileWhole) {
  const std::string user = folder.file("xdg/Kessaran Online");
  const std::vector<std::pair<std::string, std::string>> earlier = {
      {"config.ini", ReadAll(data + "/config.ini")},
      {"wgaf.cfg", "alias hail \"say Hello from an earlier run\"\n"},
      {"login.png", "an earlier login picture, whole"},
      {"flight.png", "an earlier flight picture, whole"},
      {"explosion.png", "an earlier explosion picture, whole"},
  };
  ASSERT_NE(earlier[0].second.find("[Kessaran]"), std::string::npos);
  for (const auto& [name, content] : earlier) folder.write("xdg/Kessaran Online/" + name, content);
  ASSERT_NO_FATAL_FAILURE(StartServer());
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  kestest::ChildProgram child;
  child.arguments = {programtest::Program(), "-u", "pilot", "-p", password, "console"};
  child.outputFd = output[1];
  child.processorsInTurn = true;
  child.environment = {{"XDG_DATA_HOME", folder.file("xdg")},
                       {"KO_QUIT_NOTIFY", "52"},
                       {"KO_QUIT_SECONDS", "300"},
                       {"KO_AUTOLOGIN", "1"}};
  child.fileSizeLimit = 16;
  const pid_t client = kestest::StartChildProgram(data, child);
  close(output[1]);
  ASSERT_GT(client, 0);
  std::string log;
  std::thread reader([&] {
    char buffer[4096];
    ssize_t n = 0;
    while ((n = read(output[0], buffer, sizeof buffer)) > 0) log.append(buffer, static_cast<size_t>(n));
  });
  const int status = Wait(client);
  reader.join();
  close(output[0]);
  StopServer();

  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << log;
  EXPECT_TRUE(InOrder(log, {"ko: login verdict: ok", "ko: ServerNotify 52", "ko: frames drawn"})) << log;
  for (const auto& [name, content] : earlier) EXPECT_EQ(ReadAll(user + "/" + name), content) << name;
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(user)) left.push_back(entry.path().filename().string());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"config.ini", "explosion.png", "flight.png", "login.png", "wgaf.cfg"}));
  for (const char* said : {"Error: Unable to save screenshot.", "Cannot write config.ini; it was not changed.",
                           "Cannot write wgaf.cfg; it was not changed."})
    EXPECT_NE(log.find(said), std::string::npos) << said << "\n" << log;
  EXPECT_EQ(log.find("screen dumped to"), std::string::npos) << log;
}

// Where a dump of the process would hold a copy of secret, or any piece of
// it of pieceSize bytes or more: each copy's address (where the whole secret
// would start) and the mapping it lies in. The memory is read as a core dump
// takes it, through /proc/PID/mem: the mappings the program can write, with
// pages in memory, not marked to stay out of dumps; reservations of more
// than a gigabyte (the sanitizers' shadow) hold none of the program's data.
// The script's own strings of exactly the secret (Lua 5.1's string header
// before them: the type 4 and the length) are the script's, not left over,
// and are not counted.
std::vector<std::string> SecretCopiesInDump(pid_t pid, const std::string& secret, size_t pieceSize) {
  std::vector<std::string> found;
  const std::string proc = "/proc/" + std::to_string(pid);
  std::ifstream smaps(proc + "/smaps");
  const int memory = open((proc + "/mem").c_str(), O_RDONLY | O_CLOEXEC);
  if (!smaps || memory < 0) {
    if (memory >= 0) close(memory);
    return {"cannot read the memory of " + proc + ": " + std::strerror(errno)};
  }
  struct Region {
    uint64_t from = 0, to = 0;
    bool writable = false, inMemory = false, outOfDumps = false;
    std::string name;
  };
  std::vector<Region> regions;
  for (std::string line; std::getline(smaps, line);) {
    unsigned long long from = 0, to = 0;
    char perms[8] = {};
    int nameAt = 0;
    if (std::sscanf(line.c_str(), "%llx-%llx %7s %*s %*s %*s %n", &from, &to, perms, &nameAt) >= 3 &&
        line.find(':') > line.find(' ')) {
      regions.push_back({from, to, perms[0] == 'r' && perms[1] == 'w', false, false,
                         nameAt > 0 ? line.substr(static_cast<size_t>(nameAt)) : std::string()});
    } else if (!regions.empty() && line.rfind("Rss:", 0) == 0) {
      regions.back().inMemory = std::strtoull(line.c_str() + 4, nullptr, 10) > 0;
    } else if (!regions.empty() && line.rfind("VmFlags:", 0) == 0) {
      regions.back().outOfDumps = (line + " ").find(" dd ") != std::string::npos;
    }
  }
  auto isScriptString = [&](uint64_t at) {
    unsigned char header[24];
    if (at < sizeof header || pread(memory, header, sizeof header, static_cast<off_t>(at - sizeof header)) != 24)
      return false;
    uint64_t length = 0;
    std::memcpy(&length, header + 16, sizeof length);
    return header[8] == 4 && length == secret.size();
  };
  std::set<uint64_t> starts;
  constexpr uint64_t kChunk = 1 << 20;
  for (const Region& r : regions) {
    if (!r.writable || !r.inMemory || r.outOfDumps || r.to - r.from > (uint64_t{1} << 30)) continue;
    std::string chunk;
    for (uint64_t at = r.from; at < r.to;) {
      const uint64_t size = std::min(kChunk, r.to - at);
      chunk.resize(size);
      if (pread(memory, chunk.data(), size, static_cast<off_t>(at)) != static_cast<ssize_t>(size)) break;
      for (size_t k = 0; k + pieceSize <= secret.size(); ++k) {
        const std::string piece = secret.substr(k, pieceSize);
        for (size_t hit = chunk.find(piece); hit != std::string::npos; hit = chunk.find(piece, hit + 1)) {
          const uint64_t start = at + hit - k;
          if (starts.insert(start).second && !isScriptString(start)) {
            char where[64];
            std::snprintf(where, sizeof where, "%#llx", static_cast<unsigned long long>(at + hit));
            found.push_back(std::string(where) + " (bytes " + std::to_string(k) + "-" +
                            std::to_string(k + pieceSize - 1) + ") in " + (r.name.empty() ? "anonymous" : r.name));
          }
        }
      }
      // Pieces across the chunk's end are found in the next one.
      at += size < kChunk ? size : size - secret.size();
    }
  }
  close(memory);
  return found;
}

// The logged-in counterpart of the start-up options' check (kessaran_test):
// after the login, the session's password leaves no copy and no piece of 8
// bytes or more in memory a dump would hold. Not on the stacks of the threads
// that handled it (the script's, which gave it to the client, and the
// network worker's, which hashed it for the proof), nor in the heap, where
// the login dialog's protected field and the attribute that filled it kept it
// until the dialog went. Looked at while the script holds the logged-in
// scene.
TEST_F(LoggedInRun, AfterTheLoginThePasswordHasNoCopyADumpWouldHold) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  int toChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  const pid_t client = StartClient("pilot", password, {{"KO_HOLD_SCENE", "1"}}, {}, toChild[0]);
  close(toChild[0]);
  const bool held = WaitForText(LogPath(), "ko: holding the scene");
  EXPECT_TRUE(held) << Output() << Log();
  if (held) {
    EXPECT_TRUE(InOrder(Log(), {"ko: login verdict: ok", "ko: holding the scene"})) << Log();
    const std::vector<std::string> copies = SecretCopiesInDump(client, password, 8);
    EXPECT_TRUE(copies.empty()) << testing::PrintToString(copies);
  }
  ASSERT_NO_FATAL_FAILURE(ReleaseAndFinish(client, toChild[1], "\n"));
}

TEST_F(LoggedInRun, AWrongPasswordOrUnknownAccountIsRefusedAndTheRunEndsCleanly) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  struct Case {
    const char* user;
    std::string secret;
  };
  for (const Case& c : {Case{"pilot", password + "x"}, Case{"nobody", password}}) {
    SCOPED_TRACE(c.user);
    const int status = RunClient(c.user, c.secret);
    const std::string log = Log();
    ASSERT_TRUE(WIFEXITED(status)) << log;
    EXPECT_EQ(WEXITSTATUS(status), 0) << log;
    // The refusal's message box came up, was closed, and the run ended.
    EXPECT_TRUE(InOrder(log, {"ko: login verdict: refused Wrong user name or password.",
                              "ko: message box: Login refused", "ko: message box closed", "ko: frames drawn"}))
        << log;
    EXPECT_EQ(log.find("ko: ObjectAdd"), std::string::npos) << log;
  }
  EXPECT_NE(ReadAll(serverLog).find("refused"), std::string::npos);
}

TEST_F(LoggedInRun, BrokenMessagesFromTheServerAreLoggedAndTheSessionGoesOn) {
  ASSERT_NO_FATAL_FAILURE(StartServer({"--bad-input"}));
  // The reliable channel may hand over the sector's notice before the last
  // pieces of the oversized set sent ahead of it: the run ends on the
  // all-clear, seconds later, so that every broken message has arrived.
  const int status = RunClient("pilot", password, {{"KO_QUIT_NOTIFY", "52"}});
  const int serverStatus = StopServer();

  const std::string log = Log();
  const std::string served = ReadAll(serverLog);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
  for (const char* broken :
       {"sent a truncated login reply", "sent a malformed ObjectAdd", "sent an oversized fragment set of 16385 pieces",
        "sent a notification with a line end in it"})
    EXPECT_NE(served.find(broken), std::string::npos) << broken << "\n" << served;
  // Each is logged where it arrives, and the login and the world go on. The
  // reliable channel does not keep the order of what follows the login, so
  // only the login's own order is checked.
  for (const char* after :
       {"weird: truncated ObjectAdd\n", "weird: fragment set 200 has too many pieces, dropped\n", "ko: local id 7"})
    EXPECT_TRUE(InOrder(log, {"weird: truncated login reply\n", "ko: login verdict: ok", after})) << after << "\n"
                                                                                                  << log;
  // The world to the all-clear: the shot and the explosion are two more
  // game events.
  std::vector<std::string> world(kWorld.begin(), kWorld.end() - 3);
  // The bolt and the explosion are two more objects.
  world.insert(world.end(), {"ko: ServerNotify 52", "ko: objects received 7", "ko: game events received 3",
                             "ko: chat lines received 1"});
  EXPECT_TRUE(InOrder(log, world)) << log;
  EXPECT_EQ(log.find("ObjectAdd 3 9"), std::string::npos) << log;
  // A line end inside the server's text starts no line of its own.
  EXPECT_NE(log.find("ko: ServerNotify 53 (29 characters): A notice?ko: frames drawn 999\n"), std::string::npos) << log;
  EXPECT_EQ(log.find("\nko: frames drawn 999"), std::string::npos) << log;
  // The client logged out.
  EXPECT_NE(served.find("client closed the session"), std::string::npos) << served;
  ASSERT_TRUE(WIFEXITED(serverStatus)) << served;
  EXPECT_EQ(WEXITSTATUS(serverStatus), 0) << served;
}

TEST_F(LoggedInRun, AServerGoingAwayClosesTheSessionWithItsReason) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  // No notice ends this run: the server's going does.
  const pid_t client = StartClient("pilot", password, {{"KO_QUIT_NOTIFY", ""}});
  ASSERT_GT(client, 0);
  WaitForText(LogPath(), "ko: ServerNotify 51");
  StopServer();
  const int status = Wait(client);

  const std::string log = Log();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
  EXPECT_TRUE(InOrder(log, {"ko: ServerNotify 51", "Connection closed by server\n",
                            "ko: session closed: The server is shutting down.\n", "ko: frames drawn"}))
      << log;
  EXPECT_NE(ReadAll(serverLog).find("sent close"), std::string::npos) << ReadAll(serverLog);
}

TEST_F(LoggedInRun, AServerThatNeverAnswersTimesOut) {
  // Someone holds the port and reads, but never answers.
  const int silent = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  ASSERT_GE(silent, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(21141);
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(silent, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
  // Frames of a fixed second each: the transport's minute of silence
  // passes in some sixty frames. The run is bounded in frames, not in
  // seconds of the wall clock, which on a busy machine pass faster than
  // the frames' game time and ended the run before the silence did.
  const int status =
      RunClient("pilot", password, {{"KO_QUIT_SECONDS", "0"}, {"KO_QUIT_FRAMES", "150"}}, {"-t", "1000"});
  char datagram[2048];
  const ssize_t received = recv(silent, datagram, sizeof datagram, 0);
  close(silent);

  const std::string log = Log();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
  EXPECT_GT(received, 0) << "the client never tried";
  // The player hears why, in a message box that the automatic run closes;
  // the button could be pressed again.
  EXPECT_TRUE(InOrder(log, {"ko: logging in as pilot to 127.0.0.1", "Connection to server timed out\n",
                            "ko: session closed: Connection to server timed out\n", "ko: message box: Login failed",
                            "ko: message box closed", "ko: frames drawn"}))
      << log;
  EXPECT_EQ(log.find("ko: login verdict"), std::string::npos) << log;
}

// With a display: once logged in, the sector's planet fills the middle of
// the window's letterbox, lit, between black bars; the same on one thread.
// The script holds the scene (its game thread waits for a line) while a
// second client reads the window back.
TEST_F(LoggedInRun, X11AfterLoginTheSceneShowsThePlanet) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no display";
  for (const char* threading : {"", "multithreaded=0\n"}) {
    SCOPED_TRACE(*threading ? "single-threaded" : "multithreaded");
    ASSERT_NO_FATAL_FAILURE(MakeData(false));
    const std::string config = ReadAll(data + "/config.ini") + threading;
    std::ofstream(data + "/config.ini", std::ios::binary | std::ios::trunc) << config;
    ASSERT_NO_FATAL_FAILURE(StartServer());
    int toChild[2];
    ASSERT_EQ(pipe(toChild), 0);
    const pid_t client = StartClient("pilot", password, {{"DISPLAY", name}, {"KO_HOLD_SCENE", "1"}}, {}, toChild[0]);
    close(toChild[0]);
    const bool held = WaitForText(LogPath(), "ko: holding the scene");
    EXPECT_TRUE(held) << Output() << Log();
    if (held) {
      // A busy X server may take a while to take one more connection, and
      // to show the last picture the program sent before it held the scene.
      Display* display = XOpenDisplay(name);
      for (Patience patience; !display && patience.Pause();) display = XOpenDisplay(name);
      ASSERT_NE(display, nullptr);
      const Window window =
          programtest::FindWindowNamed(display, DefaultRootWindow(display), programtest::kWindowCaption);
      EXPECT_NE(window, 0u);
      XWindowAttributes attributes{};
      if (window && XGetWindowAttributes(display, window, &attributes)) {
        const programtest::Letterbox box = programtest::LetterboxOf(attributes.width, attributes.height);
        auto brightness = [&](int x, int y) {
          const unsigned long p = programtest::PixelAt(display, window, x, y);
          return static_cast<int>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
        };
        const int cx = box.x + box.width / 2, cy = box.y + box.height / 2, step = box.height / 10;
        for (Patience patience; brightness(cx, cy) <= 90 && patience.Pause();) {
        }
        // The planet's face, lit: bright wherever one looks near the middle.
        for (const auto& [x, y] : {std::pair{cx, cy}, {cx - step, cy - step}, {cx + step, cy - step}, {cx, cy + step}})
          EXPECT_GT(brightness(x, y), 90) << "planet at " << x << ", " << y;
        if (box.y > 0) {
          for (const auto& [x, y] : {std::pair{cx, box.y / 2}, {cx, box.y + box.height + box.y / 2}})
            EXPECT_EQ(brightness(x, y), 0) << "bar at " << x << ", " << y;
        }
      }
      XCloseDisplay(display);
    }
    ASSERT_NO_FATAL_FAILURE(ReleaseAndFinish(client, toChild[1], "\n"));
    const std::string log = Log();
    EXPECT_TRUE(InOrder(log, {"ko: login verdict: ok", "ko: scene of sector 4 shown", "ko: holding the scene"})) << log;
  }
}

// A rectangle of the virtual screen, "x y w h" as the script reports it.
struct VirtualRect {
  int x = 0, y = 0, w = 0, h = 0;
};

// The text after prefix up to the end of its line in text; empty when the
// prefix is not there.
std::string LineAfter(const std::string& text, const std::string& prefix) {
  const size_t at = text.find(prefix);
  if (at == std::string::npos) return {};
  const size_t from = at + prefix.size();
  return text.substr(from, text.find('\n', from) - from);
}

// A window colour, 0xRRGGBB, within tolerance of (r, g, b) on every channel.
bool Near(unsigned long pixel, int r, int g, int b, int tolerance) {
  return std::abs(static_cast<int>(pixel >> 16 & 0xFF) - r) <= tolerance &&
         std::abs(static_cast<int>(pixel >> 8 & 0xFF) - g) <= tolerance &&
         std::abs(static_cast<int>(pixel & 0xFF) - b) <= tolerance;
}

// The window's pixels in [x0, x1) x [y0, y1), kept inside the window, one
// by one.
template <typename Visit>
void ForEachPixel(const programtest::WindowPixels& pixels, int x0, int y0, int x1, int y1, Visit visit) {
  for (int y = std::max(y0, 0); y < std::min(y1, pixels.height); ++y)
    for (int x = std::max(x0, 0); x < std::min(x1, pixels.width); ++x) visit(x, y, pixels.At(x, y));
}

// The separate spots (8-connected) of lit pixels in [x0, x1) x [y0, y1),
// each as "x,y" of its first pixel and its size.
template <typename Lit>
std::vector<std::string> FindSpots(const programtest::WindowPixels& pixels, int x0, int y0, int x1, int y1, Lit lit) {
  std::vector<std::string> spots;
  x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, pixels.width), y1 = std::min(y1, pixels.height);
  if (x1 <= x0 || y1 <= y0) return spots;
  const int w = x1 - x0;
  std::vector<char> seen(static_cast<size_t>(w) * static_cast<size_t>(y1 - y0), 0);
  const auto index = [&](int x, int y) { return static_cast<size_t>(y - y0) * static_cast<size_t>(w) + (x - x0); };
  for (int sy = y0; sy < y1; ++sy)
    for (int sx = x0; sx < x1; ++sx) {
      if (seen[index(sx, sy)] || !lit(pixels.At(sx, sy))) continue;
      int size = 0;
      std::vector<std::pair<int, int>> todo = {{sx, sy}};
      seen[index(sx, sy)] = 1;
      while (!todo.empty()) {
        const auto [x, y] = todo.back();
        todo.pop_back();
        ++size;
        for (int ny = std::max(y - 1, y0); ny <= std::min(y + 1, y1 - 1); ++ny)
          for (int nx = std::max(x - 1, x0); nx <= std::min(x + 1, x1 - 1); ++nx) {
            if (seen[index(nx, ny)] || !lit(pixels.At(nx, ny))) continue;
            seen[index(nx, ny)] = 1;
            todo.push_back({nx, ny});
          }
      }
      spots.push_back(std::to_string(sx) + "," + std::to_string(sy) + " (" + std::to_string(size) + " pixels)");
    }
  return spots;
}

// As a player meets it, with a display, in one run: the login dialog shows
// its frame (the border and the title bar in the toolkit's colours) and its
// button's caption in the script's caption colour where the toolkit laid
// them out; a click on the button through the X server logs in; and with
// the scene up, the HUD's radar shows one blip for each object of the
// server's world. The script holds the scene (its game thread waits for a
// line) while the radar is read back.
TEST_F(LoggedInRun, X11TheLoginDialogIsDrawnAClickOnItsButtonLogsInAndTheRadarShowsEachObject) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no display";
  // Nobody fires: the hold waits for the radar to find every ship, which on
  // a loaded machine can come after the shot would have changed the world.
  ASSERT_NO_FATAL_FAILURE(StartServer({"--hold-fire"}));
  int toChild[2];
  ASSERT_EQ(pipe(toChild), 0);
  // A client that ended early has closed its end: the line below must not
  // end the test with it.
  signal(SIGPIPE, SIG_IGN);
  // No automatic press: only the click logs in.
  const pid_t client = StartClient(
      "pilot", password, {{"DISPLAY", name}, {"KO_AUTOLOGIN", ""}, {"KO_HOLD_SCENE", "4"}, {"KO_QUIT_NOTIFY", ""}}, {},
      toChild[0]);
  close(toChild[0]);
  auto waitFor = [&](const std::string& text) { return WaitForText(LogPath(), text); };
  Display* display = nullptr;
  // Everything a player sees; a check that fails here still lets the run
  // go on to its end below.
  const auto look = [&] {
    ASSERT_TRUE(waitFor("ko: login dialog at")) << Output() << Log();
    VirtualRect dialog, button;
    ASSERT_EQ(std::sscanf(LineAfter(Log(), "ko: login dialog at ").c_str(), "%d %d %d %d, button at %d %d %d %d",
                          &dialog.x, &dialog.y, &dialog.w, &dialog.h, &button.x, &button.y, &button.w, &button.h),
              8)
        << Log();
    // The button lies inside the dialog, below its title bar.
    EXPECT_GT(button.x, dialog.x);
    EXPECT_GT(button.y, dialog.y + 10);
    EXPECT_LT(button.x + button.w, dialog.x + dialog.w);
    EXPECT_LT(button.y + button.h, dialog.y + dialog.h);
    display = XOpenDisplay(name);
    ASSERT_NE(display, nullptr);
    const Window window =
        programtest::FindWindowNamed(display, DefaultRootWindow(display), programtest::kWindowCaption);
    ASSERT_NE(window, 0u);
    const programtest::WindowPixels pixels = programtest::ReadWindow(display, window);
    ASSERT_GT(pixels.width, 0);
    const programtest::Letterbox box = programtest::LetterboxOf(pixels.width, pixels.height);
    const auto at = [&](double x, double y) { return programtest::FromVirtual(box, x, y); };

    // The frame: across the title bar's upper rows (above its title's
    // letters), runs of its blue between the two borders (two virtual
    // pixels each); across the left border at half height, the border's
    // colour.
    const programtest::WindowPoint top = at(dialog.x, dialog.y + 3), bottom = at(dialog.x + dialog.w, dialog.y + 7);
    int first = -1, last = -1;
    ForEachPixel(pixels, top.x - 8, top.y, bottom.x + 8, std::max(bottom.y, top.y + 1),
                 [&](int x, int, unsigned long p) {
                   if (!Near(p, 0, 0, 178, 24)) return;
                   if (first < 0 || x < first) first = x;
                   last = std::max(last, x);
                 });
    EXPECT_NEAR(first, at(dialog.x + 2, 0).x, 2) << "title bar's left end";
    EXPECT_NEAR(last, at(dialog.x + dialog.w - 2, 0).x, 2) << "title bar's right end";
    const programtest::WindowPoint side = at(dialog.x, dialog.y + dialog.h / 2.0);
    int border = 0;
    ForEachPixel(pixels, side.x - 2, side.y, side.x + 3, side.y + 1,
                 [&](int, int, unsigned long p) { border += Near(p, 42, 78, 85, 24) ? 1 : 0; });
    EXPECT_GE(border, 1) << "left border at " << side.x << ", " << side.y;

    // The caption: the script's colour (255, 208, 64) inside the button,
    // around its middle, and nowhere in a band around the button.
    const programtest::WindowPoint inA = at(button.x, button.y), inB = at(button.x + button.w, button.y + button.h);
    const programtest::WindowPoint a = at(button.x - 24, button.y - 24),
                                   b = at(button.x + button.w + 24, button.y + button.h + 24);
    int inside = 0, outside = 0;
    double sumX = 0, sumY = 0;
    ForEachPixel(pixels, a.x, a.y, b.x, b.y, [&](int x, int y, unsigned long p) {
      if (!Near(p, 255, 208, 64, 40)) return;
      if (x >= inA.x && x < inB.x && y >= inA.y && y < inB.y) {
        ++inside;
        sumX += x;
        sumY += y;
      } else {
        ++outside;
      }
    });
    EXPECT_GE(inside, 20) << "caption pixels in the button";
    EXPECT_EQ(outside, 0) << "caption-coloured pixels around the button";
    if (inside > 0) {
      EXPECT_NEAR(sumX / inside, (inA.x + inB.x) / 2.0, (inB.x - inA.x) / 6.0);
      EXPECT_NEAR(sumY / inside, (inA.y + inB.y) / 2.0, (inB.y - inA.y) / 4.0);
    }

    // A click in the button's middle, through the X server.
    EXPECT_EQ(Log().find("ko: logging in as"), std::string::npos) << "logged in before the click";
    const programtest::WindowPoint middle = at(button.x + button.w / 2.0, button.y + button.h / 2.0);
    ASSERT_TRUE(programtest::ClickAt(display, window, middle.x, middle.y)) << "no XTEST extension";
    EXPECT_TRUE(waitFor("ko: login verdict: ok")) << Output() << Log();
    EXPECT_TRUE(InOrder(Log(), {"ko: login dialog at", "ko: logging in as pilot", "ko: login verdict: ok"})) << Log();

    // The radar, with the scene held once the radar has found every ship:
    // a lit spot for each object of the server's world.
    ASSERT_TRUE(waitFor("ko: holding the scene with ")) << "the scene was not held\n" << Output() << Log();
    VirtualRect radar;
    const int objects = std::atoi(LineAfter(Log(), "ko: holding the scene with ").c_str());
    EXPECT_GE(objects, 1) << "no object to show\n" << Log();
    ASSERT_EQ(
        std::sscanf(LineAfter(Log(), "ko: radar at ").c_str(), "%d %d %d %d", &radar.x, &radar.y, &radar.w, &radar.h),
        4)
        << Log();
    const programtest::WindowPixels held = programtest::ReadWindow(display, window);
    const programtest::WindowPoint from = at(radar.x + 4, radar.y + 4),
                                   to = at(radar.x + radar.w - 4, radar.y + radar.h - 4);
    // The face and its rings are dark; a blip's middle is bright in its
    // colour (its glow around may touch another's).
    const std::vector<std::string> spots = FindSpots(held, from.x, from.y, to.x, to.y, [](unsigned long p) {
      return std::max({p >> 16 & 0xFF, p >> 8 & 0xFF, p & 0xFF}) >= 150;
    });
    std::string where;
    for (const std::string& spot : spots) where += " " + spot;
    EXPECT_EQ(spots.size(), static_cast<size_t>(objects)) << "spots:" << where << "\n" << Log();
  };
  look();
  if (display) XCloseDisplay(display);
  // The held script ends the run.
  ReleaseAndFinish(client, toChild[1], "end\n");
}

// How often part comes in text.
size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) ++n;
  return n;
}

// The view's columns: each column's summed brightness over the letterbox.
std::vector<double> Columns(const programtest::WindowPixels& pixels) {
  const programtest::Letterbox box = programtest::LetterboxOf(pixels.width, pixels.height);
  std::vector<double> columns(static_cast<size_t>(pixels.width), 0.0);
  for (int y = box.y; y < box.y + box.height; y += 2)
    for (int x = 0; x < pixels.width; ++x) {
      const unsigned long p = pixels.At(x, y);
      columns[static_cast<size_t>(x)] += static_cast<double>((p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF));
    }
  return columns;
}

// How far (window pixels) the view after lies to the right of the view
// before: the shift, less than half the width either way, at which their
// columns differ least (on average over the columns both show). The planet,
// the ships and the stars all move with a turn of the ship.
int ViewShift(const std::vector<double>& before, const std::vector<double>& after) {
  const int width = static_cast<int>(std::min(before.size(), after.size()));
  int best = 0;
  double bestDifference = -1;
  for (int shift = -width / 2 + 1; shift < width / 2; ++shift) {
    double difference = 0;
    for (int x = std::max(0, shift); x < std::min(width, width + shift); ++x)
      difference += std::fabs(after[static_cast<size_t>(x)] - before[static_cast<size_t>(x - shift)]);
    difference /= width - std::abs(shift);
    if (bestDifference < 0 || difference < bestDifference) bestDifference = difference, best = shift;
  }
  return best;
}

// Holds the key down until the view has moved at least a fortieth of the
// window's width the given way (+1 to the right, -1 to the left) from where
// it was, or the patience runs out; answers how far it moved (window pixels,
// signed). The key goes up as soon as the move shows, so that the ship
// turns little past it.
int HoldUntilTheViewMoves(Display* display, Window window, KeySym key, int way) {
  std::vector<double> before;
  for (Patience patience; (before = Columns(programtest::ReadWindow(display, window))).empty() && patience.Pause();) {
  }
  if (before.empty() || !programtest::KeyEvent(display, key, true)) return 0;
  const int enough = std::max(static_cast<int>(before.size()) / 40, 4);
  int moved = 0;
  for (Patience patience; moved * way < enough && patience.Pause(10);) {
    const std::vector<double> now = Columns(programtest::ReadWindow(display, window));
    if (now.size() == before.size()) moved = ViewShift(before, now);
  }
  programtest::KeyEvent(display, key, false);
  return moved;
}

// Pixels of the rectangle (window coordinates) of the console answers'
// pale yellow (230, 236, 160) at half its strength or more: red and green
// alike, blue well below them. The stars are white, the exhaust blue.
int AnswerPixels(const programtest::WindowPixels& pixels, const programtest::WindowPoint& from,
                 const programtest::WindowPoint& to) {
  int n = 0;
  ForEachPixel(pixels, from.x, from.y, to.x, to.y, [&](int, int, unsigned long p) {
    const int r = static_cast<int>(p >> 16 & 0xFF), g = static_cast<int>(p >> 8 & 0xFF), b = static_cast<int>(p & 0xFF);
    n += r >= 115 && g >= 115 && std::abs(r - g) <= 25 && b * 100 <= r * 85 ? 1 : 0;
  });
  return n;
}

// As a player flies the sample, with a display, in one run: the flight keys
// reach the player's ship (a turn to the left moves the view to the right,
// one to the right back), the fire key fires the ship's laser, whose bolt the
// server hears of and answers as a shot; Enter and the grave accent give the
// keyboard to the console line, Escape and a click on the scene give it back
// to the flight (the keys fly the ship again); a command run from the line
// answers on the screen, above the line. Closing the window ends the run
// and the session. Nobody else fires: only the player changes the view.
TEST_F(LoggedInRun, X11TheKeysFlyTheShipAndTheConsoleLineTakesAndGivesBackTheKeyboard) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no display";
  // The server lives as long as the test may take on a loaded machine.
  ASSERT_NO_FATAL_FAILURE(StartServer({"--hold-fire", "--seconds", "3600"}));
  signal(SIGPIPE, SIG_IGN);
  const pid_t client =
      StartClient("pilot", password, {{"DISPLAY", name}, {"KO_QUIT_SECONDS", "0"}, {"KO_QUIT_NOTIFY", ""}});
  const auto waitForCount = [&](const std::string& text, size_t count) {
    for (Patience patience; Count(Log(), text) < count && patience.Pause();) {
    }
    return Count(Log(), text) >= count;
  };
  const std::string toFlight = "ko: keyboard to the flight controls";
  const std::string toConsole = "ko: keyboard to the console line";
  Display* display = nullptr;
  Window window = 0;
  const auto fly = [&] {
    ASSERT_TRUE(waitForCount(toFlight, 1)) << Output() << Log();
    ASSERT_TRUE(waitForCount("screen dumped to flight.png", 1)) << Log();
    VirtualRect answers;
    ASSERT_EQ(std::sscanf(LineAfter(Log(), "ko: console answers at ").c_str(), "%d %d %d %d", &answers.x, &answers.y,
                          &answers.w, &answers.h),
              4)
        << Log();
    display = XOpenDisplay(name);
    ASSERT_NE(display, nullptr);
    XSetErrorHandler(programtest::NotFatal);
    window = programtest::FindWindowNamed(display, DefaultRootWindow(display), programtest::kWindowCaption);
    ASSERT_NE(window, 0u);

    // A turn to the left, then to the right.
    const double left = HoldUntilTheViewMoves(display, window, XK_a, +1);
    EXPECT_GT(left, 0) << "the view did not move right while the ship turned left";
    EXPECT_LT(HoldUntilTheViewMoves(display, window, XK_d, -1), 0) << "nor left while it turned right";

    // The server heard of the player's ship; the fire key: the server hears
    // of a bolt of the player's and answers that the player's ship fired.
    EXPECT_NE(ReadAll(serverLog).find("testserver: the player's ship is "), std::string::npos) << ReadAll(serverLog);
    ASSERT_TRUE(programtest::KeyEvent(display, XK_space, true));
    WaitForText(serverLog, "received the player's shot");
    programtest::KeyEvent(display, XK_space, false);
    EXPECT_NE(ReadAll(serverLog).find("received the player's shot"), std::string::npos) << ReadAll(serverLog);
    EXPECT_TRUE(waitForCount(" at 0\n", 1)) << "no shot of the player's heard\n" << Log();

    // F1, which the sample leaves unbound, runs nothing (no "no such command"
    // below); Enter gives the console line the keyboard, Escape gives it
    // back; the keys then fly the ship again.
    ASSERT_TRUE(programtest::KeyEvent(display, XK_F1, true) && programtest::KeyEvent(display, XK_F1, false));
    ASSERT_TRUE(programtest::KeyEvent(display, XK_Return, true) && programtest::KeyEvent(display, XK_Return, false));
    EXPECT_TRUE(waitForCount(toConsole, 1)) << Log();
    ASSERT_TRUE(programtest::TypeText(display, "abc"));
    ASSERT_TRUE(programtest::KeyEvent(display, XK_Escape, true) && programtest::KeyEvent(display, XK_Escape, false));
    EXPECT_TRUE(waitForCount(toFlight, 2)) << Log();
    EXPECT_GT(HoldUntilTheViewMoves(display, window, XK_a, +1), 0) << "the keys do not fly after Escape";

    // The grave accent takes the keyboard too, a click on the scene gives
    // it back.
    ASSERT_TRUE(programtest::KeyEvent(display, XK_grave, true) && programtest::KeyEvent(display, XK_grave, false));
    EXPECT_TRUE(waitForCount(toConsole, 2)) << Log();
    XWindowAttributes attributes{};
    ASSERT_TRUE(XGetWindowAttributes(display, window, &attributes));
    ASSERT_TRUE(programtest::ClickAt(display, window, attributes.width / 2, attributes.height / 3));
    EXPECT_TRUE(waitForCount(toFlight, 3)) << Log();

    // The answers above the console line: once every earlier answer has
    // faded, none shows; a command run from the line puts its answer there.
    const programtest::Letterbox box = programtest::LetterboxOf(attributes.width, attributes.height);
    const programtest::WindowPoint from = programtest::FromVirtual(box, answers.x, answers.y);
    const programtest::WindowPoint to = programtest::FromVirtual(box, answers.x + answers.w, answers.y + answers.h);
    // Answer pixels; -1 while the window cannot be read.
    const auto strong = [&] {
      const programtest::WindowPixels pixels = programtest::ReadWindow(display, window);
      return pixels.width > 0 ? AnswerPixels(pixels, from, to) : -1;
    };
    int earlier = -1;
    for (Patience patience; (earlier = strong()) != 0 && patience.Pause(10);) {
    }
    ASSERT_EQ(earlier, 0) << "an earlier answer never faded";
    ASSERT_TRUE(programtest::KeyEvent(display, XK_Return, true) && programtest::KeyEvent(display, XK_Return, false));
    EXPECT_TRUE(waitForCount(toConsole, 3)) << Log();
    ASSERT_TRUE(programtest::TypeText(display, "set fov"));
    ASSERT_TRUE(programtest::KeyEvent(display, XK_Return, true) && programtest::KeyEvent(display, XK_Return, false));
    EXPECT_TRUE(waitForCount("fov = 80.000000", 1)) << Log();
    // Running the line gave the keyboard back.
    EXPECT_TRUE(waitForCount(toFlight, 4)) << Log();
    int shown = 0;
    for (Patience patience; (shown = strong()) < 20 && patience.Pause(10);) {
    }
    EXPECT_GE(shown, 20) << "no answer above the console line";
    // The line typed before Escape was not run; the one after it was.
    EXPECT_EQ(Log().find("ko: console: abc"), std::string::npos) << Log();
    EXPECT_NE(Log().find("ko: console: set fov"), std::string::npos) << Log();
  };
  fly();
  // The run ends as the player ends it: the window closed.
  if (display && window) programtest::AskToClose(display, window);
  if (display) XCloseDisplay(display);
  const int status = Wait(client);
  const std::string log = Log();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
  EXPECT_NE(log.find("ko: closing the session"), std::string::npos) << log;
  // Every key pressed ran a command the sample has.
  EXPECT_EQ(log.find("Error: no such command"), std::string::npos) << log;
  // A run the player ended by its window is counted as one the script ends.
  int drawn = 0;
  EXPECT_EQ(std::sscanf(LineAfter(log, "ko: frames drawn ").c_str(), "%d", &drawn), 1) << log;
  EXPECT_GT(drawn, 10) << log;
  EXPECT_NE(log.find("ko: sounds played "), std::string::npos) << log;
  WaitForText(serverLog, "client closed the session");
  EXPECT_NE(ReadAll(serverLog).find("client closed the session"), std::string::npos) << ReadAll(serverLog);
}

// The path of a program on the search path, or empty.
std::string OnPath(const char* program) {
  const char* path = std::getenv("PATH");
  std::stringstream folders(path ? path : "");
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    const std::string candidate = folder + "/" + program;
    if (!folder.empty() && access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// Whether an X server of the machine has display number n: its socket or
// its lock file is there.
bool DisplayTaken(int n) {
  const std::string number = std::to_string(n);
  return access(("/tmp/.X11-unix/X" + number).c_str(), F_OK) == 0 ||
         access(("/tmp/.X" + number + "-lock").c_str(), F_OK) == 0;
}

// An X server of the test's own, started inside the test's own network
// namespace, where the X servers of the other tests (in the namespace the
// tests started in) cannot be seen: one left to pick the first free display
// would pick theirs, and take over its socket in /tmp/.X11-unix, through
// which the clients of other namespaced tests reach their own server. So it
// takes a number far above those, that no socket or lock file there names;
// and when another run's server (as blind to this one) takes the same
// number at the same moment, the next. It goes with SIGTERM, which lets it
// remove its socket, at the latest with the object.
class OwnXServer {
 public:
  OwnXServer(const std::string& xvfb, const kestest::TempDir& folder) {
    int free = 600 + static_cast<int>(getpid() % 1000);
    for (int attempt = 0; attempt < 8 && m_display.empty(); ++attempt, ++free) {
      for (int i = 0; i < 100 && DisplayTaken(free); ++i) ++free;
      int number[2];
      if (pipe(number) != 0) return;
      kestest::ChildProgram x;
      x.arguments = {xvfb, ":" + std::to_string(free), "-displayfd", "1", "-screen", "0", "1280x720x24", "-nolisten",
                     "tcp"};
      x.outputFd = number[1];
      x.errorPath = folder.file("xvfb.log");
      m_pid = kestest::StartChildProgram(folder.path(), x);
      close(number[1]);
      // The server writes its display number once it takes connections.
      std::string digits;
      char c = 0;
      while (m_pid > 0 && read(number[0], &c, 1) == 1 && c != '\n') digits += c;
      close(number[0]);
      if (digits.empty()) {
        Kill();
      } else {
        m_display = ":" + digits;
      }
    }
  }
  ~OwnXServer() { Kill(); }
  OwnXServer(const OwnXServer&) = delete;
  OwnXServer& operator=(const OwnXServer&) = delete;

  // "" when none started (the last one's log, xvfb.log, says why).
  const std::string& Display() const { return m_display; }
  void Kill() {
    if (m_pid <= 0) return;
    kill(m_pid, SIGTERM);
    waitpid(m_pid, nullptr, 0);
    m_pid = -1;
  }

 private:
  pid_t m_pid = -1;
  std::string m_display;
};

// The X server itself goes away in flight (killed): the client ends, not
// with the status of an end the player asked for, and the server hears the
// session's close. The X server is the test's own, started for it.
TEST_F(LoggedInRun, X11AKilledXServerEndsTheRunNonZeroAndClosesTheSession) {
  const std::string xvfb = OnPath("Xvfb");
  if (xvfb.empty()) GTEST_SKIP() << "no Xvfb to start and kill";
  OwnXServer xserver(xvfb, folder);
  const std::string display = xserver.Display();
  if (display.empty()) GTEST_SKIP() << "Xvfb did not start: " << ReadAll(folder.file("xvfb.log"));

  ASSERT_NO_FATAL_FAILURE(StartServer({"--hold-fire", "--seconds", "3600"}));
  const pid_t client =
      StartClient("pilot", password, {{"DISPLAY", display}, {"KO_QUIT_SECONDS", "0"}, {"KO_QUIT_NOTIFY", ""}});
  const bool flying = WaitForText(LogPath(), "ko: keyboard to the flight controls");
  xserver.Kill();
  const int status = Wait(client);
  const std::string log = Log();
  ASSERT_TRUE(flying) << Output() << log;
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
  EXPECT_NE(WEXITSTATUS(status), 0) << Output() << log;
  EXPECT_EQ(Count(Output(), "the connection to display"), 1u) << Output();
  EXPECT_NE(log.find("ko: closing the session"), std::string::npos) << log;
  WaitForText(serverLog, "client closed the session");
  EXPECT_NE(ReadAll(serverLog).find("client closed the session"), std::string::npos) << ReadAll(serverLog);
}

// Another program destroys the window in flight (a session manager, a tool,
// a window manager's clean-up): the run ends as a close of the window ends
// it, the session closed, and its status says it did not end by the
// player's wish.
TEST_F(LoggedInRun, X11AWindowDestroyedByAnotherProgramEndsTheRunNonZeroAndClosesTheSession) {
  const char* name = std::getenv("DISPLAY");
  if (!name || !*name) GTEST_SKIP() << "no display";
  ASSERT_NO_FATAL_FAILURE(StartServer({"--hold-fire", "--seconds", "3600"}));
  const pid_t client =
      StartClient("pilot", password, {{"DISPLAY", name}, {"KO_QUIT_SECONDS", "0"}, {"KO_QUIT_NOTIFY", ""}});
  const bool flying = WaitForText(LogPath(), "ko: keyboard to the flight controls");
  Display* display = XOpenDisplay(name);
  ASSERT_NE(display, nullptr);
  XSetErrorHandler(programtest::NotFatal);
  const Window window =
      flying ? programtest::FindWindowNamed(display, DefaultRootWindow(display), programtest::kWindowCaption) : 0;
  if (window) {
    XDestroyWindow(display, window);
    XSync(display, False);
  }
  const int status = Wait(client);
  XCloseDisplay(display);
  const std::string log = Log();
  ASSERT_TRUE(flying) << Output() << log;
  ASSERT_NE(window, 0u);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
  EXPECT_EQ(WEXITSTATUS(status), kDisplayLostResult) << Output() << log;
  EXPECT_EQ(Output().find("[message box]"), std::string::npos) << Output();
  EXPECT_NE(log.find("ko: closing the session"), std::string::npos) << log;
  WaitForText(serverLog, "client closed the session");
  EXPECT_NE(ReadAll(serverLog).find("client closed the session"), std::string::npos) << ReadAll(serverLog);
}

// The multithreaded run again, short, for the race checker: the game
// thread, the render thread, the network worker and the physics workers all
// take part in a logged-in session.
class LoggedInRunThreads : public LoggedInRun {};

TEST_F(LoggedInRunThreads, TheMultithreadedRunLogsInAndEndsCleanly) {
  ASSERT_NO_FATAL_FAILURE(StartServer());
  const int status = RunClient("pilot", password, {{"KO_QUIT_NOTIFY", ""}, {"KO_QUIT_OBJECTS", "1"}});
  const std::string log = Log();
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status) << "\n" << Output() << log;
  EXPECT_EQ(WEXITSTATUS(status), 0) << Output() << log;
  EXPECT_NE(log.find("Using multithreaded rendering.\n"), std::string::npos) << log;
  EXPECT_TRUE(InOrder(log, {"ko: login verdict: ok", "ko: ObjectAdd 3 1 0", "ko: objects received"})) << log;
}

}  // namespace
