#version 440
// The historical tint: saturation 0.78, a multiply by a warm white and a
// warm overlay at 8 %, each scaled by `amount` (0 live, 1 historical).
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    float amount;
};
layout(binding = 1) uniform sampler2D source;

void main() {
    vec4 c = texture(source, qt_TexCoord0);
    float luma = dot(c.rgb, vec3(0.2126, 0.7152, 0.0722));
    vec3 rgb = mix(vec3(luma), c.rgb, mix(1.0, 0.78, amount));
    rgb *= mix(vec3(1.0), vec3(1.0, 0.97, 0.9), amount);
    float overlay = 0.08 * amount;
    rgb = rgb * (1.0 - overlay) + vec3(0.92, 0.79, 0.56) * overlay * c.a;
    fragColor = vec4(rgb, c.a) * qt_Opacity;
}
