// The weapon's lead point, for the player's ship and for a manned turret,
// and the radar control's lead-off indicator drawn at it: flat over the
// view, as a billboard in a dialog placed in 3-D, and in the "IMAGEOVER"
// look while auto-aim would take the shot.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "client/base/sessioncvars.h"
#include "client/camera/camera.h"
#include "client/camera/flightcontrol.h"
#include "client/camera/turretproxy.h"
#include "gk/gkmatrix.h"
#include "gk/vfs.h"
#include "gk/widgets/gkicon.h"
#include "iuplua5/gkiupradar.h"
#include "objects/inventoryitemmanager.h"
#include "objects/itemtypes.h"
#include "tests/iuplua5/radarfixture.h"
#include "tests/support/recordinggkgl/recordinggkgl.h"

namespace {

// The lead as the shot's flight would find it: guess the time to the
// target's present place, then twice more to where it will be by then.
Float3 SteppedLead(const Float3& offset, const Float3& gun, const Float3& velocity, float speed) {
  const auto length = [](const Float3& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); };
  const Float3 fromGun = offset - gun;
  if (speed <= 0) return fromGun;
  float t = length(offset) / speed;
  for (int step = 0; step < 2; ++step) t = length(fromGun + velocity * t) / speed;
  return fromGun + velocity * t;
}

// A one-texel uncompressed 32-bit TGA picture.
std::string OneTexelTga(uint8_t b, uint8_t g, uint8_t r) {
  std::string bytes(18, '\0');
  bytes[2] = 2;    // true colour
  bytes[12] = 1;   // width
  bytes[14] = 1;   // height
  bytes[16] = 32;  // bits per texel
  bytes[17] = 8;   // alpha bits
  bytes += std::string{static_cast<char>(b), static_cast<char>(g), static_cast<char>(r), static_cast<char>(255)};
  return bytes;
}

void ExpectNear(const Float3& got, const Float3& want, float tolerance, const std::string& what) {
  EXPECT_NEAR(got.x, want.x, tolerance) << what;
  EXPECT_NEAR(got.y, want.y, tolerance) << what;
  EXPECT_NEAR(got.z, want.z, tolerance) << what;
}

TEST(RadarLead, TwoFixedPointStepsOfTheTimeToMeet) {
  struct Case {
    Float3 offset, gun, velocity;
    float speed;
  };
  const Case cases[] = {
      {{0, 0, 1000}, {}, {50, 0, 0}, 500},  {{300, -200, 800}, {1, 0.5f, 2}, {-20, 35, 10}, 250},
      {{0, 0, 100}, {}, {0, 0, -30}, 1000}, {{10, 20, 30}, {1, 1, 1}, {5, 5, 5}, 0},
      {{10, 20, 30}, {}, {5, 5, 5}, -4},
  };
  for (const Case& c : cases) {
    ExpectNear(RadarInterceptPoint(c.offset, c.gun, c.velocity, c.speed),
               SteppedLead(c.offset, c.gun, c.velocity, c.speed), 1e-3f, std::to_string(c.speed));
  }
}

// Keeps what each draw drew with: the quad, the material's texture and
// colour at that moment, and the transform steps.
class LeadGKGL : public kestest::RecordingGKGL {
 public:
  int32_t SetMaterial(SuperMaterial* material) override {
    m_material = material;
    return RecordingGKGL::SetMaterial(material);
  }
  void DrawPrimitive(GKPrimitive* p, int32_t value) override {
    RecordingGKGL::DrawPrimitive(p, value);
    Drawn d;
    d.positions.assign(p->positions, p->positions + 3 * p->count);
    if (m_material) {
      d.texture = m_material->textures[kTextureBase];
      d.colour.assign(m_material->diffuse, m_material->diffuse + 4);
    }
    drawn.push_back(d);
  }
  void Translate(const Float3* v) override {
    RecordingGKGL::Translate(v);
    translation = *v;
  }
  void MultMatrix(const Matrix4* m) override {
    RecordingGKGL::MultMatrix(m);
    rotation = *m;
  }
  void Scale(const Float3* v) override {
    RecordingGKGL::Scale(v);
    scale = *v;
  }
  // The calls that switch option 26 and place and draw the billboard, in
  // order: the option calls whole, the others by their slot's name.
  std::vector<std::string> TransformCalls() const {
    std::vector<std::string> out;
    for (const std::string& line : drawCalls) {
      const std::string slot = line.substr(0, line.find('('));
      if (slot == "GetOption" || slot == "SetOption") {
        if (line.find("(26") != std::string::npos) out.push_back(line);
      } else if (slot == "PushMatrix" || slot == "PopMatrix" || slot == "LoadIdentity" || slot == "Translate" ||
                 slot == "MultMatrix" || slot == "Scale" || slot == "DrawPrimitive") {
        out.push_back(slot);
      }
    }
    return out;
  }

