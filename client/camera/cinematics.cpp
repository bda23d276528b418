/*
 * Takes the view camera over for numbered sequences around the ship and for menu backgrounds.
 * CreateCinematic deletes the running sequence, builds the next with the controlled ship or null,
 * and stores it in g_current_cinematic; UpdateCinematic then lets it write TheViewCamera once per
 * call until its Update returns false. A sequence that ends by itself gets Stop, deletion and a
 * script call, while a replaced or cancelled one is only deleted, so whatever must be undone in
 * both cases belongs in the destructor. The first-person switch chooses between the ship's own
 * view and an outside camera.
 */
#include "client/camera/cinematics.h"

#include <cmath>
#include <memory>
#include <utility>

#include "client/base/luaevents.h"
#include "client/base/sessioncvars.h"
#include "client/camera/controlledship.h"
#include "client/camera/framerows.h"
#include "client/camera/screenfade.h"
#include "client/camera/stationcamera.h"
#include "client/camera/worldframe.h"
#include "gk/gameclock.h"
#include "gk/gkgeometry.h"
#include "gk/scene/gk3dobject.h"
#include "gk/sound/gk3dsoundobject.h"
#include "gk/supervisor/supervisor.h"
#include "lua/base/luanumbers.h"
#include "lua/base/luaregister.h"
#include "objects/object.h"

uint8_t g_first_person_cinematics = 0;

namespace {

constexpr int32_t kEngineGlowCommand = 76;
constexpr float kTwoPi = 6.2831853f;
const Float3 kFarListener{1000000.0f, 1000000.0f, 1000000.0f};

void SetEngineGlow(Object* object, float seconds) {
  if (object) object->Do(kEngineGlowCommand, &seconds);
}

// The departures and arrivals read this on each Update, so switching the setting while one runs
// changes its view but not its duration, which was fixed at construction.
bool FirstPerson() { return g_first_person_cinematics != 0; }

// The first-person view: the world reference frame while it is in use, else
// the ship's own rotation.
Matrix3 ShipViewFrame(Object* object) {
  Matrix3 frame;
  if (GetWorldReferenceFrame(frame)) return frame;
  return object->GetRotationMatrix();
}

}  // namespace

// --- The base.

Cinematic::Cinematic(int32_t startTime, Object* object) : m_startTime(startTime), m_object(object) {
  if (m_object) m_object->AddRef();
  if (g_supervisor) g_supervisor->SetFieldOfView(g_cvars.fov);
  SetEngineGlow(m_object, 10.0f);
}

Cinematic::~Cinematic() { DropObject(); }

void Cinematic::Stop() { DropObject(); }

bool Cinematic::Update(int32_t, ViewCamera&) {
  DropDepartedObject();
  return true;
}

void Cinematic::DropObject() {
  // The member is cleared before Release, so a second call finds null and the reference is given
  // back once.
  Object* object = m_object;
  m_object = nullptr;
  if (object) object->Release();
}

// Runs first in Update so that the code after it can treat a non-null m_object as still in the
// world.
void Cinematic::DropDepartedObject() {
  if (m_object && !m_object->IsValid()) DropObject();
}

Float3 Cinematic::ObjectPosition() const {
  Float3 position;
  if (GK3DObject* node = SceneNodeOf(m_object)) {
    node->GetWorldTransform(&position, nullptr);
  } else if (m_object) {
    position = m_object->position;
  }
  return position;
}

void Cinematic::LookAt(const Float3& target, Float3& up) {
  // The target must not coincide with the camera, or there is no direction to normalise. Writing
  // row 1 back to up lets the next frame start from this one's up unless the caller sets it again.
  m_cameraOrientation = LookFrame(Normalised(target - m_cameraPosition), up);
  up = MatrixRow(m_cameraOrientation, 1);
}

void Cinematic::WriteCamera(ViewCamera& camera) const {
  camera.position = camera.listenerPosition = m_cameraPosition;
  camera.orientation = m_cameraOrientation;
}

