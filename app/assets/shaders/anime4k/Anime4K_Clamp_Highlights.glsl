//!HOOK MAIN
//!BIND HOOKED
//!DESC anime4k/Anime4K_Clamp_Highlights.glsl
vec4 hook() { return HOOKED_texOff(0); }