  struct Drawn {
    std::vector<float> positions;
    SuperTexture* texture = nullptr;
    std::vector<float> colour;
  };
  std::vector<Drawn> drawn;
  // The log of the radar's draw alone.
  std::vector<std::string> drawCalls;
  Float3 translation, scale;
  Matrix4 rotation{};

 private:
  SuperMaterial* m_material = nullptr;
};

// The HUD looking from the origin along +z from a camera at the origin, a
// lead-off radar 200 wide (half-width 100) for port 4, and a laser item
// type the turrets are manned with.
class LeadTest : public radartest::RadarTest {
 protected:
  static constexpr float kHalf = 100;
  static constexpr int32_t kPort = 4;  // Gun3 of the fighter
  static constexpr const char* kOwnPicture = "images/leadoff.tga";
  static constexpr const char* kOverPicture = "images/leadoff_over.tga";

  LeadTest() {
    g_supervisor = &supervisor;
    // The render core loads the indicator's pictures on a driver of its own.
    supervisor.SetGraphicsDriver(&textureDriver);
    for (const auto& [name, bytes] :
         {std::pair{kOwnPicture, OneTexelTga(0, 0, 255)}, std::pair{kOverPicture, OneTexelTga(255, 0, 0)}})
      VfsAddMemoryFile(name, bytes.data(), bytes.size());
    g_inventory_item_manager = &itemManager;
    RegisterItemTypeCreators(itemManager);
    DefineAddOn("Blaster01", {{"Type", "0"}});
    DefDescription head;
    head.name = "BlasterItem";
    head.className = "addon";
    ParameterMap params;
    kestest::SetParams(params, {{"AddOn", "Blaster01"}});
    blaster = itemManager.DefineItem(head, params, InventoryItemManager::kHashedId);
    radar = std::make_unique<GKiupRadar>(nullptr);
    radar->SetPosition(100, 200);
    radar->SetSize(2 * kHalf, 100);
    radar->SetMode(GKiupRadar::kLeadOff);
    radar->portId = kPort;
    TheViewCamera = ViewCamera{};
    g_cvars.autoaim = 1;
  }
  ~LeadTest() override {
    ResetTurret();
    if (Object* anchor = g_camera_anchor) {
      g_camera_anchor = nullptr;
      anchor->Release();
    }
    radar.reset();
    ReleaseControlledShip();
    itemManager.Destroy();
    g_inventory_item_manager = nullptr;
    TheViewCamera = ViewCamera{};
    g_cvars = SessionCVarValues{};
    for (const char* name : {kOwnPicture, kOverPicture}) VfsRemoveFile(name);
    supervisor.SetGraphicsDriver(nullptr);
  }

