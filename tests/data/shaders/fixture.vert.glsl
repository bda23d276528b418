#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) mat4 mvp;
  layout(offset = 64) mat4 mv;
  layout(offset = 128) vec4 lights[3];
  layout(offset = 176) float fogStart;
  layout(offset = 180) float fogEnd;
  layout(offset = 192) vec4 tint;
  layout(offset = 224) vec2 scale;
};
in vec3 a_POSITION;
in vec3 a_NORMAL;
in vec4 a_COLOR;
in vec2 a_TEXCOORD0;
in vec2 a_TEXCOORD1;
layout(location = 0) out vec4 v_COLOR0;
layout(location = 1) out vec4 v_COLOR1;
layout(location = 2) out vec2 v_TEXCOORD0;
layout(location = 3) out vec2 v_TEXCOORD1;
void main() {
  vec4 p = vec4(a_POSITION, 1.0);
  gl_Position = mvp * p;
  vec3 q = (mv * p).xyz;
  float lit = max(dot(a_NORMAL, lights[0].xyz), 0.0) + lights[1].w + lights[2].w;
  float fog = clamp((fogEnd - length(q)) / (fogEnd - fogStart), 0.0, 1.0);
  v_COLOR0 = a_COLOR * tint * lit;
  v_COLOR1 = vec4(0.0, 0.0, 0.0, fog);
  v_TEXCOORD0 = a_TEXCOORD0 * scale;
  v_TEXCOORD1 = a_TEXCOORD1;
}
