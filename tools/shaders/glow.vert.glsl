#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) mat4 ModelViewProj_matrix;
};
in vec3 a_POSITION;
in vec4 a_COLOR;
in vec2 a_TEXCOORD0;
layout(location = 2) out vec2 v_TEXCOORD0;
void main() {
  gl_Position = ModelViewProj_matrix * vec4(a_POSITION, 1.0);
  // The quad's colour plays no part; reading it keeps the input bound.
  v_TEXCOORD0 = a_TEXCOORD0 + 0.0 * a_COLOR.xy;
}