  StdShip* Target(const Float3& at, const Float3& velocity = {}) {
    StdShip* target = ShipAt(kEnemy, m_serial++, at);
    target->velocity = velocity;
    hud->m_target = target->id;
    return target;
  }
  // The player flies ship item 10 at the point with a probe weapon at the
  // port: its shot speed, auto-aim threshold and mount as given.
  StdShip* FlyShipWithWeapon(const Float3& at, float shotSpeed, float threshold, const Float3& mount) {
    ShipItem* item = MakeShipItem(10);
    StdShip* ship = item->CreateShip(at, {}, {}, {});
    EXPECT_NE(ship, nullptr);
    AddonItem* weapon = MakeProbeItem(20, 10, &m_journal);
    EXPECT_EQ(item->ConnectAddOn(weapon, kPort), 1);
    weapon->m_addOn->m_shotSpeed = shotSpeed;
    weapon->m_addOn->m_autoAimThreshhold = threshold;
    weapon->m_addOn->m_mountPosition = mount;
    ship->id = MakeObjectKey(kLocal, 5);
    ship->AddToWorld(false);
    SetControlledShip(Handle(10));
    return ship;
  }
  // Mans turret 3 (Gun2 of the fighter, mounted at (0, 2, 4)) of a carrier
  // at the point; the turret's projectile speed and aim threshold as given.
  StdShip* ManTurret(const Float3& at, float speed, float threshold) {
    StdShip* carrier = MakeShipItem(30)->CreateShip(at, {}, {}, {});
    EXPECT_NE(carrier, nullptr);
    EnterTurret(blaster, carrier, 3, -1);
    EXPECT_TRUE(TurretManned());
    TurretAddOn()->SetValue(ADDON_VELOCITY, &speed);
    TurretAddOn()->SetValue(ADDON_AUTO_AIM, &threshold);
    return carrier;
  }
  LeadGKGL& Draw(int32_t option26 = 0) {
    m_gl = std::make_unique<LeadGKGL>();
    if (option26) m_gl->SetOption(26, option26);
    m_gl->ClearCalls();
    radar->Draw(m_gl.get());
    m_gl->drawCalls = m_gl->Calls();
    EXPECT_EQ(m_gl->GetOption(26), option26) << "option 26 put back";
    return *m_gl;
  }

  kestest::RecordingGKGL textureDriver;
  InventoryItemManager itemManager;
  uint32_t blaster = 0;
  std::unique_ptr<GKiupRadar> radar;
  std::vector<std::string> m_journal;
  std::unique_ptr<LeadGKGL> m_gl;
  uint16_t m_serial = 1;
};

TEST_F(LeadTest, TheLeadPointOfTheShipsWeaponOrOfAMannedTurret) {
  Float3 out{7, 7, 7};
  EXPECT_EQ(hud->GetLeadPoint(out, kPort), 0);
  EXPECT_EQ(out.x, 7) << "untouched without a target";

  // Without a ship the lead is the target's own offset.
  Target({30, 40, 500}, {10, 0, 0});
  EXPECT_EQ(hud->GetPortWeaponSpeed(kPort), 0);
  ASSERT_EQ(hud->GetLeadPoint(out, kPort), 1);
  ExpectNear(out, {30, 40, 500}, 0, "no ship");

  // The ship's weapon: its shot speed, its gun offset (the mount's height
  // and depth on an unturned ship) and the ship's velocity.
  StdShip* ship = FlyShipWithWeapon({0, -5000, 0}, 500, 0.9f, {1, 3, 6});
  ship->velocity = {0, 0, 20};
  EXPECT_EQ(hud->GetPortWeaponSpeed(kPort), 500);
  EXPECT_EQ(hud->GetPortWeaponSpeed(kPort + 1), 0) << "an empty port";
  ASSERT_EQ(hud->GetLeadPoint(out, kPort), 1);
  ExpectNear(out, SteppedLead({30, 40, 500}, {0, 3, 6}, {10, 0, -20}, 500), 1e-3f, "ship");
  // A weapon with no shot speed aims at the target from the gun.
  ASSERT_EQ(hud->GetLeadPoint(out, kPort + 1), 1);
  ExpectNear(out, {30, 40, 500}, 0, "empty port");

  // A manned turret, with the ship still controlled: the turret's speed, no
  // gun offset, and the velocity of its mount on the turning carrier, about
  // the carrier's centre of mass: (10, 0, 0) - (0, 0, 1) x ((0, 2, 4) -
  // (0, 1, 0)) = (11, 0, 0).
  StdShip* carrier = ManTurret({0, 5000, 0}, 400, 0.5f);
  carrier->velocity = {10, 0, 0};
  carrier->angularVelocity = {0, 0, 1};
  carrier->centreOfMass = {0, 1, 0};
  EXPECT_EQ(hud->GetPortWeaponSpeed(kPort), 400);
  ExpectNear(hud->GetOwnVelocity(), {11, 0, 0}, 1e-5f, "mount velocity");
  ASSERT_EQ(hud->GetLeadPoint(out, kPort), 1);
  ExpectNear(out, SteppedLead({30, 40, 500}, {}, {-1, 0, 0}, 400), 1e-3f, "turret");
  // Turned a quarter about y so that its forward axis is x, the mount lies
  // along x: (0, 2, 4) becomes (4, 2, 0), and (0, 0, 1) x (4, 1, 0) is
  // (-1, 4, 0).
  carrier->orientation = {0, -std::sqrt(0.5f), 0, std::sqrt(0.5f)};
  carrier->rotationValid = 0;
  const Matrix3& rows = carrier->GetRotationMatrix();
  ASSERT_NEAR(rows.m[2][0], 1, 1e-5f);
  ASSERT_NEAR(rows.m[1][1], 1, 1e-5f);
  ExpectNear(hud->GetOwnVelocity(), {11, -4, 0}, 1e-4f, "turned carrier");
}

