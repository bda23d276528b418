#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) mat4 mvp;
  layout(offset = 64) vec4 diffuse;
};
in vec3 a_POSITION;
in vec2 a_TEXCOORD0;
layout(location = 0) out vec4 v_COLOR0;
layout(location = 2) out vec2 v_TEXCOORD0;
void main() {
  gl_Position = mvp * vec4(a_POSITION, 1.0);
  v_COLOR0 = diffuse;
  v_TEXCOORD0 = a_TEXCOORD0;
}