namespace {

// The departures: the wormhole entry and the jump out.
class EnterWormholeCinematic : public Cinematic {
 public:
  EnterWormholeCinematic(int32_t start, Object* object, int32_t durationMs, float fadeSeconds, bool jump)
      : Cinematic(start, object), m_duration(durationMs) {
    if (!m_object) {
      m_up = {0, -1, 0};
      return;
    }
    const Matrix3 r = m_object->GetRotationMatrix();
    const Float3 right = MatrixRow(r, 0);
    const Float3 up = MatrixRow(r, 1);
    const Float3 fwd = MatrixRow(r, 2);
    if (jump) {
      m_object->velocity = fwd * 500.0f;
      m_object->rotationValid = 0;
      m_object->inertiaValid = 0;
    } else {
      // The ship keeps its speed but now flies along its nose: 30 sideways becomes 30 forward. At
      // 2 or below it would hardly move, so it gets 20.
      const float speed = std::sqrt(LengthSquared(m_object->velocity));
      m_object->velocity = fwd * (speed > 2.0f ? speed : 20.0f);
    }
    m_object->angularVelocity = {};
    m_up = up;
    const Float3 w = ObjectPosition();
    if (FirstPerson()) {
      m_cameraPosition = w;
      m_cameraOrientation = ShipViewFrame(m_object);
      ShowObjectModel(m_object, false);
      StartScreenFade(-1.0f, 1.0f, fadeSeconds);
    } else {
      // The camera stays at this point while the ship flies past. For radius 10 it is 50 to the
      // right, 10 up and 50 behind.
      m_cameraPosition = w + (right + up * 0.2f - fwd) * (5.0f * m_object->radius);
      ShowObjectModel(m_object, true);
    }
  }
  ~EnterWormholeCinematic() override { g_screen_fade.mode = 0; }
  void Stop() override {
    g_screen_fade.mode = 0;
    Cinematic::Stop();
  }
  bool Update(int32_t now, ViewCamera& camera) override {
    DropDepartedObject();
    const float t = static_cast<float>(ElapsedMs(now, m_startTime));
    const float d = static_cast<float>(m_duration);
    if (!FirstPerson()) {
      // With no ship left, a point one unit along +z keeps the look direction from being zero
      // length; the sequence still runs to its end.
      LookAt(m_object ? ObjectPosition() : m_cameraPosition + Float3{0, 0, 1}, m_up);
    } else if (m_object) {
      m_cameraPosition = ObjectPosition();
      m_cameraOrientation = ShipViewFrame(m_object);
      // Widens from the field of view the camera comes in with towards 180: 75 at half time gives
      // 37.5 + 90 = 127.5. The duration is the divisor and must not be zero.
      camera.fieldOfView = (1 - t / d) * camera.fieldOfView + (t / d) * 180.0f;
    }
    WriteCamera(camera);
    // The frame at exactly the duration still counts as running; the first later one ends it,
    // after the camera has been written.
    return t <= d;
  }

 private:
  int32_t m_duration;
  Float3 m_up;
};

class JumpOutCinematic : public EnterWormholeCinematic {
 public:
  JumpOutCinematic(int32_t start, Object* object)
      : EnterWormholeCinematic(start, object, FirstPerson() ? 1250 : 2500, 1.25f, true) {}
};

// The arrivals: the wormhole exit, the jump destination and the station
// exit (which changes no field of view and plays no fade).
class ExitWormholeCinematic : public Cinematic {
 public:
  // widens stands for a wormhole or jump arrival: it stops the spin, blends the field of view and
  // clears the fade at the end. distance is used only without it.
  ExitWormholeCinematic(int32_t start, Object* object, int32_t durationMs, float glow, float fadeSeconds, bool widens,
                        float distance)
      : Cinematic(start, object), m_duration(durationMs), m_widens(widens) {
    if (!m_object) {
      m_up = {0, -1, 0};
      return;
    }
    SetEngineGlow(m_object, glow);
    if (widens) m_object->angularVelocity = {};
    const Matrix3 r = m_object->GetRotationMatrix();
    const Float3 right = MatrixRow(r, 0);
    const Float3 up = MatrixRow(r, 1);
    const Float3 fwd = MatrixRow(r, 2);
    m_up = up;
    const Float3 w = ObjectPosition();
    if (FirstPerson()) {
      m_cameraPosition = w;
      // Must come before ShipViewFrame, which reads the reference frame back when one is in use.
      UpdateWorldReferenceFrame(r);
      m_cameraOrientation = ShipViewFrame(m_object);
      ShowObjectModel(m_object, false);
      if (fadeSeconds > 0) StartScreenFade(1.0f, -1.0f, fadeSeconds);
    } else {
      // The wormhole and jump arrivals look back from 20 radii ahead; the
      // station exit from just beside the ship.
      m_cameraPosition = widens ? w + (right + up * 0.2f + fwd * 4.0f) * (5.0f * m_object->radius)
                                : w + (right + up * 0.2f + fwd) * distance;
      ShowObjectModel(m_object, true);
    }
  }
  ~ExitWormholeCinematic() override {
    if (m_widens) g_screen_fade.mode = 0;
  }
  void Stop() override {
    if (m_widens) g_screen_fade.mode = 0;
    Cinematic::Stop();
  }
  bool Update(int32_t now, ViewCamera& camera) override {
    DropDepartedObject();
    const float t = static_cast<float>(ElapsedMs(now, m_startTime));
    const float d = static_cast<float>(m_duration);
    if (!FirstPerson()) {
      // Unlike the departures, the up axis is taken afresh from the ship, so the outside view
      // rolls with it.
      if (m_object) m_up = MatrixRow(m_object->GetRotationMatrix(), 1);
      LookAt(m_object ? ObjectPosition() : m_cameraPosition + Float3{0, 0, 1}, m_up);
    } else if (m_object) {
      m_cameraPosition = ObjectPosition();
      m_cameraOrientation = ShipViewFrame(m_object);
      // The departure's blend reversed: it starts at 180 and narrows to the incoming value, so at
      // a quarter of the time 75 gives 135 + 18.75 = 153.75.
      if (m_widens) camera.fieldOfView = (1 - t / d) * 180.0f + (t / d) * camera.fieldOfView;
    }
    WriteCamera(camera);
    return t <= d;
  }