TEST_F(LeadTest, TheFlatIndicatorIsCentredOnTheLeadsScreenPointEvenOffTheScreen) {
  struct Case {
    const char* what;
    Float3 camera, target;
    float px, py;  // the screen point
  };
  // The projection leaves x and y alone: a point shows at
  // (960 + 960 x / z, 540 - 540 y / z) on the 1920 x 1080 screen.
  const Case cases[] = {
      {"ahead", {}, {100, 50, 1000}, 1056, 513},
      {"past the right edge", {}, {3000, 0, 1000}, 3840, 540},
      {"from a chase camera", {0, 0, -1000}, {0, 100, 1000}, 960, 513},
  };
  for (const Case& c : cases) {
    TheViewCamera.position = c.camera;
    Target(c.target);
    LeadGKGL& gl = Draw();
    ASSERT_EQ(gl.drawn.size(), 1u) << c.what;
    const std::vector<float> corners = {c.px - kHalf, c.py - kHalf, 0, c.px + kHalf, c.py - kHalf, 0,
                                        c.px - kHalf, c.py + kHalf, 0, c.px + kHalf, c.py + kHalf, 0};
    ASSERT_EQ(gl.drawn[0].positions.size(), corners.size()) << c.what;
    for (size_t i = 0; i < corners.size(); ++i) EXPECT_NEAR(gl.drawn[0].positions[i], corners[i], 0.01f) << c.what << i;
    EXPECT_EQ(gl.Count("PushMatrix"), 0u) << c.what;
    EXPECT_EQ(gl.Count("SetOption"), 0u) << c.what;
  }
}

TEST_F(LeadTest, InADialogPlacedIn3DTheIndicatorIsABillboardAtTheLead) {
  // 500 away, 3-4-5 off to the right: the billboard faces back along
  // (0.6, 0, 0.8), its right axis (0.8, 0, -0.6), its up axis y.
  Target({300, 0, 400});
  LeadGKGL& gl = Draw(1);
  const std::vector<std::string> expected = {
      "GetOption(26)", "SetOption(26, 0)", "SetOption(26, 1)", "PushMatrix",
      "LoadIdentity",  "Translate",        "MultMatrix",       "Scale",
      "DrawPrimitive", "PopMatrix",        "SetOption(26, 0)", "SetOption(26, 1)"};
  EXPECT_EQ(gl.TransformCalls(), expected);
  ASSERT_EQ(gl.drawn.size(), 1u);
  const std::vector<float> corners = {-kHalf, -kHalf, 0, kHalf, -kHalf, 0, -kHalf, kHalf, 0, kHalf, kHalf, 0};
  EXPECT_EQ(gl.drawn[0].positions, corners);
  ExpectNear(gl.translation, {300, 0, 400}, 1e-4f, "at the lead");
  const float axes[3][3] = {{0.8f, 0, -0.6f}, {0, 1, 0}, {0.6f, 0, 0.8f}};
  for (int axis = 0; axis < 3; ++axis) {
    for (int row = 0; row < 3; ++row) EXPECT_NEAR(gl.rotation.m[row][axis], axes[axis][row], 1e-5f) << axis << row;
    EXPECT_EQ(gl.rotation.m[3][axis], 0);
    EXPECT_EQ(gl.rotation.m[axis][3], 0);
  }
  // k = 0.0053 x 500 x 100 / 40; screen y runs down, the billboard's up.
  ExpectNear(gl.scale, {6.625f, -6.625f, 6.625f}, 1e-4f, "scale");
}

