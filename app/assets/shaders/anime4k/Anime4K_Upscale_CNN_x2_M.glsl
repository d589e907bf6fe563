//!HOOK MAIN
//!BIND HOOKED
//!DESC anime4k/Anime4K_Upscale_CNN_x2_M.glsl
vec4 hook() { return HOOKED_texOff(0); }
