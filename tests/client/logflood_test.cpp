// What a server that repeats a message in every packet costs the log, through
// the session: each packet is parsed by the game-protocol client of the
// session and its messages reach the session's handlers, the object engine
// and the scripts as in the program. For a minute of the program's clock, at
// a low and at a high packet rate, the log takes a bounded number of bytes,
// the same whatever the rate: each line's first and a count, and of the
// sample script's reports a few whole and a count.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "gk/widgets/ctextdraw.h"
#include "objects/dynamicclassmgr.h"
#include "objects/stdmine.h"
#include "platform/clock.h"
#include "tests/client/sessionfixture.h"
#include "tests/support/buildpaths.h"
#include "tests/support/capturedlog.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"
#include "wgafnet/clientif.h"

namespace {

using sessiontest::kPlainClass;
using sessiontest::RunChunk;
using sessiontest::StateAt;

constexpr uint16_t kMineClass = 7;
constexpr uint16_t kServerOwner = 2;

// The program's lines, as the log's hook sees them.
struct SeenLines {
  std::vector<std::string> lines;
  size_t bytes = 0;
};
SeenLines* g_seen = nullptr;
void See(const char* text) {
  if (!g_seen || !text) return;
  g_seen->lines.emplace_back(text);
  g_seen->bytes += kestest::StampedLineBytes(text);
}

// The sample tree's interface script loads its modules with dofile: from the
// source tree's sample data here.
int SampleTreeDofile(lua_State* L) {
  const std::string path = kestest::SourceTreePath(std::string("tools/sampledata/") + luaL_checkstring(L, 1));
  const int base = lua_gettop(L);
  if (luaL_loadfile(L, path.c_str()) != 0) return lua_error(L);
  lua_call(L, 0, LUA_MULTRET);
  return lua_gettop(L) - base;
}

// What the sample script writes itself (its reports, and the program's
// lines its GameLog writes), kept in the state instead of written, and the
// wall clock it reads, which the test moves.
constexpr const char* kScriptOutput = R"(
  written, writtenLines, seconds = 0, {}, 0
  io.write = function(...)
    for i = 1, select('#', ...) do
      local text = tostring((select(i, ...)))
      written = written + #text
      writtenLines[#writtenLines + 1] = text
    end
  end
  io.flush = function() end
  os.time = function() return seconds end
)";

class SessionLogFlood : public sessiontest::SessionTest, public testing::WithParamInterface<std::tuple<int, int>> {
 protected:
  SessionLogFlood() {
    plat::FreezeClock(0x10000);
    g_object_manager->m_ClassDefs = &TheDynamicClassMGR();
    // Nothing here needs the calls recorded: the list would grow with the
    // packets.
    EXPECT_EQ(RunChunk(L(), "function record() end"), "");
    auto client = std::make_unique<WGAFClientInst>(&engine->m_events, engine.get(), kGameServerPort, false);
    m_client = client.get();
    engine->m_network = std::move(client);
    engine->m_objects.m_Network = m_client;
    g_seen = &m_seen;
    m_previousHook = SetLogLineHook(&See);
    // Two labels the scripts may show text in, as a dialog's would be drawn
    // at the next frame, in a font of one size made here.
    FontSizeRecord size;
    size.lineHeight = 16;
    for (FontGlyph& glyph : size.glyphs) glyph.advance = glyph.width = 8;
    m_font.m_sizeRecords.push_back(size);
    for (CTextDraw* label : {&m_chat, &m_console}) label->font = &m_font;
    lua_pushlightuserdata(L(), this);
    lua_pushcclosure(L(), &ShowInLabel, 1);
    lua_setglobal(L(), "ShowInLabel");
  }
  ~SessionLogFlood() override {
    // The scripts show text in the labels till the session's end.
    engine.reset();
    SetLogLineHook(m_previousHook);
    g_seen = nullptr;
    plat::ThawClock();
  }

  void LoadSampleScript() {
    lua_State* L = engine->m_lua;
    lua_pushcfunction(L, SampleTreeDofile);
    lua_setglobal(L, "dofile");
    const std::string path = kestest::SourceTreePath("tools/sampledata/ko/ko.lua");
    ASSERT_EQ(luaL_loadfile(L, path.c_str()), 0) << lua_tostring(L, -1);
    ASSERT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    ASSERT_EQ(RunChunk(L, kScriptOutput), "");
  }

