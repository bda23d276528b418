/*
 * Plays the part of a graphics driver in tests: a driver call becomes a line of text, is stored
 * with the id of its thread, and is answered from what the test scripted or from state kept in
 * Impl. Call formats the arguments with Impl::Text and passes the line to Log; the same line is
 * then the key under which Scripted looks for an answer. Setters store plain values which the
 * matching getters use as their fallback. One mutex that is not recursive guards Impl, so methods
 * let go of it before they use Call, Log, NameOf or an answer helper.
 */
#include "tests/support/recordinggkgl/recordinggkgl.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <type_traits>

#include "gk/gimage.h"
#include "gk/scene/gklight.h"
#include "gk/supervisor/supermat.h"
#include "platform/threads.h"
#include "tests/support/recordinggkgl/recordingformat.h"
#include "tests/support/recordinggkgl/recordingobjects.h"

namespace kestest {

using recordingformat::Digest;
using recordingformat::Floats;
using recordingformat::Number;

// The recorder's whole state. The functions in here take no lock themselves: where they touch
// shared members, as Name and Make do with the names, the caller must hold the mutex.
struct RecordingGKGL::Impl {
  mutable std::mutex mutex;
  std::vector<std::string> log;
  // Runs parallel to log: entry i is the thread that logged line i. Both grow in Log and are
  // emptied in ClearCalls, under one hold of the mutex.
  std::vector<uint64_t> threads;
  // The key is a whole line, such as "SetCursorVisible(1)", or a bare method name. Each key has a
  // queue that Scripted works through from the front.
  std::map<std::string, std::deque<GKGLAnswer>> answers;
  // A deque, because emplace_back leaves its earlier strings where they are. A growing vector
  // would move them, and the pointers that TextAnswer gave out could dangle.
  std::deque<std::string> texts;  // keeps answered texts alive
  // Mutable, like the mutex and the counter below, because the const function Name enters a
  // pointer it has not met before.
  mutable std::map<const void*, std::string> names;
  mutable int unnamed = 0;
  // The kinds count separately, so the first texture is tex1 and the first vertex buffer vb1.
  // Vertex and pixel effects share kind 4 and so one fx series.
  int made[5] = {};  // textures, vertex, index, constant buffers, effects
  bool keepTexels = false;
  bool keepCalls = true;

  // These vectors own what the Create methods make, and nothing is taken out before Impl goes. So
  // the address of a freed object is not given to a new one, and its name in the log stays
  // unambiguous.
  std::vector<std::unique_ptr<RecordingTexture>> textures;
  std::vector<std::unique_ptr<GKGLVB>> vbs;
  std::vector<std::unique_ptr<GKGLIB>> ibs;
  std::vector<std::unique_ptr<GKGLCB>> cbs;
  std::vector<std::unique_ptr<GKGLEffect>> effects;
  std::vector<std::string> effectParameters;

  std::string description = "RecordingGKGL";
  std::vector<ModeRecord> modes{{1024, 768, 32, 2, 0}, {640, 480, 32, 2, 0}};
  // The label texts own the characters; labels holds the bare pointers to them that modeList
  // passes on.
  std::vector<std::string> labelTexts;
  std::vector<char*> labels;
  ModeList modeList;
  // An index into modes, or -1 while no mode is set: at the start and after CloseDisplay.
  int32_t mode = -1;
  std::string clipboard;
  std::vector<uint8_t> frame;
  OptionTable optionTable;
  std::map<int32_t, int32_t> options;

  float fieldOfView = 60, nearPlane = 1, farPlane = 20000, aspect = 1;
  float ambient[3] = {0.3f, 0.3f, 0.3f};
  Float3 eye{0, 0, 0}, forward{0, 0, 1}, up{0, 1, 0};
  float viewport[4] = {0, 0, 1, 1}, scissor[4] = {}, origin[2] = {};
  float fogColor[4] = {};
  int32_t fogOn = 0;
  // Borrowed pointers, not owned. A null entry is a free slot, which is how AddLight finds room.
  GKLight* lights[8] = {};
  // Sums over the draws since the last BeginScene.
  int32_t triangles = 0, vertices = 0, draws = 0;

  // Must run after each change of description or modes, because modeList holds bare pointers into
  // them and into the labels, and an assignment can move that memory.
  void RebuildModeList() {
    labelTexts.clear();
    labels.clear();
    // All texts are built before the first pointer is taken. A push_back that makes the vector
    // grow moves the strings, and a short string carries its characters inside itself, so earlier
    // pointers would dangle.
    for (const ModeRecord& m : modes) labelTexts.push_back(std::to_string(m.width) + "x" + std::to_string(m.height));
    for (std::string& t : labelTexts) labels.push_back(t.data());
    modeList.description = description.c_str();
    modeList.labels = labels.data();
    modeList.modes = modes.data();
    modeList.count = static_cast<int32_t>(modes.size());
  }

  // Gives a pointer the same name each time. One not seen before is entered as p1, p2 and so on in
  // order of first appearance, which keeps addresses, different in each run, out of the log.
  std::string Name(const void* p) const {
    if (!p) return "null";
    auto it = names.find(p);
    if (it != names.end()) return it->second;
    return names[p] = "p" + std::to_string(++unnamed);
  }
  // Names a new object and counts it. This replaces a name the same address may have had before,
  // such as a p name.
  std::string Make(const void* p, int kind, const char* prefix) {
    return names[p] = prefix + std::to_string(++made[kind]);
  }
  // The name that the next Make of this kind will give, without counting it. Objects that take
  // their name in the constructor need it before they have an address; Make must follow under the
  // same hold of the mutex, with the same kind and prefix.
  std::string Next(int kind, const char* prefix) const { return prefix + std::to_string(made[kind] + 1); }