 private:
  int32_t m_duration;
  bool m_widens;
  Float3 m_up;
};

class JumpDestinationCinematic : public ExitWormholeCinematic {
 public:
  JumpDestinationCinematic(int32_t start, Object* object)
      : ExitWormholeCinematic(start, object, FirstPerson() ? 1500 : 2500, 4.5f, 1.5f, true, 0) {}
};

class JumpDestinationStormCinematic : public JumpDestinationCinematic {
 public:
  using JumpDestinationCinematic::JumpDestinationCinematic;
};

class ExitStationCinematic : public ExitWormholeCinematic {
 public:
  ExitStationCinematic(int32_t start, Object* object)
      : ExitWormholeCinematic(start, object, 2000, 4.0f, 0, false, StationDistance(object)) {}
  void Stop() override {
    g_recompute_world_frame = 1;
    ExitWormholeCinematic::Stop();
  }

 private:
  static float StationDistance(Object* object) {
    if (!object) return 0;
    // Radius 150 gives 300, which puts the camera 300 right, 60 up and 300 ahead; below 100 the
    // distance is fixed.
    return object->radius < 100.0f ? 11.3879f : 2.0f * object->radius;
  }
};

class DeathCinematic : public Cinematic {
 public:
  DeathCinematic(int32_t start, Object* object) : Cinematic(start, object), m_last(start) {
    Float3 fwd;
    if (m_object) {
      const Matrix3 r = m_object->GetRotationMatrix();
      m_up = MatrixRow(r, 1);
      fwd = MatrixRow(r, 2);
      m_centre = ObjectPosition();
      ShowObjectModel(m_object, true);
    } else if (g_supervisor) {
      const Supervisor::CameraView& view = g_supervisor->m_views[0];
      m_centre = view.eye;
      m_up = view.up;
      fwd = view.forward;
    }
    // Only the direction of this offset matters, since Update rescales it to 40: 10 back and 2 up
    // become about 39.2 and 7.8.
    m_cameraPosition = m_centre - fwd * 10.0f + m_up * 2.0f;
  }
  bool Update(int32_t now, ViewCamera& camera) override {
    DropDepartedObject();
    const float dt = static_cast<float>(ElapsedMs(now, m_last)) / 1000.0f;
    m_last = now;
    Float3 turned;
    // dt in seconds serves as the angle, so the camera turns one radian a second, about 172
    // degrees over the 3000 ms. The centre stays where it was at the start, even if the ship moves
    // on.
    RotateAroundAxis(turned, Normalised(m_cameraPosition - m_centre) * 40.0f, m_up, dt);
    m_cameraPosition = m_centre + turned;
    LookAt(m_centre, m_up);
    WriteCamera(camera);
    return ElapsedMs(now, m_startTime) <= 3000;
  }

 private:
  Float3 m_up;
  Float3 m_centre;
  int32_t m_last;
};

class InsideWormholeCinematic : public Cinematic {
 public:
  explicit InsideWormholeCinematic(int32_t start) : Cinematic(start, nullptr) {
    if (!g_supervisor) return;
    // Kept so that the destructor restores the value found here instead of assuming 1. Update
    // never returns false, so this runs until it is replaced or stopped.
    m_savedSceneSwitch = g_supervisor->m_sceneEnabled;
    g_supervisor->m_sceneEnabled = 0;
  }
  ~InsideWormholeCinematic() override {
    if (g_supervisor) g_supervisor->m_sceneEnabled = m_savedSceneSwitch;
  }
  bool Update(int32_t, ViewCamera& camera) override {
    WriteCamera(camera);
    return true;
  }

