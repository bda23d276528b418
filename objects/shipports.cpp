#include "objects/shipports.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxevent.h"
#include "gk/fx/fxinfo.h"
#include "gk/gamelog.h"
#include "gk/scene/gkmesh.h"
#include "gk/startupglobals.h"
#include "objects/nodedescription.h"
#include "objects/stdship.h"
#include "platform/crt.h"

namespace {

constexpr float kPowerCellSpacing = 0.2f;
constexpr Float3 kSmallPortPosition{0, 0, 5};
// The node types that are not ports.
constexpr int32_t kUntyped = -1;
constexpr int32_t kExhaustNode = 3;
constexpr int32_t kMeshEffectNode = 4;
constexpr int32_t kReservedNode = 6;

struct ByBytes {
  bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};
struct NamedPort {
  const char* portName;
  int32_t type;
};
using ActivePortMap = std::map<const char*, NamedPort, ByBytes>;

// The piece at cursor up to the next delimiter: any delimiters first are
// skipped, the piece is cut at the delimiter and the cursor moves past it.
// Null when nothing but delimiters is left.
char* NextPiece(char*& cursor, char delimiter) {
  while (*cursor == delimiter) ++cursor;
  if (*cursor == '\0') return nullptr;
  char* piece = cursor;
  while (*cursor != '\0' && *cursor != delimiter) ++cursor;
  if (*cursor != '\0') *cursor++ = '\0';
  return piece;
}

// Cuts the text in place; the map's names point into it. An entry cut
// short before its node name or its type ends the list.
ActivePortMap ReadActivePorts(char* text) {
  ActivePortMap ports;
  if (!text) return ports;
  char* cursor = text;
  for (;;) {
    char* portName = NextPiece(cursor, '=');
    if (!portName) break;
    char* nodeName = NextPiece(cursor, ',');
    if (!nodeName) break;
    char* typeText = NextPiece(cursor, '|');
    if (!typeText) break;
    // A node named twice keeps the later entry.
    ports[nodeName] = {portName, plat::StrToL32(typeText, nullptr, 10)};
  }
  return ports;
}

int Rank(int32_t type) {
  if (type == kEnginePort) return 0;
  if (type == kPowerCellPort) return 1;
  return 2;
}

bool PortBefore(const ShipPort& a, const ShipPort& b) {
  if (Rank(a.type) != Rank(b.type)) return Rank(a.type) < Rank(b.type);
  if (a.type != b.type) return a.type < b.type;
  return std::strcmp(a.name ? a.name : "", b.name ? b.name : "") < 0;
}

void AddFixedPorts(StdShip& ship, const ParameterMap& params) {
  ship.m_ports.push_back({"Engine", {}, {}, nullptr, kEnginePort});
  const int32_t cells = std::max(1, params.GetInt("NumPowerCellPorts", 1));
  for (int32_t i = 0; i < cells; ++i) {
    ship.m_ports.push_back(
        {"PowerCell", {0, 0, kPowerCellSpacing * static_cast<float>(i)}, {}, nullptr, kPowerCellPort});
  }
  ship.m_enginePort = 0;
  ship.m_energy = 0;
  if (g_show_collision_models) ship.m_ports.push_back({"Small Port", kSmallPortPosition, {}, nullptr, kSmallPort});
}

void AddNode(StdShip& ship, const MeshAttachment& node, const ActivePortMap& named) {
  const NodeDescription d = ParseNodeDescription(node.properties.c_str());
  switch (d.type) {
    case kUntyped:
      LogPrintfLevel(g_game_log, 1, "Error: Unspecified Type in %s: %s\n", node.name.c_str(), node.properties.c_str());
      return;
    case kExhaustNode: {
      const FXEffectInfo* effect = d.name[0] && g_fxinfo ? g_fxinfo->FindEffect(d.name) : nullptr;
      ship.m_exhaustPoints.push_back({effect, d.name, node.position, d.scale});
      return;
    }
    case kMeshEffectNode:
    case kReservedNode:
      return;
    case kDamageEffectNode: {
      OwnedNode<FXEvent> effect(new FXEvent(d.name, d.scale, 0));
      effect->m_pos = node.position;
      effect->m_orient = node.orientation;
      effect->SetIntensity(1.0f);
      ship.m_damageEffects.push_back({std::move(effect), d.index, false});
      return;
    }
    default:
      break;
  }
  auto found = named.find(node.name.c_str());
  if (found != named.end()) {
    ship.m_ports.push_back({found->second.portName, node.position, node.orientation, nullptr, found->second.type});
  } else if (!d.numeric) {
    ship.m_inactivePortNodes.push_back(&node);
  }
}

}  // namespace

void BuildShipPorts(StdShip& ship, const ParameterMap& params) {
  ship.m_activePortsText.reset();
  if (const char* text = params.GetString("ActivePorts", nullptr)) {
    const size_t length = std::strlen(text);
    ship.m_activePortsText = std::make_shared<char[]>(length + 1);
    std::memcpy(ship.m_activePortsText.get(), text, length + 1);
  }
  const ActivePortMap named = ReadActivePorts(ship.m_activePortsText.get());

  AddFixedPorts(ship, params);

  const GKMesh* mesh = ship.mesh ? ship.mesh->FirstMesh() : nullptr;
  if (mesh) {
    // The ship's damage effects are one build: a mesh may carry any number
    // of effect nodes, each of which could otherwise make the most one
    // build makes.
    const FXBuildScope build;
    for (const auto& attachment : mesh->m_attachments) {
      const MeshAttachment& node = *attachment;
      if (!IsDescribedNode(node) || node.properties.empty()) continue;
      AddNode(ship, node, named);
    }
  }

  // Equal ports (the power cells) keep their order.
  std::stable_sort(ship.m_ports.begin(), ship.m_ports.end(), PortBefore);
}