  // --- Argument texts.
  std::string Text(int32_t v) const { return std::to_string(v); }
  std::string Text(uint32_t v) const { return std::to_string(v); }
  std::string Text(uintptr_t v) const { return std::to_string(v); }
  std::string Text(bool v) const { return v ? "1" : "0"; }
  std::string Text(float v) const { return Number(v); }
  // The quotes tell the text "null" from a null pointer, which is written without them.
  std::string Text(const char* s) const { return s ? "\"" + std::string(s) + "\"" : "null"; }
  // Reads three floats in a row starting at x, so this rests on x, y and z lying next to each
  // other in that order. The quaternion below does the same with four.
  std::string Text(const Float3* v) const { return Floats(v ? &v->x : nullptr, 3); }
  std::string Text(const Quat* q) const { return Floats(q ? &q->x : nullptr, 4); }
  std::string Text(const Matrix4* m) const { return Floats(m ? &m->m[0][0] : nullptr, 16, '[', ']'); }
  // Size and format only, not the pixels: two images that agree in these give the same line, and
  // so the same key for a scripted answer.
  std::string Text(GImage* image) const {
    if (!image) return "null";
    return "image " + std::to_string(image->width) + "x" + std::to_string(image->height) + " format " +
           std::to_string(image->format);
  }
  // Describes the arrays by digests of their contents, so the same geometry at another address
  // gives the same text, and a changed vertex shows as a different digest.
  std::string Text(GKPrimitive* p) const {
    if (!p) return "null";
    // A negative count becomes 0. Converted directly, -1 would turn into an enormous length and
    // Digest would read far past the array.
    const uint64_t n = p->count > 0 ? uint64_t(p->count) : 0;
    std::string s = "{type " + std::to_string(p->type) + " count " + std::to_string(p->count);
    // Positions take 12 bytes a vertex and colours 16, so 3 vertices are digested over 36 and 48
    // bytes. The arrays must really hold count entries, since Digest reads them to the end.
    if (p->Kind() <= kPrimSpriteArrays) {
      s += " pos " + Digest(p->positions, n * 12);
      s += " col " + Digest(p->colours, n * 16);
    }
    if (p->IsSprites())
      s += " size " + Number(p->spriteSize) + " sizes " + Digest(p->sizes, n * 4) + " rot " +
           Digest(p->rotations, n * 4);
    // Indices are 16 bits wide: 6 of them are digested over 12 bytes. A negative indexCount is
    // logged as it is but digested as length 0.
    if (p->IsIndexed())
      s += " idx " + std::to_string(p->indexCount) + " " +
           Digest(p->indices, p->indexCount > 0 ? uint64_t(p->indexCount) * 2 : 0);
    if (p->HasTexCoords()) {
      // One set of texture coordinates is 8 bytes a vertex; with the kPrimTwoTexCoordSets bit in
      // the type it is 16.
      s += " tex " + Digest(p->texcoords, n * ((p->type & kPrimTwoTexCoordSets) ? 16 : 8));
      s += " nrm " + Digest(p->normals, n * 12);
    }
    return s + "}";
  }
  // A material by what a driver reads of it: programs, the driver texture
  // of each slot, colours, values and flags.
  std::string Text(SuperMaterial* m) const {
    if (!m) return "null";
    std::string s =
        "{prog " + Name(m->fragmentProgram) + " " + Name(m->vertexProgram) + " " + Name(m->pairProgram) + " tex";
    // An empty slot is written as "-", while a slot whose texture has no driver handle yet is
    // written as "null", so a test can tell the two apart.
    for (const SuperTexture* t : m->textures) s += " " + (t ? Name(t->handle) : std::string("-"));
    s += " diffuse " + Floats(m->diffuse, 4) + " ambient " + Floats(m->ambient, 4) + " specular " +
         Floats(m->specular, 4) + " extra " + Floats(m->extra, 4) + " exp " + Number(m->specularExponent) + " illum " +
         Number(m->selfIllumination) + " flags " + std::to_string(m->flags) + "}";
    return s;
  }
  // A light by its values.
  std::string Text(GKLight* l) const {
    // The values are copied into the text at the time of the call, so changing the light
    // afterwards does not alter lines already logged.
    if (!l) return "null";
    return "{type " + std::to_string(l->m_lighttype) + " pos " + Floats(&l->m_pos.x, 3) + " orient " +
           Floats(&l->m_orient.x, 4) + " colour " + Floats(l->m_lightcolor, 3) + " range " + Number(l->m_range) +
           " falloff " + Floats(l->m_falloff, 3) + " cone " + Number(l->m_coneangle) + " spot " + Floats(l->m_spot, 2) +
           "}";
  }
  // Takes the pointers that have no overload of their own, such as buffers, effects and void*, and
  // writes them by name. Where an overload above matches equally well, the language prefers it to
  // this template.
  template <class T>
  std::string Text(T* p) const {
    return Name(p);
  }
};

namespace {

// A buffer's (or the vertex primitive's) share of the frame counters.
int32_t TrianglesOf(int32_t kind, int32_t count, int32_t indexCount) {
  // A strip of n vertices makes n - 2 triangles: 5 give 3, and 2 or fewer give 0 rather than a
  // negative number. An indexed list of 36 indices gives 12. A kind not listed adds no triangles,
  // though its vertices still go into the vertex sum.
  switch (kind) {
    case kPrimTriangleStrip:
      return count > 2 ? count - 2 : 0;
    case kPrimIndexedTriangleList:
      return indexCount / 3;
    case kPrimIndexedTriangleStrip:
      return indexCount > 2 ? indexCount - 2 : 0;
    default:
      return 0;
  }
}

// Compares the squared length, so vectors shorter than about 0.001 give a default Float3 instead
// of a division by nearly zero. A vector of length 2 has the square 4 and is scaled by 0.5.
Float3 Normalised(Float3 v) {
  const float l = LengthSquared(v);
  return l < 0.000001f ? Float3{} : v * (1.0f / std::sqrt(l));
}

}  // namespace

// Fills the mode list at once, so that GetModeList has the two default modes even if the test
// never calls SetModes. No lock is needed, as no other thread can know the object yet.
RecordingGKGL::RecordingGKGL(GKWindowHandle window) : CWinDisplay(window), m_impl(std::make_unique<Impl>()) {
  m_impl->RebuildModeList();
}

// Defined here because the unique_ptr needs the complete Impl to delete it. With Impl go the
// objects and texts the recorder handed out, so their pointers must not be used after this.
RecordingGKGL::~RecordingGKGL() = default;

// Builds the line from the name and the arguments, each through the Text overload of its type:
// mode 1 with the caption demo gives SetMode(1, "demo"). The result is both the log entry and the
// key for a scripted answer, so a change of notation also changes the keys tests must use.
template <class... Args>
std::string RecordingGKGL::Call(const char* name, const Args&... args) {
  std::string line = name;
  line += '(';
  {
    // Formatting needs the mutex because Name may enter a new pointer. The scope closes before
    // Log, which takes the same mutex and would otherwise block on it.
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    // With recording off the arguments are not formatted, which saves the digests. The line is
    // then the name with empty parentheses, so answers queued under the bare name still apply, but
    // not those keyed by a line with arguments.
    if (!m_impl->keepCalls) return line + ')';
    bool first = true;
    (void)first;
    ((line += (first ? "" : ", ") + m_impl->Text(args), first = false), ...);
  }
  line += ')';
  return Log(line);
}

// Also used directly by methods whose arguments Call would not write in a useful way. The line
// comes back even when it is not kept, because callers still need it to look for an answer.
std::string RecordingGKGL::Log(const std::string& line) {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  if (!m_impl->keepCalls) return line;
  m_impl->log.push_back(line);
  m_impl->threads.push_back(plat::CurrentThreadId());
  return line;
}

// Returns a copy made under the mutex, so a test can walk through it while other threads go on
// logging.
std::vector<std::string> RecordingGKGL::Calls() const {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  return m_impl->log;
}

std::vector<uint64_t> RecordingGKGL::CallThreads() const {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  return m_impl->threads;
}

// The name must be followed by the opening parenthesis, so "GetMode" does not also find
// GetModeList lines. The search runs over the copy from Calls and needs no lock of its own.
std::vector<std::string> RecordingGKGL::CallsNamed(const std::string& name) const {
  std::vector<std::string> out;
  for (const std::string& line : Calls())
    if (line.compare(0, name.size(), name) == 0 && line.size() > name.size() && line[name.size()] == '(')
      out.push_back(line);
  return out;
}

size_t RecordingGKGL::Count(const std::string& name) const { return CallsNamed(name).size(); }

// Names and their counters stay: a texture made as tex1 is still tex1 in later lines, and the next
// one is tex2. Queued answers stay as well.
void RecordingGKGL::ClearCalls() {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->log.clear();
  m_impl->threads.clear();
}

void RecordingGKGL::KeepCalls(bool on) {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->keepCalls = on;
}

// Adds to the end of the key's queue, so several calls script a sequence of answers.
void RecordingGKGL::Answer(const std::string& key, GKGLAnswer value) {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->answers[key].push_back(std::move(value));
}

// Leaves the stored texts alone, so text pointers that TextAnswer has already returned stay valid.
void RecordingGKGL::ClearAnswers() {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->answers.clear();
}

// Finds the answer for a line and returns a copy, which the caller can use after the mutex is
// released. No value means that nothing is scripted and the caller uses its own fallback.
std::optional<GKGLAnswer> RecordingGKGL::Scripted(const std::string& line) {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  auto it = m_impl->answers.find(line);
  // The whole line goes before the bare name: an answer for "GetOption(5)" serves that code, and
  // one for "GetOption" the other codes.
  if (it == m_impl->answers.end()) it = m_impl->answers.find(line.substr(0, line.find('(')));
  if (it == m_impl->answers.end() || it->second.empty()) return std::nullopt;
  GKGLAnswer answer = it->second.front();
  // The last answer is not removed but repeats: with 1 and then 0 queued for Present, successive
  // calls get 1, 0, 0, 0. A single answer therefore holds until another is added or ClearAnswers
  // is called.
  if (it->second.size() > 1) it->second.pop_front();
  return answer;
}

// A scripted double is cut towards zero, so 2.7 becomes 2. An answer of another type gives the
// fallback, but Scripted has already moved the queue on by then.
int64_t RecordingGKGL::IntAnswer(const std::string& line, int64_t fallback) {
  auto a = Scripted(line);
  if (!a) return fallback;
  if (auto* i = std::get_if<int64_t>(&*a)) return *i;
  if (auto* d = std::get_if<double>(&*a)) return static_cast<int64_t>(*d);
  return fallback;
}

// The counterpart of IntAnswer: a double is taken as it is and an integer is converted, so a test
// may script 60 for a field of view.
double RecordingGKGL::FloatAnswer(const std::string& line, double fallback) {
  auto a = Scripted(line);
  if (!a) return fallback;
  if (auto* d = std::get_if<double>(&*a)) return *d;
  if (auto* i = std::get_if<int64_t>(&*a)) return static_cast<double>(*i);
  return fallback;
}

// Overwrites the start of out with a scripted list and returns whether there was one. A list of 2
// for n = 4 changes out[0] and out[1] and still returns true; the rest keeps its values, which is
// why callers that have defaults write them to out first.
bool RecordingGKGL::FillFloats(const std::string& line, float* out, size_t n) {
  auto a = Scripted(line);
  auto* v = a ? std::get_if<std::vector<float>>(&*a) : nullptr;
  if (!v || !out) return false;
  for (size_t i = 0; i < n && i < v->size(); ++i) out[i] = (*v)[i];
  return true;
}

// A scripted string is stored in texts, so the pointer returned lives as long as the recorder.
// Scripted has released the mutex by the time it is taken again here.
const char* RecordingGKGL::TextAnswer(const std::string& line, const char* fallback) {
  auto a = Scripted(line);
  if (!a) return fallback;
  if (auto* s = std::get_if<std::string>(&*a)) {
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    return m_impl->texts.emplace_back(*s).c_str();
  }
  // A scripted pointer is passed on unchanged and may be null, so a test can ask for a null result
  // even where the fallback is a text. Its memory stays with the test.
  if (auto* p = std::get_if<void*>(&*a)) return static_cast<const char*>(*p);
  return fallback;
}

// Takes the mutex, so it must not be called with it held. Asking for an unknown pointer enters it
// and uses up the next p number.
std::string RecordingGKGL::NameOf(const void* pointer) const {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  return m_impl->Name(pointer);
}

// The list points into the description's characters, so it is built anew after the assignment.
void RecordingGKGL::SetDescription(const std::string& description) {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->description = description;
  m_impl->RebuildModeList();
}

void RecordingGKGL::SetModes(const std::vector<ModeRecord>& modes) {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->modes = modes;
  m_impl->RebuildModeList();
}

// Effects are given the address of this vector when they are created, so the names are replaced in
// place.
void RecordingGKGL::SetEffectParameters(std::vector<std::string> names) {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->effectParameters = std::move(names);
}

// Calls the handler on the caller's thread, without the mutex and without a log line of its own.
// The handler can therefore call the recorder, and what it calls there is logged. With no handler
// set nothing happens; the other Fire methods work the same way.
void RecordingGKGL::FireChar(int32_t code) {
  if (m_charCallback) m_charCallback(code, m_charUser);
}
void RecordingGKGL::FireKey(int32_t key, int32_t pressed, int32_t modifiers) {
  if (m_keyCallback) m_keyCallback(key, pressed, modifiers, m_keyUser);
}
// The two zeros are the callback's third and fourth arguments, which a test cannot choose here.
void RecordingGKGL::FireMotion(float x, float y, int32_t flags) {
  if (m_motionCallback) m_motionCallback(x, y, 0, 0, flags, m_motionUser);
}
void RecordingGKGL::FireMouse(int32_t code, float x, float y, int32_t modifiers) {
  if (m_mouseCallback) m_mouseCallback(code, x, y, 0, 0, modifiers, m_mouseUser);
}
void RecordingGKGL::FireDeviceReset() {
  if (m_deviceResetCallback) m_deviceResetCallback(m_deviceResetUser);
}
void RecordingGKGL::FireResourcesReloaded() {
  if (m_reloadedCallback) m_reloadedCallback(m_reloadedUser);
}

// --- Slots 0 to 69.

char* RecordingGKGL::GetClipboardText() {
  const std::string line = Call("GetClipboardText");
  // The scripted text belongs to the recorder, so the caller gets a strdup copy: FreeClipboardText
  // passes what it receives to free. TextAnswer runs before the lock because it takes the mutex
  // itself.
  if (const char* scripted = TextAnswer(line, nullptr)) return strdup(scripted);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // An empty clipboard gives null rather than an empty text.
  return m_impl->clipboard.empty() ? nullptr : strdup(m_impl->clipboard.c_str());
}

void RecordingGKGL::FreeClipboardText(char* text) {
  // Logs the pointer's name, not its text, because a char* that is not const fits the general Text
  // template better than the const char* overload. It comes before the free, while the pointer is
  // still valid.
  Call("FreeClipboardText", text);
  std::free(text);
}

int32_t RecordingGKGL::SetClipboardText(const char* text, uint32_t length) {
  // The text need not end in a zero; length says how much counts. "hello" with length 3 is logged
  // as SetClipboardText("hel", 3), which is why the line is built by hand from a copy cut to that
  // length.
  const std::string line = Log("SetClipboardText(" + m_impl->Text(text ? std::string(text, length).c_str() : nullptr) +
                               ", " + std::to_string(length) + ")");
  {
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    // A null text empties the clipboard, so that the next unscripted GetClipboardText returns
    // null.
    m_impl->clipboard = text ? std::string(text, length) : std::string();
  }
  return static_cast<int32_t>(IntAnswer(line, 1));
}

ModeList* RecordingGKGL::GetModeList() {
  Call("GetModeList");
  // The list belongs to the recorder and stays at the same address, but SetModes and
  // SetDescription replace the pointers inside it, so a caller should not hold on to those across
  // such a call.
  return &m_impl->modeList;
}

int32_t RecordingGKGL::GetVideoMemory() { return static_cast<int32_t>(IntAnswer(Call("GetVideoMemory"), 0x10000000)); }

int32_t RecordingGKGL::SetMode(int32_t mode, const char* caption) {
  const std::string line = Call("SetMode", mode, caption);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // An index outside the list fails with 0 and leaves the mode and the size as they were. With the
  // default list 0 and 1 are accepted, and 1 sets 640 by 480.
  if (mode < 0 || mode >= static_cast<int32_t>(m_impl->modes.size())) return 0;
  m_impl->mode = mode;
  // LockFrame and GetRenderSize work from these members, so their results follow the mode set
  // last.
  m_width = static_cast<int32_t>(m_impl->modes[mode].width);
  m_height = static_cast<int32_t>(m_impl->modes[mode].height);
  m_bits = static_cast<uint8_t>(m_impl->modes[mode].bitsPerPixel);
  return 1;
}

int32_t RecordingGKGL::GetMode() {
  const std::string line = Call("GetMode");
  int32_t mode;
  {
    // The scope ends before IntAnswer, which locks the same mutex in Scripted. The getters below
    // that use a unique_lock unlock it early for the same reason.
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    mode = m_impl->mode;
  }
  return static_cast<int32_t>(IntAnswer(line, mode));
}

void RecordingGKGL::CloseDisplay() {
  Call("CloseDisplay");
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // Only the index is reset; width and height keep the values of the last mode.
  m_impl->mode = -1;
}

int32_t RecordingGKGL::Reserved9(int32_t a, int32_t b, int32_t c) {
  return static_cast<int32_t>(IntAnswer(Call("Reserved9", a, b, c), 1));
}
int32_t RecordingGKGL::HideCursor() { return static_cast<int32_t>(IntAnswer(Call("HideCursor"), 1)); }
int32_t RecordingGKGL::SetCursorVisible(bool visible) {
  return static_cast<int32_t>(IntAnswer(Call("SetCursorVisible", visible), 1));
}

int32_t RecordingGKGL::SetMouseCapture(int32_t on) {
  Call("SetMouseCapture", on);
  m_mouseCaptured = on;
  return on;
}

int32_t RecordingGKGL::EnableCharEvents(int32_t on) {
  Call("EnableCharEvents", on);
  m_charEvents = on;
  return on;
}

int32_t RecordingGKGL::Present() { return static_cast<int32_t>(IntAnswer(Call("Present"), 1)); }
void RecordingGKGL::Flush() { Call("Flush"); }
// Without a scripted text the result is null. Keying the answer by the line with the quoted
// keyword lets a test answer different keywords differently.
const char* RecordingGKGL::Query(const char* keyword) { return TextAnswer(Call("Query", keyword), nullptr); }

int32_t RecordingGKGL::GetTriangleCount() {
  const std::string line = Call("GetTriangleCount");
  std::unique_lock<std::mutex> hold(m_impl->mutex);
  // Copied out first, so that the mutex is free when IntAnswer needs it. A scripted answer
  // replaces only the number returned, and the counter goes on by itself.
  const int32_t n = m_impl->triangles;
  hold.unlock();
  return static_cast<int32_t>(IntAnswer(line, n));
}

int32_t RecordingGKGL::GetVertexCount() {
  const std::string line = Call("GetVertexCount");
  std::unique_lock<std::mutex> hold(m_impl->mutex);
  const int32_t n = m_impl->vertices;
  hold.unlock();
  return static_cast<int32_t>(IntAnswer(line, n));
}

int32_t RecordingGKGL::GetDrawCount() {
  const std::string line = Call("GetDrawCount");
  std::unique_lock<std::mutex> hold(m_impl->mutex);
  const int32_t n = m_impl->draws;
  hold.unlock();
  return static_cast<int32_t>(IntAnswer(line, n));
}

void RecordingGKGL::SetFieldOfView(float degrees) {
  Call("SetFieldOfView", degrees);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->fieldOfView = degrees;
}
void RecordingGKGL::SetAspect(float factor) {
  Call("SetAspect", factor);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->aspect = factor;
}
void RecordingGKGL::SetProjectionOffset(const Float3* scale, const Float3* offset) {
  // Logged but not stored, like SetOrthographic below: neither has any effect on what the getters
  // return.
  Call("SetProjectionOffset", scale, offset);
}
void RecordingGKGL::SetNearPlane(float distance) {
  Call("SetNearPlane", distance);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->nearPlane = distance;
}
void RecordingGKGL::SetFarPlane(float distance) {
  Call("SetFarPlane", distance);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->farPlane = distance;
}
void RecordingGKGL::SetOrthographic(const Float3* min, const Float3* max) { Call("SetOrthographic", min, max); }

void RecordingGKGL::SetAmbientColor(float r, float g, float b) {
  Call("SetAmbientColor", r, g, b);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->ambient[0] = r, m_impl->ambient[1] = g, m_impl->ambient[2] = b;
}

void RecordingGKGL::GetAmbientColor(float* r, float* g, float* b) {
  const std::string line = Call("GetAmbientColor");
  float c[3];
  {
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    // The stored colour is the default and FillFloats writes over it, so a scripted list of one
    // number changes red alone. Each of the three result pointers may be null.
    std::memcpy(c, m_impl->ambient, sizeof c);
  }
  FillFloats(line, c, 3);
  if (r) *r = c[0];
  if (g) *g = c[1];
  if (b) *b = c[2];
}

float RecordingGKGL::GetFieldOfView() {
  const std::string line = Call("GetFieldOfView");
  std::unique_lock<std::mutex> hold(m_impl->mutex);
  const float v = m_impl->fieldOfView;
  hold.unlock();
  return static_cast<float>(FloatAnswer(line, v));
}
float RecordingGKGL::GetNearPlane() {
  const std::string line = Call("GetNearPlane");
  std::unique_lock<std::mutex> hold(m_impl->mutex);
  const float v = m_impl->nearPlane;
  hold.unlock();
  return static_cast<float>(FloatAnswer(line, v));
}
float RecordingGKGL::GetFarPlane() {
  const std::string line = Call("GetFarPlane");
  std::unique_lock<std::mutex> hold(m_impl->mutex);
  const float v = m_impl->farPlane;
  hold.unlock();
  return static_cast<float>(FloatAnswer(line, v));
}

uint32_t RecordingGKGL::PackColor(uint32_t rgb) {
  Call("PackColor", rgb);
  // The result comes from the base class, so scripted answers do not apply to the two colour
  // conversions.
  return GKGL::PackColor(rgb);
}
uint32_t RecordingGKGL::UnpackColor(uint32_t pixel, int32_t bits) {
  Call("UnpackColor", pixel, bits);
  return GKGL::UnpackColor(pixel, bits);
}

void* RecordingGKGL::LockFrame(int32_t* pitch) {
  const std::string line = Call("LockFrame");
  // A scripted pointer is returned at once, null included, which lets a test play a failed lock.
  // The pitch is not written in that case.
  if (auto a = Scripted(line))
    if (auto* p = std::get_if<void*>(&*a)) return *p;
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // Before the first SetMode, when the size is not positive, a 4 by 4 frame stands in, so the
  // buffer is not empty.
  const int32_t w = m_width > 0 ? m_width : 4, h = m_height > 0 ? m_height : 4;
  // Four bytes a pixel, cleared on each lock: 640 by 480 gives a pitch of 2560 and 1228800 bytes.
  // The memory is the recorder's, and the next LockFrame may move it.
  m_impl->frame.assign(static_cast<size_t>(w) * h * 4, 0);
  if (pitch) *pitch = w * 4;
  return m_impl->frame.data();
}

int32_t RecordingGKGL::UnlockFrame() { return static_cast<int32_t>(IntAnswer(Call("UnlockFrame"), 1)); }
void RecordingGKGL::SaveScreenshot(const char* fileName) { Call("SaveScreenshot", fileName); }
int32_t RecordingGKGL::Clear(int32_t flags) { return static_cast<int32_t>(IntAnswer(Call("Clear", flags), 1)); }
void RecordingGKGL::SetClearColor(float r, float g, float b, float a) { Call("SetClearColor", r, g, b, a); }
void RecordingGKGL::SetClearDepth(float depth) { Call("SetClearDepth", depth); }
void RecordingGKGL::SetClearStencil(int32_t value) { Call("SetClearStencil", value); }

void RecordingGKGL::SetCharCallback(GKCharCallback callback, void* user) {
  // Written by hand since a function pointer does not convert to the const void* that Name takes.
  // The line says only whether a callback and a user pointer were given. The base class then keeps
  // both, for this and the setters below.
  Log(std::string("SetCharCallback(") + (callback ? "fn" : "null") + ", " + (user ? "user" : "null") + ")");
  GKGL::SetCharCallback(callback, user);
}
void RecordingGKGL::SetKeyCallback(GKKeyCallback callback, void* user) {
  Log(std::string("SetKeyCallback(") + (callback ? "fn" : "null") + ", " + (user ? "user" : "null") + ")");
  GKGL::SetKeyCallback(callback, user);
}
void RecordingGKGL::SetMotionCallback(GKMotionCallback callback, void* user) {
  Log(std::string("SetMotionCallback(") + (callback ? "fn" : "null") + ", " + (user ? "user" : "null") + ")");
  GKGL::SetMotionCallback(callback, user);
}
void RecordingGKGL::SetMouseCallback(GKMouseCallback callback, void* user) {
  Log(std::string("SetMouseCallback(") + (callback ? "fn" : "null") + ", " + (user ? "user" : "null") + ")");
  GKGL::SetMouseCallback(callback, user);
}
void RecordingGKGL::SetDeviceResetCallback(GKDeviceResetCallback callback, void* user) {
  Log(std::string("SetDeviceResetCallback(") + (callback ? "fn" : "null") + ", " + (user ? "user" : "null") + ")");
  GKGL::SetDeviceResetCallback(callback, user);
}
void RecordingGKGL::SetResourcesReloadedCallback(GKReloadedCallback callback, void* user) {
  Log(std::string("SetResourcesReloadedCallback(") + (callback ? "fn" : "null") + ", " + (user ? "user" : "null") +
      ")");
  GKGL::SetResourcesReloadedCallback(callback, user);
}

int32_t RecordingGKGL::ProcessInput(int32_t value) {
  return static_cast<int32_t>(IntAnswer(Call("ProcessInput", value), 1));
}
int32_t RecordingGKGL::PumpMessages(int32_t wait) {
  return static_cast<int32_t>(IntAnswer(Call("PumpMessages", wait), 1));
}
int32_t RecordingGKGL::IsValid() { return static_cast<int32_t>(IntAnswer(Call("IsValid"), 1)); }

GKGLTexture* RecordingGKGL::CreateTexture(GImage* image, int32_t flags) {
  const std::string line = Call("CreateTexture", image, flags);
  // A scripted pointer replaces the whole creation: no record is made and no tex number is used
  // up. A scripted null plays a failed creation. The other Create methods check in the same way.
  if (auto a = Scripted(line))
    if (auto* p = std::get_if<void*>(&*a)) return static_cast<GKGLTexture*>(*p);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  auto texture = std::make_unique<RecordingTexture>();
  // Without an image a record of size 0 by 0 is still made and returned, so null comes back only
  // when scripted.
  texture->width = image ? image->width : 0;
  texture->height = image ? image->height : 0;
  texture->flags = flags;
  texture->format = image ? image->format : 0;
  // Texels are copied only on request and only where the length below describes the data, that is
  // for images of whole texels of 1 to 8 bytes each. The formats excluded by name get a record
  // without texels.
  if (m_impl->keepTexels && image && image->ptr && image->shift >= 0 && image->shift <= 3 &&
      image->format != GIMAGE_DDS && image->format != GIMAGE_PVR && image->format != GIMAGE_KTX &&
      image->format != GIMAGE_ASTC && image->format != GIMAGE_ARRAY && image->format != GIMAGE_4bit &&
      image->width > 0 && image->height > 0) {
    const auto* bytes = static_cast<const uint8_t*>(image->ptr);
    // The shift turns texels into bytes: 64 by 32 with shift 2 is 2048 << 2 = 8192 bytes. The copy
    // lets the test look at them after the image has gone.
    texture->texels.assign(bytes, bytes + ((size_t(image->width) * size_t(image->height)) << image->shift));
  }
  // The handle is just the record's address under another type and must not be read as a
  // GKGLTexture. Moving the unique_ptr into the vector afterwards does not move the record, so
  // handle and name remain right.
  auto* handle = reinterpret_cast<GKGLTexture*>(texture.get());
  texture->name = m_impl->Make(handle, 0, "tex");
  m_impl->textures.push_back(std::move(texture));
  return handle;
}

void RecordingGKGL::KeepTexels(bool on) {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // Takes effect for textures created from now on; existing records keep what they have.
  m_impl->keepTexels = on;
}

// Compares addresses and does not read through the pointer, so any value may be asked for; a
// pointer that no record has gives null. Textures already passed to FreeTexture are still found.
// The record stays the recorder's.
const RecordingTexture* RecordingGKGL::TextureRecord(const GKGLTexture* texture) const {
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  for (const auto& t : m_impl->textures)
    if (reinterpret_cast<const GKGLTexture*>(t.get()) == texture) return t.get();
  return nullptr;
}

void* RecordingGKGL::SetRenderTarget(GKGLTexture* target, int32_t value) {
  Call("SetRenderTarget", target, value);
  // No target is kept, so the result is null whatever was set before.
  return nullptr;
}

int32_t RecordingGKGL::UpdateTexture(GImage* image, GKGLTexture* texture) {
  // Logs and answers only: the texture's record keeps the size and texels from its creation.
  // Unscripted, the result is 1 if both pointers are given and 0 otherwise.
  return static_cast<int32_t>(IntAnswer(Call("UpdateTexture", image, texture), image && texture ? 1 : 0));
}

// Freed objects stay allocated until the recorder goes, so that a test that
// frees too early sees a logged line rather than a crash.
void RecordingGKGL::FreeTexture(GKGLTexture* texture) { Call("FreeTexture", texture); }
void RecordingGKGL::FreeAllTextures() { Call("FreeAllTextures"); }

int32_t RecordingGKGL::BeginScene() {
  const std::string line = Call("BeginScene");
  {
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    // The counters start again even when the answer scripted for BeginScene is 0.
    m_impl->triangles = m_impl->vertices = m_impl->draws = 0;
  }
  return static_cast<int32_t>(IntAnswer(line, 1));
}

void RecordingGKGL::SetBlendFlags(int32_t flags) { Call("SetBlendFlags", flags); }

int32_t RecordingGKGL::SetMaterial(SuperMaterial* material) {
  Call("SetMaterial", material);
  // The result follows from the pointer alone, 0 for a material and -1 for null, and cannot be
  // scripted.
  return material ? 0 : -1;
}

// Writes the primitive more briefly than Text does, with no digests of its vertex arrays, as the
// vertices are in the buffer named in the line. Indices held by the primitive itself are still
// digested.
void RecordingGKGL::DrawVB(GKGLVB* vertices, GKGLIB* indices, GKPrimitive* primitive, int32_t instances) {
  std::string prim = "null";
  if (primitive) {
    const GKPrimitive& p = *primitive;
    prim = "{type " + std::to_string(p.type) + " count " + std::to_string(p.count);
    if (p.IsIndexed())
      prim += " idx " + std::to_string(p.indexCount) + " " +
              Digest(p.indices, p.indexCount > 0 ? uint64_t(p.indexCount) * 2 : 0);
    prim += "}";
  }
  // NameOf and Log each take the mutex, so the line must be finished and logged before the lock
  // for the counters.
  Log("DrawVB(" + NameOf(vertices) + ", " + NameOf(indices) + ", " + prim + ", " + std::to_string(instances) + ")");
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  ++m_impl->draws;
  if (primitive) {
    // The counters grow by one set of vertices and triangles; instances is logged but not
    // multiplied in. A draw without a primitive adds to the draw count alone.
    m_impl->vertices += primitive->count;
    m_impl->triangles +=
        TrianglesOf(primitive->Kind(), primitive->count, primitive->IsIndexed() ? primitive->indexCount : 0);
  }
}

// Counts like DrawVB, but its line holds the digests of the vertex arrays too, since here they
// come with the primitive. An unindexed strip of 4 vertices adds 4 vertices and 2 triangles.
void RecordingGKGL::DrawPrimitive(GKPrimitive* primitive, int32_t value) {
  Call("DrawPrimitive", primitive, value);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  ++m_impl->draws;
  if (primitive) {
    m_impl->vertices += primitive->count;
    m_impl->triangles +=
        TrianglesOf(primitive->Kind(), primitive->count, primitive->IsIndexed() ? primitive->indexCount : 0);
  }
}

void RecordingGKGL::EndScene() { Call("EndScene"); }
int32_t RecordingGKGL::ProcessCommands() { return static_cast<int32_t>(IntAnswer(Call("ProcessCommands"), 1)); }

void RecordingGKGL::SetLookAt(int32_t camera, const Float3* eye, const Float3* forward, const Float3* up) {
  Call("SetLookAt", camera, eye, forward, up);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // A null pointer leaves the earlier value in place. There is one set of values for all cameras;
  // the camera number appears in the log and selects nothing.
  if (eye) m_impl->eye = *eye;
  if (forward) m_impl->forward = *forward;
  if (up) m_impl->up = *up;
}

void RecordingGKGL::LoadMatrix(const Matrix4* m) { Call("LoadMatrix", m); }
void RecordingGKGL::SetViewMatrix(const Matrix4* m) { Call("SetViewMatrix", m); }
void RecordingGKGL::SetProjectionMatrix(const Matrix4* m) { Call("SetProjectionMatrix", m); }

void RecordingGKGL::GetLookAt(int32_t camera, Float3* eye, Float3* target, Float3* up) {
  Call("GetLookAt", camera);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  if (eye) *eye = m_impl->eye;
  // What comes back as target is the forward vector given to SetLookAt, not a point computed from
  // the eye.
  if (target) *target = m_impl->forward;
  if (up) *up = m_impl->up;
}

void RecordingGKGL::GetProjectionMatrix(int32_t camera, Matrix4* out) {
  const std::string line = Call("GetProjectionMatrix", camera);
  // Unscripted, the result is the identity, whatever SetProjectionMatrix was given, and the two
  // getters below do the same. A scripted list should have 16 numbers, row by row, since a shorter
  // one leaves the remaining elements as the caller had them. With a null out no answer is used
  // up.
  if (out && !FillFloats(line, &out->m[0][0], 16)) *out = Matrix4::Identity();
}
void RecordingGKGL::GetModelMatrix(Matrix4* out) {
  const std::string line = Call("GetModelMatrix");
  if (out && !FillFloats(line, &out->m[0][0], 16)) *out = Matrix4::Identity();
}
void RecordingGKGL::GetViewMatrix(int32_t camera, Matrix4* out) {
  const std::string line = Call("GetViewMatrix", camera);
  if (out && !FillFloats(line, &out->m[0][0], 16)) *out = Matrix4::Identity();
}
void RecordingGKGL::SelectMatrixStack(int32_t n) { Call("SelectMatrixStack", n); }

// --- Slots 70 to 138.

void RecordingGKGL::GetRenderSize(float* width, float* height) {
  const std::string line = Call("GetRenderSize");
  // The size of the last mode is the default, and a scripted list replaces width first and then
  // height.
  float size[2] = {static_cast<float>(m_width), static_cast<float>(m_height)};
  FillFloats(line, size, 2);
  if (width) *width = size[0];
  if (height) *height = size[1];
}

// The matrix stack is not modelled: these calls leave a line each, and GetModelMatrix does not
// reflect them.
void RecordingGKGL::PushMatrix() { Call("PushMatrix"); }
void RecordingGKGL::PopMatrix() { Call("PopMatrix"); }
void RecordingGKGL::MultMatrix(const Matrix4* m) { Call("MultMatrix", m); }
void RecordingGKGL::LoadIdentity() { Call("LoadIdentity"); }
void RecordingGKGL::Translate(const Float3* v) { Call("Translate", v); }
void RecordingGKGL::RotateQuaternion(const Quat* q) { Call("RotateQuaternion", q); }
void RecordingGKGL::Rotate(float radians, const Float3* axis) { Call("Rotate", radians, axis); }
void RecordingGKGL::Scale(const Float3* v) { Call("Scale", v); }

void RecordingGKGL::MakeOrthoMatrix(Matrix4* out, const Float3* min, const Float3* max) {
  Call("MakeOrthoMatrix", min, max);
  if (!out || !min || !max) return;
  *out = Matrix4{};
  // Scales by 2 over the extent, so a box 4 wide gives 0.5. The box needs an extent along each
  // axis, or these lines divide by zero.
  out->m[0][0] = 2 / (max->x - min->x);
  out->m[1][1] = 2 / (max->y - min->y);
  out->m[2][2] = 1 / (max->z - min->z);
  // Together with the scale above this takes min z to 0 and max z to 1, for column vectors. With z
  // from 1 to 5 the scale is 0.25 and the offset -0.25, so 1 gives 0 and 5 gives 1.
  out->m[2][3] = min->z / (min->z - max->z);
  out->m[3][3] = 1;
}

void RecordingGKGL::MakePerspectiveMatrix(Matrix4* out, float degrees, float aspect, float nearPlane, float farPlane) {
  Call("MakePerspectiveMatrix", degrees, aspect, nearPlane, farPlane);
  if (!out) return;
  // Half the angle in radians; its cotangent is the scale. 90 degrees gives a half angle of 45
  // degrees and c = 1, and a narrower angle gives a larger c. An angle of 0 would divide by zero.
  const float half = degrees * 0.5f * 3.14159265f / 180.0f;
  const float c = std::cos(half) / std::sin(half);
  *out = Matrix4{};
  out->m[0][0] = c * aspect;
  out->m[1][1] = c;
  // Depth runs from 0 at the near plane to 1 at the far one after the division by w, which the 1
  // in the last row makes equal to z. With planes at 1 and 5 the terms are 1.25 and -1.25: z = 5
  // gives (6.25 - 1.25) / 5 = 1. The two planes must differ.
  out->m[2][2] = farPlane / (farPlane - nearPlane);
  out->m[2][3] = -nearPlane * farPlane / (farPlane - nearPlane);
  out->m[3][2] = 1;
}

void RecordingGKGL::MakeLookAtMatrix(Matrix4* out, const Float3* eye, const Float3* target, const Float3* up) {
  Call("MakeLookAtMatrix", eye, target, up);
  if (!out || !eye || !target || !up) return;
  // Despite the parameter's name the vector is used as a direction: the eye is not subtracted from
  // it, and it is not normalised. GetLookAt returns a direction in the same place.
  const Float3 d = *target;
  // With up (0,1,0) and direction (0,0,1) the axes come out as (1,0,0) and (0,1,0). If up is
  // parallel to the direction the cross product vanishes, and Normalised returns a default vector
  // instead of dividing by zero.
  const Float3 x = Normalised(Cross(*up, d));
  const Float3 y = Normalised(Cross(d, x));
  *out = Matrix4{
      {{x.x, x.y, x.z, -Dot(x, *eye)}, {y.x, y.y, y.z, -Dot(y, *eye)}, {d.x, d.y, d.z, -Dot(d, *eye)}, {0, 0, 0, 1}}};
}

void RecordingGKGL::SetViewport(float x, float y, float width, float height) {
  Call("SetViewport", x, y, width, height);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->viewport[0] = x, m_impl->viewport[1] = y, m_impl->viewport[2] = width, m_impl->viewport[3] = height;
}

void RecordingGKGL::GetViewport(float* out) {
  const std::string line = Call("GetViewport");
  if (!out) return;
  {
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    // The stored values go into the caller's array first, and scripted ones are then laid over
    // them. The array must have room for 4 floats. GetScissor and GetFogColor follow the same
    // pattern.
    std::memcpy(out, m_impl->viewport, sizeof m_impl->viewport);
  }
  FillFloats(line, out, 4);
}

void RecordingGKGL::SetScissor(float x, float y, float width, float height) {
  Call("SetScissor", x, y, width, height);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->scissor[0] = x, m_impl->scissor[1] = y, m_impl->scissor[2] = width, m_impl->scissor[3] = height;
}

void RecordingGKGL::GetScissor(float* out) {
  const std::string line = Call("GetScissor");
  if (!out) return;
  {
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    std::memcpy(out, m_impl->scissor, sizeof m_impl->scissor);
  }
  FillFloats(line, out, 4);
}

void RecordingGKGL::SetViewportOrigin(float x, float y) {
  Call("SetViewportOrigin", x, y);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->origin[0] = x, m_impl->origin[1] = y;
}

void RecordingGKGL::GetViewportOrigin(float* x, float* y) {
  Call("GetViewportOrigin");
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  if (x) *x = m_impl->origin[0];
  if (y) *y = m_impl->origin[1];
}

// The fog mode, density and distances are logged and not kept; only the colour and the on switch
// have getters below.
void RecordingGKGL::SetFogMode(int32_t mode) { Call("SetFogMode", mode); }
void RecordingGKGL::SetFogDensity(float density) { Call("SetFogDensity", density); }
void RecordingGKGL::SetFogStart(float distance) { Call("SetFogStart", distance); }
void RecordingGKGL::SetFogEnd(float distance) { Call("SetFogEnd", distance); }

void RecordingGKGL::SetFogColor(const float* rgba) {
  // Uses Floats directly, because Call would send a const float* to the general template and log a
  // pointer name instead of the four numbers. A null colour is logged as "null" and leaves the
  // stored one alone.
  Log("SetFogColor(" + Floats(rgba, 4) + ")");
  if (!rgba) return;
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  std::memcpy(m_impl->fogColor, rgba, sizeof m_impl->fogColor);
}

void RecordingGKGL::GetFogColor(float* rgba) {
  const std::string line = Call("GetFogColor");
  if (!rgba) return;
  {
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    std::memcpy(rgba, m_impl->fogColor, sizeof m_impl->fogColor);
  }
  FillFloats(line, rgba, 4);
}

void RecordingGKGL::EnableFog(int32_t on) {
  Call("EnableFog", on);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // Stored as 0 or 1, so IsFogEnabled returns 1 after EnableFog(5).
  m_impl->fogOn = on ? 1 : 0;
}

int32_t RecordingGKGL::IsFogEnabled() {
  const std::string line = Call("IsFogEnabled");
  std::unique_lock<std::mutex> hold(m_impl->mutex);
  const int32_t on = m_impl->fogOn;
  hold.unlock();
  return static_cast<int32_t>(IntAnswer(line, on));
}

void RecordingGKGL::LegacyState96(int32_t value) { Call("LegacyState96", value); }
void RecordingGKGL::LegacyState97(int32_t value) { Call("LegacyState97", value); }
void RecordingGKGL::LegacyState98(int32_t value) { Call("LegacyState98", value); }
void RecordingGKGL::Reserved99(float a, float b) { Call("Reserved99", a, b); }
int32_t RecordingGKGL::GetStencilBits() { return static_cast<int32_t>(IntAnswer(Call("GetStencilBits"), 8)); }
void RecordingGKGL::Reserved101(int32_t a) { Call("Reserved101", a); }
void RecordingGKGL::Reserved102(int32_t a, int32_t b, int32_t c) { Call("Reserved102", a, b, c); }
void RecordingGKGL::Reserved103(int32_t a) { Call("Reserved103", a); }
void RecordingGKGL::Reserved104(int32_t a, int32_t b, int32_t c) { Call("Reserved104", a, b, c); }
void RecordingGKGL::LegacyState105(int32_t value) { Call("LegacyState105", value); }
void RecordingGKGL::LegacyState106(int32_t a, int32_t b) { Call("LegacyState106", a, b); }
void RecordingGKGL::LegacyState107(int32_t value) { Call("LegacyState107", value); }
void RecordingGKGL::LegacyState108(int32_t a, float b) { Call("LegacyState108", a, b); }

int32_t RecordingGKGL::AddLight(GKLight* light) {
  const std::string line = Call("AddLight", light);
  int32_t index = -1;
  {
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    // Takes the lowest free slot of the eight. The index stays -1 for a null light or when all
    // slots are in use. The light is logged by value above, and the slot keeps just the pointer.
    for (int32_t i = 0; light && i < 8 && index < 0; ++i)
      if (!m_impl->lights[i]) {
        m_impl->lights[i] = light;
        index = i;
      }
  }
  // A scripted index changes only what the caller is told; the light stays in the slot found
  // above.
  return static_cast<int32_t>(IntAnswer(line, index));
}

void RecordingGKGL::RemoveLight(int32_t index) {
  Call("RemoveLight", index);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // The slot is free again and the next AddLight may reuse it. Other lights keep their indices,
  // and an index outside 0 to 7 is ignored.
  if (index >= 0 && index < 8) m_impl->lights[index] = nullptr;
}

void RecordingGKGL::EnableLight(int32_t index, int32_t on) { Call("EnableLight", index, on); }

GKLight* RecordingGKGL::GetLight(int32_t index) {
  Call("GetLight", index);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  return index >= 0 && index < 8 ? m_impl->lights[index] : nullptr;
}

void RecordingGKGL::SetLight(int32_t index, GKLight* light) {
  Call("SetLight", index, light);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // Replaces a light only where one is already present; an empty slot stays empty, so new lights
  // have to come through AddLight. A null light empties the slot.
  if (index >= 0 && index < 8 && m_impl->lights[index]) m_impl->lights[index] = light;
}

const char* RecordingGKGL::GetShaderExtension() { return TextAnswer(Call("GetShaderExtension"), ".hlsl11"); }

GKGLEffect* RecordingGKGL::CreateVertexEffect(const void* bundle, int32_t size, int32_t third) {
  // The bundle is logged as a digest of its bytes, so the same program gives the same line
  // wherever it is loaded. A size below 0 is digested as 0 bytes but logged as given.
  const std::string line = Log("CreateVertexEffect(" + Digest(bundle, size > 0 ? uint64_t(size) : 0) + ", " +
                               std::to_string(size) + ", " + std::to_string(third) + ")");
  if (auto a = Scripted(line))
    if (auto* p = std::get_if<void*>(&*a)) return static_cast<GKGLEffect*>(*p);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // Next supplies the name for the constructor and Make then enters the same name for the address.
  // Both happen under one lock, so no other thread can take the number in between.
  auto* effect = new RecordingEffect(this, m_impl->Next(4, "fx"), &m_impl->effectParameters);
  m_impl->effects.emplace_back(effect);
  m_impl->Make(effect, 4, "fx");
  return effect;
}

GKGLEffect* RecordingGKGL::CreatePixelEffect(const void* bundle, int32_t size) {
  const std::string line =
      Log("CreatePixelEffect(" + Digest(bundle, size > 0 ? uint64_t(size) : 0) + ", " + std::to_string(size) + ")");
  if (auto a = Scripted(line))
    if (auto* p = std::get_if<void*>(&*a)) return static_cast<GKGLEffect*>(*p);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // Draws on the same fx series as CreateVertexEffect: a vertex effect made first is fx1 and the
  // pixel effect after it fx2.
  auto* effect = new RecordingEffect(this, m_impl->Next(4, "fx"), &m_impl->effectParameters);
  m_impl->effects.emplace_back(effect);
  m_impl->Make(effect, 4, "fx");
  return effect;
}

GKGLEffect* RecordingGKGL::CreateExtraEffect(GKGLEffect* first, GKGLEffect* second) {
  const std::string line = Call("CreateExtraEffect", first, second);
  if (auto a = Scripted(line))
    if (auto* p = std::get_if<void*>(&*a)) return static_cast<GKGLEffect*>(*p);
  // The recorder makes no extra effects itself, so unscripted the result is null.
  return nullptr;
}

void RecordingGKGL::FreeEffect(GKGLEffect* effect) { Call("FreeEffect", effect); }
void RecordingGKGL::BindVertexEffect(GKGLEffect* effect) { Call("BindVertexEffect", effect); }
void RecordingGKGL::BindPixelEffect(GKGLEffect* effect) { Call("BindPixelEffect", effect); }
void RecordingGKGL::BindExtraEffect(GKGLEffect* effect) { Call("BindExtraEffect", effect); }
void RecordingGKGL::FreeEffectPair(GKGLEffect* effect) { Call("FreeEffectPair", effect); }

GKGLCB* RecordingGKGL::CreateCB(int32_t byteSize, int32_t second) {
  const std::string line = Call("CreateCB", byteSize, second);
  if (auto a = Scripted(line))
    if (auto* p = std::get_if<void*>(&*a)) return static_cast<GKGLCB*>(*p);
  // A size that is not positive gives null after the call is logged and uses up no number. The
  // scripted answer is looked up first, so it applies to such sizes too.
  if (byteSize <= 0) return nullptr;
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  auto* cb = new RecordingCB(this, m_impl->Next(3, "cb"), static_cast<uint32_t>(byteSize));
  m_impl->cbs.emplace_back(cb);
  m_impl->Make(cb, 3, "cb");
  return cb;
}

void RecordingGKGL::FreeCB(GKGLCB* buffer) { Call("FreeCB", buffer); }

GKGLVB* RecordingGKGL::CreateVB(int32_t count, int32_t stride, int32_t vertexFormat, int32_t dynamic) {
  const std::string line = Call("CreateVB", count, stride, vertexFormat, dynamic);
  if (auto a = Scripted(line))
    if (auto* p = std::get_if<void*>(&*a)) return static_cast<GKGLVB*>(*p);
  if (count <= 0 || stride <= 0) return nullptr;
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // The buffer gets count times stride bytes: 100 vertices of 32 bytes make 3200.
  auto* vb = new RecordingVB(this, m_impl->Next(1, "vb"), static_cast<uint32_t>(count) * static_cast<uint32_t>(stride),
                             vertexFormat);
  m_impl->vbs.emplace_back(vb);
  m_impl->Make(vb, 1, "vb");
  return vb;
}

void RecordingGKGL::FreeVB(GKGLVB* buffer) { Call("FreeVB", buffer); }

GKGLIB* RecordingGKGL::CreateIB(int32_t byteSize, int32_t indexSize, int32_t third) {
  const std::string line = Call("CreateIB", byteSize, indexSize, third);
  if (auto a = Scripted(line))
    if (auto* p = std::get_if<void*>(&*a)) return static_cast<GKGLIB*>(*p);
  if (byteSize <= 0) return nullptr;
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  // The size is already in bytes here, unlike in CreateVB, so indexSize is logged and takes no
  // part in it.
  auto* ib = new RecordingIB(this, m_impl->Next(2, "ib"), static_cast<uint32_t>(byteSize));
  m_impl->ibs.emplace_back(ib);
  m_impl->Make(ib, 2, "ib");
  return ib;
}

void RecordingGKGL::FreeIB(GKGLIB* buffer) { Call("FreeIB", buffer); }

OptionTable* RecordingGKGL::GetOptions() {
  Call("GetOptions");
  // Hands out the recorder's own table, which the caller may write to directly. SetOptions only
  // logs and does not copy into it, and GetOption reads a separate map.
  return &m_impl->optionTable;
}

void RecordingGKGL::SetOptions(OptionTable* values) { Call("SetOptions", values); }

int32_t RecordingGKGL::GetOption(int32_t code) {
  const std::string line = Call("GetOption", code);
  int32_t value = 0;
  {
    std::lock_guard<std::mutex> hold(m_impl->mutex);
    auto it = m_impl->options.find(code);
    // A code that SetOption has not stored gives 0, unless an answer is scripted.
    if (it != m_impl->options.end()) value = it->second;
  }
  return static_cast<int32_t>(IntAnswer(line, value));
}

void RecordingGKGL::SetOption(int32_t code, int32_t value) {
  Call("SetOption", code, value);
  std::lock_guard<std::mutex> hold(m_impl->mutex);
  m_impl->options[code] = value;
}

// Bindings, filters and states are logged without being tracked, so a test checks them through the
// lines and their order.
void RecordingGKGL::BindTexture(int32_t stage, GKGLTexture* texture) { Call("BindTexture", stage, texture); }
void RecordingGKGL::SetTextureFilter(GKGLTexture* texture, int32_t a, int32_t b) {
  Call("SetTextureFilter", texture, a, b);
}
void RecordingGKGL::SetRenderState(int32_t state, int32_t value) { Call("SetRenderState", state, value); }
void RecordingGKGL::SetTextureStageState(int32_t stage, int32_t state, int32_t value) {
  Call("SetTextureStageState", stage, state, value);
}
void RecordingGKGL::SetSamplerState() { Call("SetSamplerState"); }

int32_t RecordingGKGL::DriverCommand(int32_t code, void* data, void* argument) {
  // Code 0 passes a pointer to a 32-bit value: the value is what counts.
  if (code == 0 && data) {
    int32_t value;
    // Copied byte by byte, so data need not be aligned; it must point to at least 4 readable
    // bytes. A value of 5 with no argument is logged as DriverCommand(0, *5, null).
    std::memcpy(&value, data, sizeof value);
    const std::string line = Log("DriverCommand(0, *" + std::to_string(value) + ", " + NameOf(argument) + ")");
    return static_cast<int32_t>(IntAnswer(line, 0));
  }
  // The back buffer's size is an out-array: a float list scripted for the
  // line gives it (and the answer 1); unscripted, the driver does not know
  // the code.
  if (code == kCommandBackBufferSize) {
    const std::string line = Log("DriverCommand(" + std::to_string(code) + ", out, " + NameOf(argument) + ")");
    float size[2] = {};
    // The null check comes first, so a call without data uses up no answer. A list of one number
    // leaves the second size at 0.
    if (!data || !FillFloats(line, size, 2)) return 0;
    static_cast<int32_t*>(data)[0] = static_cast<int32_t>(size[0]);
    static_cast<int32_t*>(data)[1] = static_cast<int32_t>(size[1]);
    return 1;
  }
  // For other codes the pointers are logged by name, and 0 is the result unless the test scripts
  // another.
  return static_cast<int32_t>(IntAnswer(Call("DriverCommand", code, data, argument), 0));
}

// --- The window side.

void RecordingGKGL::OnActivateApp(int32_t active) {
  Call("OnActivateApp", active);
  // Kept in the member besides being logged; the window events below leave a line and change no
  // state here.
  m_active = active;
}
void RecordingGKGL::DetachWindow() { Call("DetachWindow"); }
void RecordingGKGL::OnSize(int32_t type, int32_t width, int32_t height) { Call("OnSize", type, width, height); }
void RecordingGKGL::OnPaint() { Call("OnPaint"); }
void RecordingGKGL::OnMove() { Call("OnMove"); }
int32_t RecordingGKGL::OnQueryNewPalette() { return static_cast<int32_t>(IntAnswer(Call("OnQueryNewPalette"), 0)); }
int32_t RecordingGKGL::OnPaletteChanged(uintptr_t wParam) {
  return static_cast<int32_t>(IntAnswer(Call("OnPaletteChanged", wParam), 0));
}
int32_t RecordingGKGL::ToggleWindowMode() { return static_cast<int32_t>(IntAnswer(Call("ToggleWindowMode"), 0)); }

}  // namespace kestest
