#version 450
layout(location = 0) in vec4 v_COLOR0;
layout(location = 0) out vec4 o_TARGET;
void main() {
  o_TARGET = v_COLOR0;
}