  // The script's output so far: its bytes and its lines.
  double ScriptBytes() {
    lua_getglobal(L(), "written");
    const double bytes = lua_tonumber(L(), -1);
    lua_pop(L(), 1);
    return bytes;
  }
  std::vector<std::string> ScriptLines() { return sessiontest::GlobalList(L(), "writtenLines"); }

  // Packets for a minute and a second at rate a second, each parsed as
  // received, and the log's lines handed to the scripts after each, as the
  // next frame does; the script's wall clock keeps pace.
  void Flood(EventBuf& packet, int rate) {
    const int packets = 61 * rate;
    for (int i = 0; i < packets; ++i) {
      m_client->ParsePacket(&packet);
      DeliverScriptLogLines();
      plat::StepClock(static_cast<uint32_t>(1000 / rate));
      lua_pushnumber(L(), (i + 1) / rate);
      lua_setglobal(L(), "seconds");
    }
  }

  // ShowInLabel(which, text): the text in the label "chat" or "console",
  // drawn as the next frame draws it.
  static int ShowInLabel(lua_State* L) {
    auto* self = static_cast<SessionLogFlood*>(lua_touserdata(L, lua_upvalueindex(1)));
    CTextDraw& label = std::string(luaL_checkstring(L, 1)) == "chat" ? self->m_chat : self->m_console;
    label.SetText(luaL_checkstring(L, 2));
    label.Draw(&self->m_gl);
    return 0;
  }

  WGAFClientInst* m_client = nullptr;
  SeenLines m_seen;
  LogLineHook m_previousHook = nullptr;
  kestest::RecordingGKGL m_gl;
  GKFont m_font;
  CTextDraw m_chat, m_console;
};

void Add(EncodeBuffer& p, uint16_t serial, uint16_t classId, const EncodeBuffer& state) {
  p.PutByte(MSG_OBJECT_ADD, 1), p.PutShort(kServerOwner, 7), p.PutShort(serial, 8), p.PutShort(classId, 10);
  p.PutPacket(state, 12);
}

// A state at x = 3e7 padded to 1,900 bytes: a line as long as the server
// likes, were its bytes all shown.
EventBuf HugeState() {
  WGAFObject writer;
  writer.position = Float3{3.0e7f, 0, 0};
  EventBuf state;
  writer.WriteState(&state);
  while (state.m_ptr < 1900) state.PutByte(0x5A, 0);
  state.FinishWrite();
  return state;
}

// A mine's state at a huge position, carrying the id of its placer.
EventBuf HugeMineState() {
  ObjectDef* definition = g_object_manager->FindDef(kMineClass);
  EXPECT_NE(definition, nullptr);
  _object record;
  record.id = MakeObjectKey(kServerOwner, 1);
  record.classId = kMineClass;
  Object* made = definition ? definition->CreateInstance(&record) : nullptr;
  auto* mine = dynamic_cast<StdMine*>(made);
  EventBuf state;
  if (mine) {
    mine->position = Float3{3.0e7f, 0, 0};
    mine->m_owner_charid = 77;
    mine->WriteState(&state);
    mine->m_owner_charid = 0;
  }
  if (made) made->Release();
  state.FinishWrite();
  return state;
}

struct ProgramRoute {
  const char* name;
  // The lines the route writes once, each a count of the others.
  std::vector<std::string> starts;
  std::function<EventBuf()> packet;
  // What the session's scripts do with the messages, when not only record.
  const char* script = nullptr;
};

// A game event of the chat (kind 40) from the sender with the text.
void Chat(EncodeBuffer& p, const char* from, const std::string& text) {
  EventBuf event;
  event.PutByte(40, 2), event.PutString(from, 5), event.PutString(text.c_str(), 5);
  event.FinishWrite();
  p.PutByte(MSG_GAME_EVENT, 1), p.PutShort(3, 7), p.PutPacket(event, 13);
}

// A chat window of the plainest kind: each chat line in a label, and the
// log's lines in the console's, as the sample's interface shows them; the
// player's id as the server gave it at the login.
constexpr const char* kChatInALabel = R"(
  OE.SetID(9)
  function GameEvent(buffer)
    buffer:BeginRead()
    if buffer:GetUInt8(2) == 40 then
      local from, text = buffer:GetString(5), buffer:GetString(5)
      ShowInLabel('chat', from .. ': ' .. text)
    end
  end
  function GameLog(text) ShowInLabel('console', text) end
)";

