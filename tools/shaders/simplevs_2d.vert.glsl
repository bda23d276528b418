#version 450
layout(std140, binding = 0, row_major) uniform ConstantBuffer {
  layout(offset = 0) vec4 scaler;
};
in vec4 a_POSITION;
in vec4 a_COLOR;
in vec2 a_TEXCOORD0;
layout(location = 0) out vec4 v_COLOR0;
layout(location = 2) out vec2 v_TEXCOORD0;
void main() {
  gl_Position = vec4(scaler.xyz * a_POSITION.xyz + vec3(-1.0, 1.0, 0.0), 1.0);
  v_COLOR0 = a_COLOR;
  v_TEXCOORD0 = a_TEXCOORD0;
}
