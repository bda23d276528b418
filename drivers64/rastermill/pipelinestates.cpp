// The fixed pipeline state objects. The Direct3D layer in this tree has no
// state objects or pipeline bindings yet: until it does, nothing is made and
// the pipeline calls do nothing.
#include "drivers64/rastermill/pipelinestates.h"

namespace rastermill {

struct PipelineStates::Objects {};

PipelineStates::PipelineStates() : m_objects(std::make_unique<Objects>()) {}
PipelineStates::~PipelineStates() = default;

void PipelineStates::CreateRasterizerStates(ID3D11Device*, bool) {}
bool PipelineStates::HasRasterizerStates() const { return false; }
void PipelineStates::UseFirstRasterizer(ID3D11DeviceContext*) {}
void PipelineStates::CreateFixedStates(ID3D11Device*) {}
void PipelineStates::Release() {}
void PipelineStates::SetViewport(ID3D11DeviceContext*, float, float, float, float, float, float) {}
void PipelineStates::UnbindPipeline(ID3D11DeviceContext*) {}

}  // namespace rastermill
