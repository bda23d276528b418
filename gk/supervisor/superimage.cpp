// The supervisor's cache of decoded images, shared by file name.
#include "gk/gimage.h"
#include "gk/supervisor/supervisor.h"

GImage* Supervisor::GetImage(const char* name) {
  if (!name) return nullptr;
  if (auto found = m_images.find(name); found != m_images.end()) {
    ++found->second.references;
    return found->second.image;
  }
  auto* image = new GImage;
  if (image->loadfile(name) < 0) {
    delete image;
    return nullptr;
  }
  m_images.emplace(name, ImageCacheEntry{1, image});
  return image;
}

void Supervisor::ReleaseImage(const char* name) {
  if (!name) return;
  auto found = m_images.find(name);
  if (found == m_images.end() || --found->second.references > 0) return;
  delete found->second.image;  // its texels and palette with it
  m_images.erase(found);
}

void Supervisor::FreeAllImages() {
  for (auto& [name, entry] : m_images) delete entry.image;
  m_images.clear();
}
