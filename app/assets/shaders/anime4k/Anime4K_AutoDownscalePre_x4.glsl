//!HOOK MAIN
//!BIND HOOKED
//!DESC anime4k/Anime4K_AutoDownscalePre_x4.glsl
vec4 hook() { return HOOKED_texOff(0); }
