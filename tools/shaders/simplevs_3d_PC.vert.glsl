#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) mat4 mvp;
};
in vec3 a_POSITION;
in vec4 a_COLOR;
layout(location = 0) out vec4 v_COLOR0;
void main() {
  // Each row of mvp dotted with the position.
  gl_Position = mvp * vec4(a_POSITION, 1.0);
  v_COLOR0 = a_COLOR;
}
