//!HOOK MAIN
//!BIND HOOKED
//!DESC anime4k/Anime4K_Restore_CNN_M.glsl
vec4 hook() { return HOOKED_texOff(0); }
