#pragma once
// The widget of the toolkit's "navmap" control: a window inside the
// element's canvas widget hosting the navigation map, which follows its
// size and position. The map's commands become the element's callbacks;
// the gamepad's confirm keys go to the map. Game thread only.
#include "gk/widgets/gkwnd.h"
#include "iuplua5/gkmapcontrol.h"
#include "iuplua5/kocontrol.h"

class GKiupNavmap;

// The navmap element's record: made and freed with its widget.
struct NavmapLink : KoControlRecord {
  static constexpr char kKind[] = "navmap";
  static constexpr char kRecordName[] = "NAVMAP_DATA";
  Ihandle* element = nullptr;
  GKiupNavmap* widget = nullptr;
};

class GKiupNavmap : public GKWnd {
 public:
  static constexpr uint8_t kKind = 13;
  // The status flags a click adds: the gamepad's confirm key, a double
  // click.
  static constexpr int32_t kPadClickFlag = 0x10000000;
  static constexpr int32_t kDoubleClickFlag = 0x1000000;

  explicit GKiupNavmap(NavmapLink* link);
  ~GKiupNavmap() override;

  GKMapControl& Map() { return m_map; }
  // The element is going: no callback is raised from now on.
  void Detach() { m_link = nullptr; }

  // ---- Window slots.
  void SetPosition(float newX, float newY) override;
  void SetSize(float newWidth, float newHeight) override;

  // ---- CmdTarget slots.
  void HandleCommand(CmdId sender, int32_t code, const CmdData* data) override;
  int HandleKey(int32_t key, int32_t pressed, int32_t mods) override;
  CmdTarget* SetFocus() override;
  void OnKillFocus() override;

 private:
  // Calls the registered function of that name with the element.
  void CallRegistered(const char* name);

  NavmapLink* m_link;
  GKMapControl m_map;
  bool m_inMapKey = false;
};
