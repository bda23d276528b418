/*
 * Joins a path given relative to the source or build tree onto that tree's root with one slash; an
 * empty path gives the bare root.
 */
#include "tests/support/buildpaths.h"

namespace kestest {

// Generated with the build (kes_buildroots.cpp).
const char* SourceTreeRoot();
const char* BuildTreeRoot();

namespace {

std::string Below(const char* root, const std::string& relative) {
  return relative.empty() ? std::string(root) : std::string(root) + "/" + relative;
}

}  // namespace

std::string SourceTreePath(const std::string& relative) { return Below(SourceTreeRoot(), relative); }

std::string BuildTreePath(const std::string& relative) { return Below(BuildTreeRoot(), relative); }

}  // namespace kestest
