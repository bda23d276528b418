#version 450
layout(binding = 0) uniform sampler2D SimpleTexture;
layout(location = 0) in vec4 v_COLOR0;
layout(location = 2) in vec2 v_TEXCOORD0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  o_TARGET = texture(SimpleTexture, v_TEXCOORD0) * v_COLOR0;
}