 private:
  int32_t m_savedSceneSwitch = 1;
};

class StartMenuCinematic : public Cinematic {
 public:
  StartMenuCinematic(int32_t start, Object* object, bool station, float speed, float angle)
      : Cinematic(start, object), m_angle(angle), m_speed(speed), m_station(station) {
    // Places the camera at once, before the first frame. With now equal to the start time, no
    // angle is added.
    Update(start, TheViewCamera);
  }
  bool IsMenuScene() override { return true; }
  bool Update(int32_t now, ViewCamera& camera) override {
    DropDepartedObject();
    // The speed is in radians per millisecond: 1/9000 gives a full turn in about 56.5 seconds.
    // m_startTime holds the previous frame's time here, so each step adds only the time since
    // then.
    m_angle = std::fmod(m_angle + m_speed * static_cast<float>(ElapsedMs(now, m_startTime)), kTwoPi);
    m_startTime = now;
    Float3 target = m_target;
    if (m_station) {
      m_up = MatrixRow(g_station_frame, 1);
      Float3 turned;
      // The whole angle is applied to the unturned offset each frame, so the offset does not drift
      // and a changed station eye or target takes effect at once.
      RotateAroundAxis(turned, g_station_eye - g_station_target, m_up, m_angle);
      m_cameraPosition = g_station_target + turned;
      target = g_station_target;
    } else {
      // A circle of radius 800 at height 150: angle 0 is (0, 150, 800), and the fixed 1.410781 is
      // about (790, 150, 127).
      m_cameraPosition = {m_radius * std::sin(m_angle), 150.0f, m_radius * std::cos(m_angle)};
      // Set again each frame because LookAt overwrites it with the tilted row.
      m_up = {0, 1, 0};
    }
    LookAt(target, m_up);
    camera.position = m_cameraPosition;
    camera.orientation = m_cameraOrientation;
    camera.listenerPosition = kFarListener;
    return true;
  }

 private:
  Float3 m_up{0, 1, 0};
  float m_angle;
  float m_speed;
  Float3 m_target{0, -200, 0};
  float m_radius = 800.0f;
  bool m_station;
};

class InStationMenuCinematic : public Cinematic {
 public:
  InStationMenuCinematic(int32_t start, Object* object) : Cinematic(start, object) {
    if (!g_supervisor || !g_supervisor->SoundDriver()) return;
    m_sounds[0] = MakeSound("billboard.buzz", {0, 0, 3}, 3.0f);
    m_sounds[1] = MakeSound("station.ambient", {-1000, 0, 0}, 2000.0f);
  }
  ~InStationMenuCinematic() override {
    StopSounds();
    for (GK3DSoundObject*& sound : m_sounds) {
      if (sound) sound->Release();
      sound = nullptr;
    }
  }
  bool IsMenuScene() override { return true; }
  void Stop() override {
    StopSounds();
    Cinematic::Stop();
  }
  bool Update(int32_t, ViewCamera& camera) override {
    DropDepartedObject();
    WriteCamera(camera);
    return true;
  }
  GK3DSoundObject* Sound(int i) const { return m_sounds[i]; }

 private:
  static constexpr int kPlayStateParameter = 4;
  static constexpr int kRangeParameter = 5;
  static GK3DSoundObject* MakeSound(const char* name, const Float3& at, float range) {
    auto* sound = new GK3DSoundObject(name);
    sound->m_pos = at;
    sound->SetParameter(kRangeParameter, range);
    sound->Post(0);
    return sound;
  }
  // Leaves the pointers and references in place, so it can run from Stop and again from the
  // destructor, which alone releases them.
  void StopSounds() {
    for (GK3DSoundObject* sound : m_sounds) {
      if (!sound) continue;
      if (sound->GetParameter(kPlayStateParameter) != 0) sound->SetParameter(kPlayStateParameter, 0);
      Unregister3DSound(sound);
    }
  }
  GK3DSoundObject* m_sounds[2] = {};
};

}  // namespace

