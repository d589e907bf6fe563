#version 440
// A picture drawn inside a rounded rectangle: `sourceRect` picks the shown
// part of the texture (the crop of the fill mode), `size` is the item's size
// and `radius` its corner radius in item pixels; the edge is smoothed over
// one pixel.
layout(location = 0) in vec2 qt_TexCoord0;
layout(location = 0) out vec4 fragColor;
layout(std140, binding = 0) uniform buf {
    mat4 qt_Matrix;
    float qt_Opacity;
    vec4 sourceRect;
    vec2 size;
    float radius;
};
layout(binding = 1) uniform sampler2D source;

void main()
{
    vec2 halfSize = size * 0.5;
    vec2 q = abs(qt_TexCoord0 * size - halfSize) - halfSize + vec2(radius);
    float distance = length(max(q, 0.0)) + min(max(q.x, q.y), 0.0) - radius;
    float coverage = clamp(0.5 - distance, 0.0, 1.0);
    fragColor = texture(source, sourceRect.xy + qt_TexCoord0 * sourceRect.zw) * (coverage * qt_Opacity);
}
