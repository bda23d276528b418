// The control class "modelview": one mesh object shown in a window of the
// interface, chosen, tinted and set turning by attributes; and the C side of
// the scripts' functions that place the object and project its points.
#include <string_view>

#include "iup/icpi.h"
#include "iup/itypes.h"
#include "iup/iup.h"
#include "iup/koattributes.h"
#include "iup/kocolor.h"
#include "iup/konative.h"
#include "gk/scene/gkmeshobject.h"
#include "iuplua5/gkiupmodelview.h"
#include "iuplua5/iupcontrols.h"

namespace komodelview {

// Runs a toolkit element that shows one mesh object through an engine widget. A link record
// attached to the element joins the two, and the shared linked helpers create, map and destroy
// that pair. SetAttr finds the widget through the record and turns attribute texts into widget
// calls, leaving other names to the toolkit's own store. The three functions at the end take the
// same way from element to object, and do nothing when the element has no record or shows no
// object.
constexpr const char* kRecordName = ModelViewLink::kRecordName;

ModelViewLink* Link(Ihandle* e) { return koControlRecordOf<ModelViewLink>(e); }

// The shown object of a model view element; null for any other element.
GKMeshObject* ShownObject(Ihandle* e) {
  ModelViewLink* link = Link(e);
  return link ? link->widget->Object() : nullptr;
}




int SetNaturalSize(Ihandle* e) {
  koControlNaturalSize(e, 32, 32);
  return 0;
}

void SetAttr(Ihandle* e, const char* name, const char* value) {
  if (!e || !name) return;
  if (koControlKeepRecordName(e, name, kRecordName)) return;
  ModelViewLink* link = Link(e);
  // Without a record or a value nothing reaches the widget: the name goes to the element's store,
  // so a null VALUE leaves the shown model as it is.
  if (!link || !value) {
    koSetAttribute(e, name, value);
    return;
  }
  GKiupModelView* view = link->widget;
  const std::string_view n = name;
  if (n == "VALUE") {
    // SetProperty takes the address of the datum: a pointer to the text pointer here, a pointer to
    // an int32_t for MODE.
    view->SetProperty(WNDPROP_LABEL, &value);
  } else if (n == "REPLACEMENTMATERIALSUFFIX") {
    view->SetProperty(WNDPROP_IMAGE, &value);
  } else if (n == "MODE") {
    const int32_t mode = koControlNumber(value);
    view->SetProperty(WNDPROP_STYLE, &mode);
  } else if (n == "ACTIVE") {
    // A parse result of 0 disables the widget; any other result enables it.
    view->Disable(koParseBoolean(value) == 0);
  } else if (n == "FGCOLOR") {
    koSetForegroundColor(view, value);
  } else {
    koSetAttribute(e, name, value);
  }
}

char* GetAttr(Ihandle* e, const char* name) {
  if (!e || !name) return nullptr;
  return koGetAttribute(e, name);
}

}  // namespace komodelview

void IupModelviewOpen() {
  Iclass* iclass = iupCpiCreateNewClass("modelview", nullptr);
  if (!iclass) return;
  iupCpiSetClassMethod(iclass, "CREATE", &koLinkedCreate<ModelViewLink, GKiupModelView>);
  iupCpiSetClassMethod(iclass, "DESTROY", &koLinkedDestroy<ModelViewLink>);
  iupCpiSetClassMethod(iclass, "MAP", &koLinkedMap<ModelViewLink>);
  iupCpiSetClassMethod(iclass, "SETNATURALSIZE", &komodelview::SetNaturalSize);
  iupCpiSetClassMethod(iclass, "SETCURRENTSIZE", &koControlStoreCurrentSize);
  iupCpiSetClassMethod(iclass, "SETPOSITION", &koControlPlaceNative);
  iupCpiSetClassMethod(iclass, "SETATTR", &komodelview::SetAttr);
  iupCpiSetClassMethod(iclass, "GETATTR", &komodelview::GetAttr);
}

bool IupModelviewProjectPoint(Ihandle* element, const Float3& point, Float3* out) {
  ModelViewLink* link = komodelview::Link(element);
  // On false, out is left unwritten.
  if (!link || !link->widget->Object() || !out) return false;
  link->widget->ProjectPoint(point, out);
  return true;
}

void IupModelviewSetPosition(Ihandle* element, const Float3& position) {
  // The position lives in the object, not on the element, so a call made while no object is shown
  // is not remembered.
  if (GKMeshObject* object = komodelview::ShownObject(element)) object->m_pos = position;
}

void IupModelviewSetOrientation(Ihandle* element, const Quat& orientation) {
  if (GKMeshObject* object = komodelview::ShownObject(element)) object->m_orient = orientation;
}
