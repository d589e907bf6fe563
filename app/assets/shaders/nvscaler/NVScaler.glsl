//!HOOK MAIN
//!BIND HOOKED
//!DESC nvscaler/NVScaler.glsl
vec4 hook() { return HOOKED_texOff(0); }