void CreateCinematic(int32_t number) {
  // The running one goes first, without its Stop: its destructor must not
  // cancel the new one's fade, and a wormhole interior gives the world
  // drawing back.
  delete std::exchange(g_current_cinematic, nullptr);
  g_space_junk_visible = 1;
  g_station_menu_audio = 0;
  const int32_t start = g_game_clock ? g_game_clock->time : 0;
  Object* ship = ControlledShipObject();
  if (ship && !ship->IsValid()) ship = nullptr;
  g_recompute_world_frame = 0;
  const bool first = FirstPerson();
  Cinematic* made = nullptr;
  switch (number) {
    case 0:
      made = new EnterWormholeCinematic(start, ship, first ? 2500 : 5000, 2.5f, false);
      break;
    case 1:
      made = new DeathCinematic(start, ship);
      break;
    case 2:
      made = new InsideWormholeCinematic(start);
      break;
    case 3:
      made = new ExitWormholeCinematic(start, ship, first ? 2250 : 4500, 6.5f, 2.25f, true, 0);
      break;
    case 4:
      made = new ExitStationCinematic(start, ship);
      g_recompute_world_frame = 1;
      break;
    case 5:
      made = new JumpOutCinematic(start, ship);
      break;
    case 6:
      made = new JumpDestinationCinematic(start, ship);
      break;
    case 7:
      made = new JumpDestinationStormCinematic(start, ship);
      // Must follow construction, because the arrival's constructor zeroes the angular velocity.
      // In first person the ship is left without the spin.
      if (!first && ship) {
        Float3 spin;
        RandomPointOnSphereZoneMT(spin, 1.0f, -1.0f, 1.0f);
        ship->angularVelocity = spin;
      }
      break;
    case 100:
    case 110:
      if (g_supervisor) g_supervisor->m_listenerPosition = kFarListener;
      made = new StartMenuCinematic(start, ship, number == 110, 1.0f / 9000.0f, 0.0f);
      break;
    case 101:
    case 111:
      if (g_supervisor) g_supervisor->m_listenerPosition = kFarListener;
      made = new StartMenuCinematic(start, ship, false, 0.0f, 1.4107810f);
      g_space_junk_visible = 0;
      break;
    case 200:
      // Only the station audio is switched on: the old sequence is already gone and
      // g_current_cinematic stays null.
      g_station_menu_audio = 1;
      return;
    case 201:
      made = new InStationMenuCinematic(start, ship);
      g_space_junk_visible = 0;
      g_station_menu_audio = 1;
      break;
    default:
      break;
  }
  g_current_cinematic = made;
  if (made && first) g_camera_mode = kCameraExternal;
}

// Unlike a sequence that ends by itself, a cancelled one does not call CinematicFinished.
void StopCinematic() {
  delete std::exchange(g_current_cinematic, nullptr);
  g_space_junk_visible = 1;
  g_station_menu_audio = 0;
}

bool UpdateCinematic(int32_t now) {
  Cinematic* running = g_current_cinematic;
  if (!running) return false;
  if (running->Update(now, TheViewCamera)) return true;
  // Cleared before the script call, so that CinematicFinished may start the next sequence without
  // it being overwritten here, and sees none running until then.
  g_current_cinematic = nullptr;
  running->Stop();
  delete running;
  CallLuaGlobal("CinematicFinished");
  return true;
}

namespace {

int LuaStartCinematic(lua_State* L) {
  // A missing or nil argument leaves the running sequence alone; a value that is not a number
  // converts to 0 and starts number 0.
  if (lua_gettop(L) >= 1 && !lua_isnil(L, 1)) CreateCinematic(ClampToInt32(lua_tonumber(L, 1)));
  return 0;
}

int LuaStopCinematic(lua_State*) {
  StopCinematic();
  return 0;
}

int LuaIsCinematicRunning(lua_State* L) {
  lua_pushboolean(L, g_current_cinematic != nullptr);
  return 1;
}

int LuaSetDoFirstPersonCinematics(lua_State* L) {
  // Lua counts the number 0 as true, so only false, nil or no argument switches this off.
  g_first_person_cinematics = lua_toboolean(L, 1) ? 1 : 0;
  return 0;
}

int LuaGetDoFirstPersonCinematics(lua_State* L) {
  lua_pushboolean(L, g_first_person_cinematics != 0);
  return 1;
}

}  // namespace

void RegisterCinematicScriptFunctions(lua_State* L) {
  RegisterInTable(L, "Game", "StartCinematic", LuaStartCinematic);
  RegisterInTable(L, "Game", "StopCinematic", LuaStopCinematic);
  RegisterInTable(L, "Game", "IsCinematicRunning", LuaIsCinematicRunning);
  RegisterInTable(L, "Game", "SetDoFirstPersonCinematics", LuaSetDoFirstPersonCinematics);
  RegisterInTable(L, "Game", "GetDoFirstPersonCinematics", LuaGetDoFirstPersonCinematics);
}
