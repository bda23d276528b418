#include "gk/fx/meshfx.h"

#include "gk/fx/fxemitter.h"
#include "gk/fx/fxevent.h"
#include "gk/fx/fxvalues.h"
#include "gk/gamelog.h"
#include "gk/scene/gkmesh.h"
#include "gk/scene/gkmeshobject.h"
#include "platform/cnames.h"

namespace {

constexpr uint32_t kUnspecifiedTypeMessage = 126;

bool IsMarkerSeparator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ';'; }

// Walks the tokens of a description; never reads past its end.
class MarkerTokens {
 public:
  explicit MarkerTokens(std::string_view text) : m_text(text) {}

  // The next token, empty at the end.
  std::string_view Next() {
    while (m_at < m_text.size() && IsMarkerSeparator(m_text[m_at])) ++m_at;
    const size_t start = m_at;
    while (m_at < m_text.size() && !IsMarkerSeparator(m_text[m_at])) ++m_at;
    return m_text.substr(start, m_at - start);
  }
  // Moves past the next ";" (to the end when there is none).
  void SkipStatement() {
    while (m_at < m_text.size() && m_text[m_at] != ';') ++m_at;
    if (m_at < m_text.size()) ++m_at;
  }

 private:
  std::string_view m_text;
  size_t m_at = 0;
};

}  // namespace

MeshEffectMarker ParseMeshEffectMarker(std::string_view description) {
  MeshEffectMarker marker;
  MarkerTokens tokens(description);
  for (std::string_view token = tokens.Next(); !token.empty(); token = tokens.Next()) {
    const bool known =
        token == "Type" || token == "Effect" || token == "Index" || token == "Scale" || token == "TimeOffset";
    if (!known) {
      tokens.SkipStatement();
      continue;
    }
    const std::string_view equals = tokens.Next();
    if (equals.empty() || equals.front() != '=') continue;
    const std::string_view value = tokens.Next();
    if (value.empty()) break;
    // The number readers want terminated text.
    const std::string text(value.substr(0, kMeshEffectNameLimit));
    if (token == "Type") {
      marker.hasType = true;
      marker.type = FXReadInt(text.c_str());
    } else if (token == "Effect") {
      marker.effect = text;
    } else if (token == "Scale") {
      marker.scale = FXReadFloat(text.c_str());
    } else if (token == "TimeOffset") {
      marker.timeOffset += FXReadFloat(text.c_str());
    }
    // "Index" is read and not used.
  }
  return marker;
}

void AttachMeshEffects(GKMeshObject* meshObject) {
  GKMesh* mesh = meshObject ? meshObject->FirstMesh() : nullptr;
  if (!mesh) return;
  // A copy of the list: the children made below never touch the mesh, but
  // the records are shared with its instances.
  const MeshAttachmentList attachments = mesh->m_attachments;
  // The object's effects are one build: a mesh may carry any number of
  // markers, each of which could otherwise make the most one build makes.
  const FXBuildScope build;
  for (const std::shared_ptr<MeshAttachment>& sub : attachments) {
    if (!sub) continue;
    const std::string& description = sub->properties;
    // The ship's port reader passes over the same records.
    if (description.empty() || !IsDescribedNode(*sub)) continue;
    if (plat::CIsDigit(description.front())) continue;
    const MeshEffectMarker marker = ParseMeshEffectMarker(description);
    if (!marker.hasType) {
      LogMessageLevel(g_game_log, 1, kUnspecifiedTypeMessage, sub->name.c_str(), description.c_str());
      continue;
    }
    if (marker.type != kMeshAttachmentEffect) continue;
    const std::string& name = marker.effect.empty() ? sub->name : marker.effect;
    auto* event = new FXEvent(name.c_str(), marker.scale, marker.timeOffset);
    event->m_pos = sub->position;
    event->m_orient = sub->orientation;
    meshObject->AddChild(event);
  }
}
