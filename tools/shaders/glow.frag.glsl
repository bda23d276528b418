#version 450
layout(std140, binding = 2, row_major) uniform ConstantBuffer {
  layout(offset = 0) vec4 W0;
  layout(offset = 16) vec4 W1;
  layout(offset = 32) vec4 W2;
  layout(offset = 48) vec4 W3;
  layout(offset = 64) vec4 o0;
  layout(offset = 80) vec4 o1;
  layout(offset = 96) vec4 o2;
  layout(offset = 112) vec4 o3;
};
layout(binding = 0) uniform sampler2D T0;
layout(binding = 1) uniform sampler2D T1;
layout(binding = 2) uniform sampler2D T2;
layout(binding = 3) uniform sampler2D T3;
layout(location = 2) in vec2 v_TEXCOORD0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  vec2 uv = v_TEXCOORD0;
  o_TARGET = W0 * texture(T0, uv + o0.xy) + W1 * texture(T1, uv + o1.xy) + W2 * texture(T2, uv + o2.xy) +
             W3 * texture(T3, uv + o3.xy);
}