// The most one line of a route and its count may cost the log in the
// minute: the line (a state's bytes shown cut to 32) and its count.
constexpr size_t kBytesAMinuteALine = 600;

const ProgramRoute kProgramRoutes[] = {
    {"huge add, 1,900-byte state",
     {"tried to add object (2:1) type (plain) with huge position: state of 1901 bytes: "},
     [] {
       EventBuf packet;
       Add(packet, 1, kPlainClass, HugeState());
       packet.PutByte(MSG_END, 1);
       packet.FinishWrite();
       return packet;
     }},
    {"add, then an update to a huge position",
     {"tried to update object (2:1) type (plain) with huge position: state of 1901 bytes: "},
     [] {
       EventBuf packet;
       Add(packet, 1, kPlainClass, StateAt(5, 0, 0));
       packet.PutByte(MSG_OBJECT_UPDATE, 1), packet.PutShort(kServerOwner, 7), packet.PutShort(1, 8);
       packet.PutPacket(HugeState(), 12);
       packet.PutByte(MSG_END, 1);
       packet.FinishWrite();
       return packet;
     }},
    {"12 mines at a huge position",
     {"tried to add object (2:1) type (mine) with huge position: state of ",
      "StdMine decor - m_owner_charid:77 - should have been cleaned up"},
     [] {
       EventBuf packet;
       const EventBuf state = HugeMineState();
       for (uint16_t serial = 1; serial <= 12; ++serial) Add(packet, serial, kMineClass, state);
       packet.PutByte(MSG_END, 1);
       packet.FinishWrite();
       return packet;
     }},
    // Lines that differ, each with a byte no font draws: the label shows
    // every one.
    {"3 chat lines with a control byte, each shown in a label",
     {"CTextDraw warning: trying to display character 1 0x01 ('?')"},
     [] {
       EventBuf packet;
       for (int i = 1; i <= 3; ++i) Chat(packet, "Dispatcher", "hi\x01 " + std::to_string(i));
       packet.PutByte(MSG_END, 1);
       packet.FinishWrite();
       return packet;
     },
     kChatInALabel},
};

TEST_P(SessionLogFlood, TheProgramsLinesCostTheSameBytesAMinuteWhateverThePacketRate) {
  const ProgramRoute& route = kProgramRoutes[std::get<0>(GetParam())];
  const int rate = std::get<1>(GetParam());
  SCOPED_TRACE(testing::Message() << route.name << " at " << rate << " packets a second");
  ASSERT_EQ(RunChunk(L(), R"(OManager.AddObjectDef(7, "mine", "StdMineClass", "Weapon", {proximity = "20"}))"), "");
  if (route.script) {
    ASSERT_EQ(RunChunk(L(), route.script), "");
  }
  EventBuf packet = route.packet();
  Flood(packet, rate);
  const std::vector<std::string> minute = m_seen.lines;
  const size_t bytes = m_seen.bytes;
  // The connection's end says the counts since, and so does the end of the
  // labels' font.
  engine->m_objects.m_Network = nullptr;
  engine->m_network.reset();
  m_font.HeldLines().End(g_game_log);

  ASSERT_EQ(minute.size(), 2 * route.starts.size()) << testing::PrintToString(minute);
  for (size_t i = 0; i < route.starts.size(); ++i) {
    const std::string& start = route.starts[i];
    EXPECT_EQ(minute[i].rfind(start, 0), 0u) << minute[i];
    EXPECT_EQ(minute[route.starts.size() + i].rfind("left out: ", 0), 0u) << minute[route.starts.size() + i];
    EXPECT_NE(minute[route.starts.size() + i].find(start), std::string::npos) << minute[route.starts.size() + i];
  }
  EXPECT_EQ(m_seen.lines.size(), 3 * route.starts.size()) << testing::PrintToString(m_seen.lines);
  EXPECT_LE(bytes, kBytesAMinuteALine * route.starts.size());
  std::printf("%s at %d packets a second: %zu bytes in the minute, %zu with the connection's end\n", route.name, rate,
              bytes, m_seen.bytes);
}

INSTANTIATE_TEST_SUITE_P(Routes, SessionLogFlood,
                         testing::Combine(testing::Range(0, static_cast<int>(std::size(kProgramRoutes))),
                                          testing::Values(10, 100)));

