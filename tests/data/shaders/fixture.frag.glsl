#version 450
layout(std140, binding = 2, row_major) uniform ConstantBuffer {
  layout(offset = 0) vec4 SomeColor;
  layout(offset = 16) vec3 lightvecO;
  layout(offset = 32) vec4 FogColor;
};
layout(binding = 0) uniform sampler2D texture0;
layout(binding = 3) uniform sampler2D texture3;
layout(location = 0) in vec4 v_COLOR0;
layout(location = 1) in vec4 v_COLOR1;
layout(location = 2) in vec2 v_TEXCOORD0;
layout(location = 3) in vec2 v_TEXCOORD1;
layout(location = 0) out vec4 o_TARGET;
void main() {
  vec4 base = texture(texture0, v_TEXCOORD0);
  vec4 illum = texture(texture3, v_TEXCOORD1);
  vec3 x = (v_COLOR0.rgb + illum.rgb) * base.rgb * SomeColor.rgb * max(lightvecO.z, 0.0);
  o_TARGET = vec4(mix(FogColor.rgb, x, v_COLOR1.a), base.a * v_COLOR0.a);
}