TEST_F(LeadTest, NothingIsDrawnWithoutATargetOrWithTheLeadBehindTheCamera) {
  for (int32_t option26 : {0, 1}) {
    hud->m_target = 0;
    EXPECT_TRUE(Draw(option26).drawn.empty()) << "no target " << option26;
    Target({0, 0, -1000});
    EXPECT_TRUE(Draw(option26).drawn.empty()) << "behind " << option26;
    // Beside the camera, neither ahead nor behind.
    Target({1000, 0, 0});
    EXPECT_TRUE(Draw(option26).drawn.empty()) << "beside " << option26;
    EXPECT_EQ(m_gl->Count("PushMatrix"), 0u);
  }
}

TEST_F(LeadTest, TheOverLookOnlyWhileAutoAimWouldTakeTheShot) {
  radar->SetOverTexture(kOverPicture);
  radar->SetImage(kOwnPicture, GKIcon::kPropertyLoadFlags);
  SuperTexture* own = radar->Texture();
  const std::vector<float> ownColour = {0.25f, 0.5f, 0.75f, 1};
  radar->SetColor(0.25f, 0.5f, 0.75f, 1);
  radar->overColour[0] = 1;
  radar->overColour[1] = 0;
  radar->overColour[2] = 0;
  radar->overColour[3] = 0.5f;
  const std::vector<float> overColour = {1, 0, 0, 0.5f};

  const float rad = 3.14159265f / 180;
  const auto off = [rad](float degrees) {
    return Float3{1000 * std::sin(degrees * rad), 0, 1000 * std::cos(degrees * rad)};
  };
  struct Case {
    const char* what;
    int32_t autoaim;
    Float3 target;
    bool over;
  };
  // No ship: the threshold is 0 and the ship's axes are the view's.
  const Case noShip[] = {
      {"ahead", 1, off(0), true},
      {"auto-aim off", 0, off(0), false},
      {"80 degrees off", 1, off(80), true},
  };
  // The weapon's threshold is 0.9 (about 25.8 degrees).
  const Case ship[] = {
      {"ship, 10 degrees off", 1, off(10), true},
      {"ship, 30 degrees off", 1, off(30), false},
      {"ship, auto-aim off", 0, off(10), false},
  };
  // The turret's threshold 0.5 (60 degrees); its own axis turned 80 degrees
  // from the ship's, past its aim cone of about 71.8 degrees from a lead
  // straight ahead, within it from a lead 40 degrees over.
  const Case turret[] = {
      {"turret, ahead of the ship, off the turret's axis", 1, off(0), false},
      {"turret, 40 degrees toward its axis", 1, off(40), true},
      {"turret, 70 degrees: past the threshold", 1, off(70), false},
  };
  const auto run = [&](const Case& c) {
    g_cvars.autoaim = c.autoaim;
    Target(c.target);
    LeadGKGL& gl = Draw();
    ASSERT_EQ(gl.drawn.size(), 1u) << c.what;
    EXPECT_EQ(gl.drawn[0].texture, c.over ? radar->OverTexture() : own) << c.what;
    EXPECT_EQ(gl.drawn[0].colour, c.over ? overColour : ownColour) << c.what;
    // The icon's own look is back after the draw.
    EXPECT_EQ(radar->Texture(), own) << c.what;
    EXPECT_EQ(std::vector<float>(radar->Color(), radar->Color() + 4), ownColour) << c.what;
  };
  ASSERT_NE(radar->OverTexture(), nullptr);
  ASSERT_NE(radar->OverTexture(), own);
  for (const Case& c : noShip) run(c);
  FlyShipWithWeapon({}, 0, 0.9f, {});
  for (const Case& c : ship) run(c);
  ManTurret({0, 5000, 0}, 0, 0.5f);
  TurretAddOn()->m_mountOrientation = {0, -std::sin(40 * rad), 0, std::cos(40 * rad)};
  Matrix3 turretAxes;
  QuatToMatrix3(turretAxes, TurretAddOn()->m_mountOrientation);
  ASSERT_NEAR(turretAxes.m[2][0], std::sin(80 * rad), 1e-5f) << "the turret looks 80 degrees toward x";
  for (const Case& c : turret) run(c);
  // An empty port's weapon never lets auto-aim take the shot.
  LeaveTurret();
  radar->portId = kPort + 1;
  run({"empty port, ahead", 1, off(0), false});
}

}  // namespace