// The sample script's reports of what the server sends, held by kind.
struct ScriptRoute {
  const char* name;
  const char* report;  // the start of each whole report
  const char* kind;    // as its count names it
  // The most the kind may cost in a minute and a second: a few whole
  // reports, their count, and the next minute's first few.
  double bytes;
  int messages;  // a packet's
  std::function<void(EncodeBuffer&, int)> message;
};

const ScriptRoute kScriptRoutes[] = {
    {"removes of unknown objects", "ko: ObjectRemove 6 ", "ObjectRemove", 1200, 30,
     [](EncodeBuffer& p, int i) {
       p.PutByte(MSG_OBJECT_REMOVE, 1), p.PutShort(6, 7), p.PutShort(static_cast<uint32_t>(i + 1), 8);
     }},
    {"notifications", "ko: ServerNotify 70 (1 characters): n", "ServerNotify", 1200, 30,
     [](EncodeBuffer& p, int) {
       EventBuf text;
       text.PutString("n", 5);
       text.FinishWrite();
       p.PutByte(MSG_SERVER, 1), p.PutByte(70, 3), p.PutPacket(text, 15);
     }},
    {"weapon-fired events", "ko: weapon fired by 1 at 2", "weapon fired", 1200, 30,
     [](EncodeBuffer& p, int) {
       EventBuf event;
       event.PutByte(41, 2), event.PutShort(1, 0), event.PutShort(2, 0);
       event.FinishWrite();
       p.PutByte(MSG_GAME_EVENT, 1), p.PutShort(3, 7), p.PutPacket(event, 13);
     }},
    // The text's length is the server's: a report shows its first hundred
    // bytes.
    {"chat lines of 500 characters", "ko: chat from ", "chat", 3000, 3,
     [](EncodeBuffer& p, int) {
       const std::string text(500, 'w');
       EventBuf event;
       event.PutByte(40, 2), event.PutString("Dispatcher", 5), event.PutString(text.c_str(), 5);
       event.FinishWrite();
       p.PutByte(MSG_GAME_EVENT, 1), p.PutShort(3, 7), p.PutPacket(event, 13);
     }},
};

class SampleScriptLogFlood : public SessionLogFlood {};

TEST_P(SampleScriptLogFlood, TheSampleScriptsReportsCostTheSameBytesAMinuteWhateverThePacketRate) {
  const ScriptRoute& route = kScriptRoutes[std::get<0>(GetParam())];
  const int rate = std::get<1>(GetParam());
  SCOPED_TRACE(testing::Message() << route.name << " at " << rate << " packets a second");
  LoadSampleScript();
  // The player's id, as the server names it first.
  EventBuf id;
  {
    EventBuf event;
    event.PutByte(2, 2), event.PutShort(9, 0);
    event.FinishWrite();
    id.PutByte(MSG_GAME_EVENT, 1), id.PutShort(0, 7), id.PutPacket(event, 13);
    id.PutByte(MSG_END, 1);
    id.FinishWrite();
    m_client->ParsePacket(&id);
  }
  const double before = ScriptBytes();
  EventBuf packet;
  for (int i = 0; i < route.messages; ++i) route.message(packet, i);
  packet.PutByte(MSG_END, 1);
  packet.FinishWrite();
  Flood(packet, rate);
  const double bytes = ScriptBytes() - before;

  int whole = 0, counts = 0;
  const std::string countStart = std::string("ko: left out: "), countEnd = std::string(" more ") + route.kind + " reports\n";
  for (const std::string& line : ScriptLines()) {
    whole += line.rfind(route.report, 0) == 0;
    counts += line.rfind(countStart, 0) == 0 && line.size() > countEnd.size() &&
              line.compare(line.size() - countEnd.size(), countEnd.size(), countEnd) == 0;
  }
  // A minute's few whole reports and their count, then the next minute's.
  EXPECT_EQ(whole, 16) << testing::PrintToString(ScriptLines());
  EXPECT_EQ(counts, 1) << testing::PrintToString(ScriptLines());
  EXPECT_LE(bytes, route.bytes);
  std::printf("%s at %d packets a second: %.0f bytes of the script's in the minute\n", route.name, rate, bytes);
}

INSTANTIATE_TEST_SUITE_P(Routes, SampleScriptLogFlood, testing::Combine(testing::Range(0, 4), testing::Values(10, 100)));

}  // namespace
